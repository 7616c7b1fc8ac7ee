#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

#include "ui/accessibility.h"
#include "ui/drag_drop_treeview.h"
#include "ui/find_field.h"
#include "ui/flow_layout.h"
#include "ui/path_text.h"
#include "ui/row_colours.h"
#include "ui/tree_columns.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

constexpr int kAreaPadding = 10;
constexpr int kButtonPadding = 5;

QWidget* themed_frame(QWidget* parent, const ThemeColours& theme) {
    auto* frame = new QWidget(parent);
    set_background(frame, theme.bg_color);
    frame->setStyleSheet(themed_style_sheet(theme));
    return frame;
}

DragDropTreeview* make_tree(QWidget* parent) {
    auto* tree = new DragDropTreeview(parent);
    tree->setObjectName("tree");
    tree->setAccessibleName(QStringLiteral("Paths and notes"));
    tree->setItemDelegate(new RowColourDelegate(tree));
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setUniformRowHeights(true);
    // The mark of a path where nothing is stays within a line of text.
    tree->setIconSize(QSize(10, 10));
    // Rows below the window's edge are reached by scrolling; the columns
    // always fit the width, so that nothing is ever out of view sideways.
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new ColumnSharing(tree);
    return tree;
}

// What the line beside the find field says of the rows it shows.
QString match_count_text(int rows) {
    if (rows == 0) return QStringLiteral("No note matches");
    if (rows == 1) return QStringLiteral("1 note matches");
    return QStringLiteral("%L1 notes match").arg(rows);
}

}  // namespace

constexpr QSize kPreferredSize(1400, 600);
// The window manager's frame before the window has been shown once and its
// real frame is known: a title bar and thin borders.
constexpr QMargins kGuessedFrame(4, 32, 4, 4);

MainWindow::MainWindow() {
    setObjectName("root");
    setWindowTitle("pathwick");
    report_as_frame(this);
    resize(kPreferredSize);
    // Files dropped from a file manager; the tree's own row drags are no
    // drag and drop and are not affected.
    setAcceptDrops(true);
}

QMargins MainWindow::frame_margins() const {
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    if (frame == inner) return kGuessedFrame;
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

void MainWindow::fit_into_screen(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    setScreen(screen);
    const QMargins margins = frame_margins();
    const QRect available = screen->availableGeometry();
    const QRect room = available.marginsRemoved(margins);
    // The size the user gave the window is kept where it fits.
    const QSize wanted = placed_once_ ? size() : kPreferredSize;
    const QSize fitted = wanted.boundedTo(room.size()).expandedTo(minimumSizeHint());
    resize(fitted);
    placed_once_ = true;
    // A window wholly on the screen stays where it is; another is centred.
    const QRect frame(pos(), fitted.grownBy(margins));
    if (available.contains(frame)) return;
    QRect centred(QPoint(), fitted);
    centred.moveCenter(room.center());
    move(centred.topLeft() - QPoint(margins.left(), margins.top()));
}

QAction* MainWindow::action(WindowAction which) const {
    return actions_.at(which);
}

void MainWindow::build_contents(const ThemeColours& theme, const QString& hotkey_text) {
    for (const WindowAction which :
         {WindowAction::browse_filepath, WindowAction::create_edit_note,
          WindowAction::create_new_group, WindowAction::delete_group, WindowAction::move_filepath,
          WindowAction::delete_filepath, WindowAction::create_edit_Current_note,
          WindowAction::set_hotkey, WindowAction::open_path, WindowAction::find}) {
        actions_[which] = new QAction(this);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_button_bar(theme));

    tree_ = make_tree(this);
    // The keyboard's ways to the same: Enter opens a path, Delete deletes it.
    QAction* open_path = action(WindowAction::open_path);
    connect(tree_, &DragDropTreeview::double_clicked, open_path, &QAction::trigger);
    connect(tree_, &DragDropTreeview::open_requested, open_path, &QAction::trigger);
    connect(tree_, &DragDropTreeview::delete_requested, action(WindowAction::delete_filepath),
            &QAction::trigger);
    // F2: the selected row's note, a path's or a Current note's.
    connect(tree_, &DragDropTreeview::edit_requested, this, [this] {
        const QModelIndex selected = first_selected_row(tree_);
        if (!selected.isValid() || !selected.parent().isValid()) return;
        action(is_current_note_row(selected) ? WindowAction::create_edit_Current_note
                                             : WindowAction::create_edit_note)
            ->trigger();
    });
    build_find_field();
    auto* tree_area = new QVBoxLayout;
    tree_area->setContentsMargins(kAreaPadding, kAreaPadding, kAreaPadding, kAreaPadding);
    tree_area->addWidget(tree_);
    auto* find_line = new QHBoxLayout;
    find_line->setSpacing(kButtonPadding);
    find_line->addWidget(find_field_, 1);
    find_line->addWidget(find_count_);
    // It sits on the window's own dark background, outside the themed bars.
    find_count_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme.fg_color));
    tree_area->addLayout(find_line);
    layout->addLayout(tree_area, 1);

    layout->addWidget(build_hotkey_bar(theme, hotkey_text));
    layout->addWidget(build_notice_line(theme));
}

void MainWindow::build_find_field() {
    find_field_ = new FindField(this);
    QAction* find = action(WindowAction::find);
    find->setText(QStringLiteral("Find"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, find_field_, &FindField::open);
    connect(find_field_, &QLineEdit::textChanged, tree_, &DragDropTreeview::set_find_text);
    connect(find_field_, &FindField::open_first_requested, this, &MainWindow::open_first_match);
    find_count_ = new QLabel(this);
    find_count_->setObjectName("find_count");
    find_count_->setVisible(false);
    connect(tree_, &DragDropTreeview::find_matches_changed, this, [this](std::optional<int> rows) {
        find_count_->setVisible(rows.has_value());
        find_count_->setText(rows ? match_count_text(*rows) : QString());
        // Screen readers hear it with the field.
        find_field_->setAccessibleDescription(find_count_->text());
    });
    connect(find_field_, &FindField::closed, this, [this] {
        tree_->set_find_text(QString());
        tree_->setFocus();
    });
}

void MainWindow::open_first_match() {
    // As a double-click on it does.
    const QModelIndex first = tree_->first_shown_row();
    if (!first.isValid()) return;
    tree_->selectionModel()->setCurrentIndex(
        first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    action(WindowAction::open_path)->trigger();
}

// What the user must know to reach the program (no tray, no global hotkey);
// hidden while there is nothing to say.
QLabel* MainWindow::build_notice_line(const ThemeColours& theme) {
    notice_line_ = new QLabel(notices_.join('\n'), this);
    notice_line_->setObjectName("notice_line");
    notice_line_->setWordWrap(true);
    notice_line_->setContentsMargins(kAreaPadding, 0, kAreaPadding, kAreaPadding);
    notice_line_->setVisible(!notices_.isEmpty());
    set_background(notice_line_, theme.bg_color);
    notice_line_->setStyleSheet(themed_style_sheet(theme));
    return notice_line_;
}

void MainWindow::set_notices(const QStringList& lines) {
    notices_ = lines;
    if (!notice_line_) return;
    notice_line_->setText(notices_.join('\n'));
    notice_line_->setVisible(!notices_.isEmpty());
}

QPushButton* MainWindow::button_for(WindowAction which, const char* text, QWidget* parent) {
    QAction* triggered = action(which);
    triggered->setText(text);
    auto* button = new QPushButton(text, parent);
    connect(button, &QPushButton::clicked, triggered, &QAction::trigger);
    return button;
}

QWidget* MainWindow::build_button_bar(const ThemeColours& theme) {
    QWidget* button_frame = themed_frame(this, theme);
    button_frame->setObjectName("button_frame");
    // Each button has its own padding on both sides, inside the area's; on a
    // narrow screen the buttons go on in a second row.
    auto* buttons = new FlowLayout(button_frame, 2 * kButtonPadding);
    buttons->setContentsMargins(kAreaPadding + kButtonPadding, kAreaPadding,
                                kAreaPadding + kButtonPadding, kAreaPadding);
    const std::pair<WindowAction, const char*> labelled[] = {
        {WindowAction::browse_filepath, "Browse Filepath"},
        {WindowAction::create_edit_note, "Create/Edit Filepath Note"},
        {WindowAction::create_new_group, "Create New Group"},
        {WindowAction::delete_group, "Delete Group"},
        {WindowAction::move_filepath, "Move Filepath Btwn Groups"},
        {WindowAction::delete_filepath, "Delete Filepath"},
        {WindowAction::create_edit_Current_note, "Create/Edit Current Notes"},
    };
    for (const auto& [which, text] : labelled)
        buttons->addWidget(button_for(which, text, button_frame));
    return button_frame;
}

QWidget* MainWindow::build_hotkey_bar(const ThemeColours& theme, const QString& hotkey_text) {
    QWidget* hotkey_frame = themed_frame(this, theme);
    hotkey_frame->setObjectName("hotkey_frame");
    auto* hotkey_bar = new QHBoxLayout(hotkey_frame);
    hotkey_bar->setContentsMargins(kAreaPadding, kAreaPadding, kAreaPadding, kAreaPadding);
    hotkey_bar->setSpacing(kButtonPadding);
    auto* hotkey_label = new QLabel("Hotkey:", hotkey_frame);
    hotkey_bar->addWidget(hotkey_label);
    hotkey_entry_ = new QLineEdit(hotkey_text, hotkey_frame);
    hotkey_entry_->setObjectName("hotkey_entry");
    // The label names the entry, for screen readers too.
    hotkey_label->setBuddy(hotkey_entry_);
    hotkey_bar->addWidget(hotkey_entry_);
    hotkey_bar->addWidget(button_for(WindowAction::set_hotkey, "Set Hotkey", hotkey_frame));
    hotkey_bar->addStretch();
    return hotkey_frame;
}

void MainWindow::set_hotkey_tooltip(const QString& text) {
    hotkey_entry_->parentWidget()->setToolTip(text);
}

namespace {

void give_front_and_keyboard(QWidget* window) {
    window->raise();
    window->activateWindow();
}

}  // namespace

QWidget* MainWindow::waiting_dialog() const {
    QWidget* dialog = QApplication::activeModalWidget();
    // Ours when it belongs to this window or to one of its windows.
    for (QWidget* owner = dialog; owner; owner = owner->parentWidget()) {
        if (owner == this) return dialog;
    }
    return nullptr;
}

void MainWindow::bring_to_front() {
    // Changing the window flags (a brief always-on-top) would make a new
    // native window, which the window manager stacks above this window's
    // own dialogs. On X11 activation is a _NET_ACTIVE_WINDOW request.
    raise();
    QWidget* dialog = waiting_dialog();
    give_front_and_keyboard(dialog ? dialog : this);
}

namespace {

// The local files and folders a drag carries (text/uri-list), as path text
// of their bytes; anything else (a web address, a row of another program) is
// none of ours.
QStringList dropped_paths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (const auto path = path_of_url(url)) paths << *path;
    }
    return paths;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (dropped_paths(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (dropped_paths(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = dropped_paths(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    emit paths_dropped(paths);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!intercept_close_) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    emit close_requested();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window takes no input while a dialog waits on it: when the window
    // manager activates it (mapping it again, a click on it), the dialog comes
    // to the front with the keyboard instead of hiding behind it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (QWidget* dialog = waiting_dialog()) give_front_and_keyboard(dialog);
    }
    if (event->type() == QEvent::WindowStateChange && windowState().testFlag(Qt::WindowMinimized)) {
        emit minimized();
    }
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit hidden();
}

}  // namespace pathwick
