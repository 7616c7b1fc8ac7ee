#pragma once

#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <optional>

class QKeyEvent;
class QMouseEvent;

namespace pathwick {

// Who carries out a drag: moves the row in the view and writes it back. The
// write-back may show an "Error" box, during which the tree can be rebuilt:
// the rows handed in may be gone when it returns.
class DragReorderTarget {
  public:
    virtual void move(QTreeWidgetItem* item, QTreeWidgetItem* parent, int index) = 0;

  protected:
    ~DragReorderTarget() = default;
};

// The main window's tree, with a drag gesture of its own: a row pressed with
// the left button and released over another row of the same parent moves
// there. Qt's own mouse handling keeps running after each handler.
class DragDropTreeview : public QTreeWidget {
    Q_OBJECT

  public:
    explicit DragDropTreeview(QWidget* parent = nullptr);

    void on_press(QMouseEvent* event);
    void on_motion(QMouseEvent* event);
    void on_release(QMouseEvent* event);

    // The application, set when the window is built; not owned.
    DragReorderTarget* app = nullptr;

    // The row pressed when the button went down (persistent: a refresh while
    // the button is held simply disarms the drag).
    QPersistentModelIndex drag_start;
    // Position among its siblings of the last row passed over while held.
    std::optional<int> move_cursor;

  signals:
    // A left double-click anywhere in the tree, over a row or not.
    void double_clicked();
    // Enter on a row below a section, Delete on any row.
    void open_requested();
    void delete_requested();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    QTreeWidgetItem* row_at_height(const QMouseEvent* event) const;
};

// Position of `item` among its siblings.
int sibling_position(QTreeWidgetItem* item);

}  // namespace pathwick
