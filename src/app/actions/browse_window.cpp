#include "app/actions/browse_window.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/actions/file_path_note_actions.h"
#include "base/event_guard.h"
#include "ui/accessibility.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/window_placement.h"

namespace pathwick {

BrowseWindow::BrowseWindow(FilePathNoteActions& notes, Dialogs& dialogs, const ThemeColours& theme,
                           QWidget* main_window)
    : QWidget(main_window, Qt::Window), notes_(notes), dialogs_(dialogs) {
    setAttribute(Qt::WA_DeleteOnClose);
    report_as_frame(this);
    // Escape closes it, as it closes any small window of a desktop.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);
    setWindowTitle("Browse Filepath");
    resize(300, 150);
    set_background(this, theme.bg_color);

    // The paddings below are all there is: no layout margins or spacing on top.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel("Select a directory or file:", this);
    auto* directory_button = new QPushButton("Select Directory", this);
    directory_button->setObjectName("select_directory");
    auto* file_button = new QPushButton("Select File", this);
    file_button->setObjectName("select_file");
    // Styled one by one: a sheet on the window would reach the pickers it opens.
    for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(directory_button),
                            static_cast<QWidget*>(file_button)}) {
        widget->setStyleSheet(themed_style_sheet(theme));
    }
    layout->addSpacing(10);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addSpacing(10 + 5);
    layout->addWidget(directory_button, 0, Qt::AlignHCenter);
    layout->addSpacing(5 + 5);
    layout->addWidget(file_button, 0, Qt::AlignHCenter);
    layout->addSpacing(5);
    layout->addStretch();

    connect(directory_button, &QPushButton::clicked, this,
            guarded("select_directory", [this] { select_directory(); }));
    connect(file_button, &QPushButton::clicked, this,
            guarded("select_file", [this] { select_file(); }));
    centre_on_owner(this);
}

void BrowseWindow::select_directory() {
    if (auto path = dialogs_.pick_directory(this)) use_path(*path);
}

void BrowseWindow::select_file() {
    if (auto path = dialogs_.pick_file(this)) use_path(*path);
}

void BrowseWindow::use_path(const QString& path) {
    // Closed before the editor opens: cancelling the note leaves no window behind.
    close();
    notes_.create_edit_note(path);
}

}  // namespace pathwick
