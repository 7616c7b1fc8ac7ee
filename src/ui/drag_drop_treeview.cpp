#include "ui/drag_drop_treeview.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <utility>

#include "base/event_guard.h"
#include "ui/note_filter.h"
#include "ui/note_tree_model.h"
#include "ui/path_clipboard.h"
#include "ui/path_text.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

// Rows a step of opening sections lays out at most: the first step, laid
// out with the fill, takes under 2 ms here, and a later one, each section
// inserted into its place, about 6 ms; fewer, larger steps repaint the rows
// shown fewer times.
constexpr int kRowsPerStep = 100000;
// A later step also stops opening sections after this long, on a slow
// machine before its rows are all opened.
constexpr qint64 kStepNs = 6'000'000;

// The row at the top of the view stays there while sections above it open
// (the user scrolled past the rows opened so far), so that nothing moves
// under the pointer or the eye.
class KeepTopRow {
  public:
    explicit KeepTopRow(QTreeView& view) : view_(view) {
        if (view.verticalScrollBar()->value() == 0) return;
        top_ = view.indexAt(QPoint(1, 0)).siblingAtColumn(0);
        if (top_.isValid()) offset_ = view.visualRect(top_).top();
    }
    ~KeepTopRow() {
        if (!top_.isValid()) return;
        if (view_.visualRect(top_).top() == offset_) return;
        view_.scrollTo(top_, QAbstractItemView::PositionAtTop);
        QScrollBar* bar = view_.verticalScrollBar();
        bar->setValue(bar->value() - offset_);
    }
    KeepTopRow(const KeepTopRow&) = delete;
    KeepTopRow& operator=(const KeepTopRow&) = delete;

  private:
    QTreeView& view_;
    QPersistentModelIndex top_;
    int offset_ = 0;
};

}  // namespace

DragDropTreeview::DragDropTreeview(QWidget* parent)
    : QTreeView(parent),
      model_(new NoteTreeModel(this)),
      filter_(new NoteFilterModel(this)),
      rows_per_step_(kRowsPerStep) {
    setAccessibleDescription(usage_hint());
    opening_.setSingleShot(true);
    opening_.setInterval(0);
    connect(&opening_, &QTimer::timeout, this,
            guarded("open_sections", [this] { open_next_sections(); }));
    // Beside the tree from the start: it keeps the rows' texts folded for
    // the find, following every change.
    filter_->setSourceModel(model_);
    connect(filter_, &NoteFilterModel::shown_rows_changed, this, [this] {
        if (filter_->text().isEmpty()) return;
        // No count while the rows are still being folded: every row shows
        // until the text's answer comes.
        emit find_matches_changed(filter_->folding() ? std::nullopt
                                                     : std::optional(filter_->shown_row_count()));
        // A change during the find can make it show every row, or no longer:
        // the view follows once the change is through.
        QMetaObject::invokeMethod(this, &DragDropTreeview::show_find_rows, Qt::QueuedConnection);
    });
    show_model(model_);
    connect(this, &QTreeView::collapsed, this, [this] { a_section_closed_ = true; });
}

void DragDropTreeview::show_model(QAbstractItemModel* shown) {
    for (const QMetaObject::Connection& connection : watching_) disconnect(connection);
    QItemSelectionModel* old_selection = selectionModel();
    // The selected rows stay selected where the other model shows them.
    QList<QPersistentModelIndex> selected;
    QPersistentModelIndex current;
    if (old_selection) {
        for (const QModelIndex& row : old_selection->selectedRows())
            selected.append(source_row(row));
        current = source_row(old_selection->currentIndex());
    }
    setModel(shown);
    delete old_selection;
    const auto in_shown = [this](const QModelIndex& row) {
        return model() == filter_ ? filter_->mapFromSource(row) : QModelIndex(row);
    };
    for (const QPersistentModelIndex& row : selected) {
        const QModelIndex now = in_shown(row);
        if (now.isValid())
            selectionModel()->select(now, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (current.isValid() && in_shown(current).isValid()) {
        selectionModel()->setCurrentIndex(in_shown(current), QItemSelectionModel::NoUpdate);
    }
    // Sections added, removed or moved while the steps open them: the
    // rest open at once, before the sections the steps count shift.
    const auto before_sections_change = [this](const QModelIndex& parent) {
        if (!parent.isValid()) finish_opening_sections();
    };
    watching_ = {
        connect(shown, &QAbstractItemModel::modelReset, this,
                [this] {
                    a_section_closed_ = false;
                    open_every_section();
                }),
        connect(shown, &QAbstractItemModel::rowsInserted, this,
                &DragDropTreeview::open_new_sections),
        connect(shown, &QAbstractItemModel::rowsAboutToBeInserted, this, before_sections_change),
        connect(shown, &QAbstractItemModel::rowsAboutToBeRemoved, this, before_sections_change),
        connect(shown, &QAbstractItemModel::rowsAboutToBeMoved, this, before_sections_change)};
    // A find's change of rows can bring back a section it had left out.
    if (shown == filter_) {
        watching_.append(connect(shown, &QAbstractItemModel::layoutChanged, this,
                                 &DragDropTreeview::open_every_section));
    }
    a_section_closed_ = false;
    open_every_section();
}

void DragDropTreeview::open_every_section() {
    // With the rows' layout put off until the next paint, each section opens
    // by being marked open, and the one layout then lays out its rows once;
    // opening them laid out (expandToDepth) inserts each section's rows in
    // turn before the sections after it. The first sections open so, up to
    // a step's rows; the steps after open the rest below them.
    opening_.stop();
    next_to_open_ = -1;
    to_open_.clear();
    scheduleDelayedItemsLayout();
    const QAbstractItemModel* shown = model();
    const int sections = shown->rowCount();
    int rows = 0;
    int section = 0;
    for (; section < sections && rows < rows_per_step_; ++section) {
        const QModelIndex index = shown->index(section, 0);
        expand(index);
        rows += 1 + shown->rowCount(index);
    }
    if (section < sections) {
        next_to_open_ = section;
        opening_.start();
        // The view keeps a persistent index of each section it opens. Made
        // now, with the fill, they are not made later among the rows that it
        // replaced, which the database thread frees meanwhile: there they
        // would keep whole pages of the freed rows from going back.
        to_open_.reserve(static_cast<std::size_t>(sections - section));
        for (int rest = section; rest < sections; ++rest)
            to_open_.emplace_back(shown->index(rest, 0));
    }
}

void DragDropTreeview::open_next_sections() {
    if (next_to_open_ < 0) return;
    // The rows opened so far are laid out first: each section then opens
    // into its place, its rows alone laid out, while the sections after it
    // are still closed rows.
    executeDelayedItemsLayout();
    const KeepTopRow keep(*this);
    QElapsedTimer took;
    took.start();
    const QAbstractItemModel* shown = model();
    const int sections = shown->rowCount();
    int rows = 0;
    in_step_ = true;
    while (next_to_open_ < sections && rows < rows_per_step_ &&
           (rows == 0 || took.nsecsElapsed() < kStepNs)) {
        const QModelIndex index = shown->index(next_to_open_++, 0);
        expand(index);
        rows += 1 + shown->rowCount(index);
    }
    in_step_ = false;
    updateGeometries();
    if (next_to_open_ < sections) {
        opening_.start();
    } else {
        next_to_open_ = -1;
        to_open_.clear();
    }
}

void DragDropTreeview::finish_opening_sections() {
    if (next_to_open_ < 0) return;
    opening_.stop();
    const int from = std::exchange(next_to_open_, -1);
    to_open_.clear();
    const QAbstractItemModel* shown = model();
    // Marked open, and laid out at once by the next layout.
    scheduleDelayedItemsLayout();
    for (int section = from; section < shown->rowCount(); ++section) {
        expand(shown->index(section, 0));
    }
}

void DragDropTreeview::open_new_sections(const QModelIndex& parent, int first, int last) {
    // Rows added below a section do not open it, so one the user closed stays closed.
    if (parent.isValid()) return;
    for (int row = first; row <= last; ++row) expand(model()->index(row, 0));
}

void DragDropTreeview::set_find_text(const QString& text) {
    if (text.isEmpty()) {
        // The tree's own rows at once, none of them asked.
        if (model() != model_) show_model(model_);
        filter_->set_text(text);
        emit find_matches_changed(std::nullopt);
        return;
    }
    filter_->set_text(text);
    show_find_rows();
}

void DragDropTreeview::show_find_rows() {
    if (filter_->text().isEmpty()) return;
    // A text every row holds (the first letter, often) shows the tree as it
    // is, its rows not laid out again.
    QAbstractItemModel* shown = filter_;
    if (filter_->shows_everything()) shown = model_;
    if (model() != shown) show_model(shown);
}

void DragDropTreeview::keep_shown_in_find(const std::vector<SqlValue>& paths,
                                          std::optional<std::int64_t> current_note) {
    if (!filter_->text().isEmpty()) filter_->keep_shown(paths, current_note);
}

// Gives an index of the shown model and skips empty sections: with 0, 3 and 2 rows below the
// sections, it is the first row of the second section.
QModelIndex DragDropTreeview::first_shown_row() const {
    const QAbstractItemModel* shown = model();
    for (int section = 0; section < shown->rowCount(); ++section) {
        const QModelIndex parent = shown->index(section, 0);
        if (shown->rowCount(parent) > 0) return shown->index(0, 0, parent);
    }
    return {};
}

QModelIndex DragDropTreeview::shown_index(const QModelIndex& row) const {
    // An index that already belongs to the filter, or one asked for while no find is active,
    // passes through unchanged.
    if (model() == filter_ && row.model() == model_) return filter_->mapFromSource(row);
    return row;
}

void DragDropTreeview::open_sections() {
    if (!a_section_closed_) return;
    a_section_closed_ = false;
    opening_.stop();
    next_to_open_ = -1;
    expandToDepth(0);
}

QModelIndex DragDropTreeview::row_at_height(const QMouseEvent* event) const {
    // Only the height counts: every row spans the whole width.
    const int y = static_cast<int>(event->position().y());
    // Below the last row this is an invalid index, which press, motion and release each take as no
    // row.
    return indexAt(QPoint(1, y)).siblingAtColumn(0);
}

void DragDropTreeview::on_press(QMouseEvent* event) {
    const QModelIndex row = row_at_height(event);
    drag_start_ = QPersistentModelIndex(row);
    if (row.isValid()) {
        selectionModel()->select(row,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void DragDropTreeview::on_motion(QMouseEvent* event) {
    if (!drag_start_.isValid()) return;
    const QModelIndex row = row_at_height(event);
    if (row.isValid()) move_cursor_ = row.row();
}

void DragDropTreeview::on_release(QMouseEvent* event) {
    // The tree's own rows: while a find narrows the view, a row's place
    // among the shown rows is not its place in its section.
    const QModelIndex moved = source_row(drag_start_);
    const QModelIndex target = source_row(row_at_height(event));
    // Disarmed first: the move may wait on a box while the mouse goes on.
    const bool moves = moved.isValid() && move_cursor_ && target.isValid() && target != moved &&
                       target.parent() == moved.parent();
    drag_start_ = QPersistentModelIndex();
    move_cursor_.reset();
    // A release over no row moves nothing, section rows included. The
    // write-back may wait on an "Error" box, and the tree may be rebuilt
    // meanwhile: no index is used after this.
    if (moves) emit row_moved(moved, moved.parent(), target.row());
}

void DragDropTreeview::updateGeometries() {
    // The scroll bar and the heading follow each section a step opens: once
    // at the end of the step is enough.
    if (in_step_) return;
    QTreeView::updateGeometries();
}

QString DragDropTreeview::usage_hint() {
    return QStringLiteral(
               "Double-click or Enter opens the selected path, F2 edits its note, Delete "
               "deletes it.\nRight-click a row for its menu; %1 finds in paths and notes.")
        .arg(QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText));
}

bool DragDropTreeview::viewportEvent(QEvent* event) {
    // A row has a tooltip of its own; the space below the rows tells what
    // the tree can do.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (!indexAt(help->pos()).isValid()) {
            QToolTip::showText(help->globalPos(), usage_hint(), viewport());
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

void DragDropTreeview::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit double_clicked();
}

void DragDropTreeview::keyPressEvent(QKeyEvent* event) {
    // A key moves among, or acts on, all the rows, not only those opened
    // so far: they are laid out first, the row at the top kept in place.
    if (opening_sections()) {
        const KeepTopRow keep(*this);
        finish_opening_sections();
        executeDelayedItemsLayout();
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && currentIndex().isValid() &&
        currentIndex().parent().isValid()) {
        emit open_requested();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit delete_requested();
        return;
    }
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        emit edit_requested();
        return;
    }
    QTreeView::keyPressEvent(event);
}

QMenu* DragDropTreeview::row_menu(const QModelIndex& row) {
    if (!row.isValid() || !row.parent().isValid()) return nullptr;
    auto* menu = new QMenu(this);
    const RowValues values = row_values(row);
    if (is_current_note_row(row)) {
        const QString whole = from_stored(note_model()->current_note(source_row(row))->note_text);
        menu->addAction(QStringLiteral("Copy Text"), this,
                        [whole] { QGuiApplication::clipboard()->setText(whole); });
        return menu;
    }
    const QString path = values.first;
    menu->addAction(QStringLiteral("Open"), this, [this] { emit open_requested(); });
    menu->addAction(QStringLiteral("Open Containing Folder"), this,
                    [this, path] { emit open_folder_requested(path); });
    menu->addAction(QStringLiteral("Copy Path"), this, [path] {
        QGuiApplication::clipboard()->setMimeData(path_clipboard_data(path));
    });
    menu->addAction(QStringLiteral("Relink…"), this, [this] { emit relink_requested(); });
    // Offered only: the relink waits for the user's click.
    if (const auto place = note_model()->row_kinds().found_at(path)) {
        menu->addAction(found_at_text(*place), this,
                        [this, place = *place] { emit relink_to_found_requested(place); });
    }
    return menu;
}

void DragDropTreeview::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex row = indexAt(event->pos()).siblingAtColumn(0);
    if (!row.isValid()) return;
    // The menu acts on the row it was opened on, as the buttons on the selection.
    selectionModel()->setCurrentIndex(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu* menu = row_menu(row);
    if (!menu) return;
    // popup returns at once, so the menu has to free itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void DragDropTreeview::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) run_guarded("on_press", [&] { on_press(event); });
    QTreeView::mousePressEvent(event);
}

void DragDropTreeview::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) run_guarded("on_motion", [&] { on_motion(event); });
    QTreeView::mouseMoveEvent(event);
}

void DragDropTreeview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) run_guarded("on_release", [&] { on_release(event); });
    QTreeView::mouseReleaseEvent(event);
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
    return QTreeView::selectionCommand(index, event);
}

}  // namespace pathwick
