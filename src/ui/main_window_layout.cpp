// The main window's contents: the button bar, the tree and the hotkey bar.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "app/event_guard.h"
#include "app/pathwick_app.h"
#include "app/settings_file.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

constexpr int kAreaPadding = 10;
constexpr int kButtonPadding = 5;

// `width` is where a column starts; `minimum` is the floor that keep_minimum_widths() holds it to.
struct ColumnSize {
    int width;
    int minimum;
};
constexpr int kTreeColumnWidth = 200;
constexpr ColumnSize kFilepathSize{400, 300};
constexpr ColumnSize kNotesSize{200, 200};

QWidget* themed_frame(QWidget* parent, const ThemeColours& theme) {
    auto* frame = new QWidget(parent);
    set_background(frame, theme.bg_color);
    frame->setStyleSheet(themed_style_sheet(theme));
    return frame;
}

// Qt has one minimum for all sections; keep the two data columns at their own.
void keep_minimum_widths(QHeaderView* header) {
    // The header is also the context object, so the connection ends with it and the captured
    // pointer is not used after that.
    QObject::connect(header, &QHeaderView::sectionResized, header,
                     [header](int section, int, int size) {
                         const int minimum = section == kFilepathColumn ? kFilepathSize.minimum
                                             : section == kNotesColumn  ? kNotesSize.minimum
                                                                        : 0;
                         // resizeSection() emits sectionResized again, so this handler re-enters
                         // once: Filepath dragged to 250 is set to 300, and the second call finds
                         // 300 < 300 false and stops. The tree column has minimum 0 and is left
                         // alone.
                         if (size < minimum) header->resizeSection(section, minimum);
                     });
}

DragDropTreeview* make_tree(QWidget* parent) {
    auto* tree = new DragDropTreeview(parent);
    tree->setObjectName("tree");
    tree->setColumnCount(3);
    tree->setHeaderLabels({QString(), "Filepath", "Notes"});
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the view take one row's height for all instead of measuring each, which holds only
    // while the rows really are equally high.
    tree->setUniformRowHeights(true);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = tree->header();
    // With stretching on, the last column would fill the spare width and the width set for it
    // below would not count.
    header->setStretchLastSection(false);
    // The sections exist by now because setColumnCount() ran above. The starting widths are at or
    // above their minimums, so connecting the handler afterwards misses nothing.
    header->resizeSection(kTreeColumn, kTreeColumnWidth);
    header->resizeSection(kFilepathColumn, kFilepathSize.width);
    header->resizeSection(kNotesColumn, kNotesSize.width);
    keep_minimum_widths(header);
    return tree;
}

}  // namespace

// Fills root from top to bottom, in the order the areas are added to its layout. root, theme and
// settings must be ready before the call. The widgets get a parent at creation, so Qt deletes them
// with it, and tree and hotkey_entry do not own what they point to.
void PathWickApp::setup_ui() {
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* button_frame = themed_frame(root.get(), theme);
    button_frame->setObjectName("button_frame");
    auto* buttons = new QHBoxLayout(button_frame);
    buttons->setContentsMargins(kAreaPadding, kAreaPadding, kAreaPadding, kAreaPadding);
    buttons->setSpacing(2 * kButtonPadding);
    // Each text is both the button's label and the name passed to guarded().
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"Browse Filepath", [this] { browse_filepath(); }},
        {"Create/Edit Filepath Note", [this] { create_edit_note(); }},
        {"Create New Group", [this] { create_new_group(); }},
        {"Delete Group", [this] { delete_group(); }},
        {"Move Filepath Btwn Groups", [this] { move_filepath(); }},
        {"Delete Filepath", [this] { delete_filepath(); }},
        {"Create/Edit Current Notes", [this] { create_edit_Current_note(); }},
    };
    for (const auto& [text, action] : actions) {
        auto* button = new QPushButton(text, button_frame);
        connect(button, &QPushButton::clicked, this, guarded(text, action));
        buttons->addWidget(button);
    }
    // Takes the spare width, so the buttons stay together at the left.
    buttons->addStretch();
    layout->addWidget(button_frame);

    tree = make_tree(root.get());
    tree->app = this;
    connect(tree, &DragDropTreeview::double_clicked, this,
            guarded("on_double_click", [this] { on_double_click(); }));
    auto* tree_area = new QVBoxLayout;
    tree_area->setContentsMargins(kAreaPadding, kAreaPadding, kAreaPadding, kAreaPadding);
    tree_area->addWidget(tree);
    // Only this area has a stretch factor, so height the window gains goes to the tree while the
    // bars keep theirs.
    layout->addLayout(tree_area, 1);

    QWidget* hotkey_frame = themed_frame(root.get(), theme);
    hotkey_frame->setObjectName("hotkey_frame");
    auto* hotkey_bar = new QHBoxLayout(hotkey_frame);
    hotkey_bar->setContentsMargins(kAreaPadding, kAreaPadding, kAreaPadding, kAreaPadding);
    hotkey_bar->setSpacing(kButtonPadding);
    hotkey_bar->addWidget(new QLabel("Hotkey:", hotkey_frame));
    hotkey_entry = new QLineEdit(QString::fromStdString(hotkey_text(settings)), hotkey_frame);
    hotkey_entry->setObjectName("hotkey_entry");
    hotkey_bar->addWidget(hotkey_entry);
    auto* set_button = new QPushButton("Set Hotkey", hotkey_frame);
    connect(set_button, &QPushButton::clicked, this,
            guarded("set_hotkey", [this] { set_hotkey(); }));
    hotkey_bar->addWidget(set_button);
    hotkey_bar->addStretch();
    layout->addWidget(hotkey_frame);

    // Comes last because the tree must exist before it is filled.
    populate_tree();
}

}  // namespace pathwick
