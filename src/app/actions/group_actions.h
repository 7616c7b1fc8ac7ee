#pragma once

#include <QObject>
#include <optional>

#include "db/stored_value.h"

namespace pathwick {

class Dialogs;
class DragDropTreeview;
class MainWindow;
class NoteStore;
class ShownTree;
struct ThemeColours;

// Groups: create, delete, and move a path between groups.
class GroupActions : public QObject {
  public:
    GroupActions(NoteStore& store, Dialogs& dialogs, MainWindow& window, DragDropTreeview& tree,
                 ShownTree& shown, const ThemeColours& theme);

    void create_new_group();
    void delete_group();
    void move_filepath();
    // The move window's "Move": the stored path leaves its group and joins
    // the group stored as `target`, or none. False when the move failed.
    bool move_to_group(const SqlValue& file_path, const std::optional<SqlValue>& target);

  private:
    NoteStore& store_;
    Dialogs& dialogs_;
    MainWindow& window_;
    DragDropTreeview& tree_;
    ShownTree& shown_;
    const ThemeColours& theme_;
};

}  // namespace pathwick
