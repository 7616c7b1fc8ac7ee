#pragma once

#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <optional>
#include <vector>

#include "db/stored_value.h"

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace pathwick {

class NoteFilterModel;
class NoteTreeModel;

// The main window's tree over its own NoteTreeModel, with a drag gesture of
// its own: a row pressed with the left button and released over another row
// of the same parent moves there (row_moved says so; whoever connects to it
// moves the row and writes it back). Qt's own mouse handling keeps running
// after each handler. Sections are open whenever they are made: in a large
// tree the first rows at once and the sections below them a few at a time,
// one step each turn of the event loop, so that no turn lays out every row.
class DragDropTreeview : public QTreeView {
    Q_OBJECT

  public:
    explicit DragDropTreeview(QWidget* parent = nullptr);

    NoteTreeModel* note_model() const { return model_; }
    // What the keys and the mouse do in the tree: the tooltip of its empty
    // space and what a screen reader says of it.
    static QString usage_hint();
    // Opens every section the user closed (a change shows every section open).
    void open_sections();
    // True while the sections of a fill or a find are still being opened a
    // step at a time; the rows opened so far are laid out in the model's
    // order, and the sections below them are shown closed until their step.
    bool opening_sections() const { return next_to_open_ >= 0; }
    // Every section not yet opened opens now, laid out at the next layout
    // (a key is pressed: it moves among all the rows).
    void finish_opening_sections();
    // How many rows one step opens at most (the first step too, laid out
    // with the fill); each step opens at least one section.
    void set_rows_per_step(int rows) { rows_per_step_ = rows; }

    // Find: the view shows only the rows that hold `text` and the sections
    // that hold them, and every row again when it is empty (then the view
    // shows the tree's rows directly).
    void set_find_text(const QString& text);
    // While a find is typed, the rows of these paths and this Current note
    // stay shown until the text changes (a note just saved that the find no
    // longer matches, or a new path).
    void keep_shown_in_find(const std::vector<SqlValue>& paths,
                            std::optional<std::int64_t> current_note = std::nullopt);
    // The menu a right-click on `row` opens, owned by the caller: on a path,
    // "Open", "Open Containing Folder", "Copy Path" and "Relink…" (and, for a
    // path that is missing but was found elsewhere, "Found at NEW — Relink"); on a Current note,
    // "Copy Text"; none on a section.
    QMenu* row_menu(const QModelIndex& row);

    // The first row below a section that the view shows, in its order.
    QModelIndex first_shown_row() const;
    // An index of the tree's own rows as the view shows it (invalid when the
    // find hides the row), for selecting it.
    QModelIndex shown_index(const QModelIndex& row) const;

    // The drag gesture, one step per mouse event.
    void on_press(QMouseEvent* event);
    void on_motion(QMouseEvent* event);
    void on_release(QMouseEvent* event);

    // The row pressed when the button went down, while the button is held.
    const QPersistentModelIndex& drag_start() const { return drag_start_; }
    // Position among its siblings of the last row passed over while held.
    std::optional<int> move_cursor() const { return move_cursor_; }

  signals:
    // A drag let go: `row` (of the tree's own model) goes to `position`
    // among the rows of `parent`, its own parent. Whoever moves it may wait
    // on an "Error" box, during which the tree can be rebuilt: the indexes
    // may be stale once the signal returns, and the view uses none of them.
    void row_moved(const QModelIndex& row, const QModelIndex& parent, int position);
    // A left double-click anywhere in the tree, over a row or not.
    void double_clicked();
    // Enter on a row below a section (or its menu's "Open"), Delete on any
    // row, F2 on any row.
    void open_requested();
    void delete_requested();
    void edit_requested();
    // A path row's "Open Containing Folder", with the row's path.
    void open_folder_requested(const QString& path);
    // A path row's "Relink…", for the selected row.
    void relink_requested();
    // A missing path's "Found at NEW — Relink", for the selected row.
    void relink_to_found_requested(const QString& place);
    // How many rows a find shows, after each text typed and each change
    // while it is set; nothing when the find is emptied.
    void find_matches_changed(std::optional<int> rows);

  protected:
    // Once for each step's sections, not once for each section it opens.
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    QModelIndex row_at_height(const QMouseEvent* event) const;
    void open_new_sections(const QModelIndex& parent, int first, int last);
    void show_model(QAbstractItemModel* shown);
    void open_every_section();
    void open_next_sections();
    void show_find_rows();

    NoteTreeModel* model_;
    NoteFilterModel* filter_;  // shown only while a find is typed
    // The row pressed when the button went down (persistent: a refresh while
    // the button is held simply disarms the drag).
    QPersistentModelIndex drag_start_;
    std::optional<int> move_cursor_;
    QList<QMetaObject::Connection> watching_;
    bool a_section_closed_ = false;
    // The first section the steps have yet to open (-1: none), the timer
    // that runs the next step, and how many rows a step opens.
    int next_to_open_ = -1;
    bool in_step_ = false;
    QTimer opening_;
    int rows_per_step_;
    // The sections the steps have yet to open, held from the fill on.
    std::vector<QPersistentModelIndex> to_open_;
};

}  // namespace pathwick
