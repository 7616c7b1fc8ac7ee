#pragma once

#include <QWidget>
#include <vector>

#include "db/stored_value.h"

class QComboBox;

namespace pathwick {

class GroupActions;
struct ThemeColours;

// "Move Filepath": picks the group a path moves to. The path and the list of
// names are fixed when the window opens; it is not modal. The path and the
// names are kept as stored; the list ends with "Ungrouped", which is no group
// even when a group bears that name.
class MoveFilepathWindow : public QWidget {
    Q_OBJECT

  public:
    MoveFilepathWindow(GroupActions& groups, const ThemeColours& theme, QWidget* main_window,
                       SqlValue stored_path, const std::vector<SqlValue>& group_names);

    void on_group_select();
    QComboBox* group_list() const { return group_list_; }

  private:
    GroupActions& groups_;
    SqlValue stored_path_;
    QComboBox* group_list_;
};

}  // namespace pathwick
