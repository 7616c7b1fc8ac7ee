#include "ui/drag_drop_treeview.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "base/event_guard.h"

namespace pathwick {

DragDropTreeview::DragDropTreeview(QWidget* parent) : QTreeWidget(parent) {}

int sibling_position(QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    if (parent) return parent->indexOfChild(item);
    return item->treeWidget()->indexOfTopLevelItem(item);
}

QTreeWidgetItem* DragDropTreeview::row_at_height(const QMouseEvent* event) const {
    // Only the height counts: every row spans the whole width.
    const int y = static_cast<int>(event->position().y());
    return itemAt(QPoint(1, y));
}

void DragDropTreeview::on_press(QMouseEvent* event) {
    QTreeWidgetItem* row = row_at_height(event);
    drag_start = row ? QPersistentModelIndex(indexFromItem(row)) : QPersistentModelIndex();
    if (row) {
        clearSelection();
        row->setSelected(true);
    }
}

void DragDropTreeview::on_motion(QMouseEvent* event) {
    if (!drag_start.isValid()) return;
    if (QTreeWidgetItem* row = row_at_height(event)) move_cursor = sibling_position(row);
}

void DragDropTreeview::on_release(QMouseEvent* event) {
    QTreeWidgetItem* moved = drag_start.isValid() ? itemFromIndex(drag_start) : nullptr;
    QTreeWidgetItem* target = row_at_height(event);
    // A release over no row moves nothing, section rows included.
    if (moved && move_cursor && target && target != moved && target->parent() == moved->parent() &&
        app) {
        // The write-back may wait on an "Error" box, and the tree may be
        // rebuilt meanwhile: no row is touched after this call.
        app->move(moved, moved->parent(), sibling_position(target));
    }
    drag_start = QPersistentModelIndex();
    move_cursor.reset();
}

void DragDropTreeview::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit double_clicked();
}

void DragDropTreeview::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && currentItem() && currentItem()->parent()) {
        emit open_requested();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit delete_requested();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void DragDropTreeview::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) run_guarded("on_press", [&] { on_press(event); });
    QTreeWidget::mousePressEvent(event);
}

void DragDropTreeview::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) run_guarded("on_motion", [&] { on_motion(event); });
    QTreeWidget::mouseMoveEvent(event);
}

void DragDropTreeview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) run_guarded("on_release", [&] { on_release(event); });
    QTreeWidget::mouseReleaseEvent(event);
}

QItemSelectionModel::SelectionFlags DragDropTreeview::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const {
    const QEvent::Type type = event ? event->type() : QEvent::None;
    // Moving with the button held is the reorder gesture: it sweeps no
    // selection. A press or release over empty space keeps the selection, so
    // that a double-click there acts on the row still selected.
    if (type == QEvent::MouseMove) return QItemSelectionModel::NoUpdate;
    const bool button_event = type == QEvent::MouseButtonPress ||
                              type == QEvent::MouseButtonRelease ||
                              type == QEvent::MouseButtonDblClick;
    if (button_event && !index.isValid()) {
        return QItemSelectionModel::NoUpdate;
    }
    return QTreeWidget::selectionCommand(index, event);
}

}  // namespace pathwick
