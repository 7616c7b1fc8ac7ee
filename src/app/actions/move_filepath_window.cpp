#include "app/actions/move_filepath_window.h"

#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/actions/group_actions.h"
#include "base/event_guard.h"
#include "ui/accessibility.h"
#include "ui/stored_text.h"
#include "ui/theme.h"
#include "ui/tree_rows.h"
#include "ui/window_placement.h"

namespace pathwick {

MoveFilepathWindow::MoveFilepathWindow(GroupActions& groups, const ThemeColours& theme,
                                       QWidget* main_window, SqlValue stored_path,
                                       const std::vector<SqlValue>& group_names)
    : QWidget(main_window, Qt::Window), groups_(groups), stored_path_(std::move(stored_path)) {
    setAttribute(Qt::WA_DeleteOnClose);
    report_as_frame(this);
    // Escape closes it, as it closes any small window of a desktop.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);
    setWindowTitle("Move Filepath");
    resize(300, 100);
    set_background(this, theme.bg_color);

    // The paddings below are all there is: no layout margins or spacing on top.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel("Select a group:", this);
    label->setStyleSheet(themed_style_sheet(theme));
    // Not editable: read-only. Qt's own list, with its items and its action
    // to open; the label names it (on Linux through the label relation, its
    // name being the group it shows).
    group_list_ = new QComboBox(this);
    group_list_->setObjectName("group_list");
    label->setBuddy(group_list_);
    for (const SqlValue& name : group_names)
        group_list_->addItem(shown_text(name), to_variant(name));
    group_list_->addItem(kUngroupedSection);
    group_list_->setCurrentIndex(0);
    auto* move_button = new QPushButton("Move", this);
    move_button->setStyleSheet(themed_style_sheet(theme));
    layout->addSpacing(5);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addSpacing(5 + 5);
    layout->addWidget(group_list_, 0, Qt::AlignHCenter);
    layout->addSpacing(5 + 10);
    layout->addWidget(move_button, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addStretch();

    connect(move_button, &QPushButton::clicked, this,
            guarded("on_group_select", [this] { on_group_select(); }));
    centre_on_owner(this);
}

void MoveFilepathWindow::on_group_select() {
    const QVariant group = group_list_->currentData();
    const std::optional<SqlValue> target =
        group.isValid() ? std::optional(group.value<SqlValue>()) : std::nullopt;
    // Only a move that went through closes the window.
    if (groups_.move_to_group(stored_path_, target)) close();
}

}  // namespace pathwick
