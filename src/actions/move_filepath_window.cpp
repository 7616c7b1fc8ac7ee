/*
 * Shows a small window with a list of group names and a button that moves one path to the chosen
 * group. The constructor builds the widgets and connects the button to on_group_select, which
 * hands the path and the chosen name to the application and then closes the window. Closing also
 * deletes it, so whoever opens it need not keep or free the pointer.
 */
#include "actions/move_filepath_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pathwick_app.h"
#include "ui/event_guard.h"

namespace pathwick {

MoveFilepathWindow::MoveFilepathWindow(PathWickApp& app, QWidget* main_window, QString filepath,
                                       const QStringList& group_names)
    : QWidget(main_window, Qt::Window), app_(app), filepath_(std::move(filepath)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Move Filepath");
    resize(300, 100);
    set_background(this, app.theme.bg_color);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    auto* label = new QLabel("Select a group:", this);
    label->setStyleSheet(themed_style_sheet(app.theme));
    group_list_ = new QComboBox(this);  // not editable: read-only
    group_list_->addItems(group_names);
    // The first name is preselected, so pressing Move without touching the list moves the path
    // there.
    group_list_->setCurrentIndex(0);
    auto* move_button = new QPushButton("Move", this);
    move_button->setStyleSheet(themed_style_sheet(app.theme));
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
}

void MoveFilepathWindow::on_group_select() {
    app_.move_to_group(filepath_, group_list_->currentText());
    // Only a move that went through closes the window.
    close();
}

}  // namespace pathwick
