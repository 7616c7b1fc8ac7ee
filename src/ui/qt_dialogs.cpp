#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

#include "ui/note_dialog.h"
#include "ui/path_text.h"

namespace pathwick {
namespace {

// Window-modal: blocks the main window and every window transient for it
// (the browse and move windows), but not the tray icon's window.
int exec_window_modal(QDialog& dialog) {
    // The modality must be set before exec(), which would otherwise make the dialog modal to the
    // whole application.
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

int message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    // Texts hold stored names and paths: "<b>Work</b>" is a name, not markup.
    box.setTextFormat(Qt::PlainText);
    exec_window_modal(box);
    // clickedButton() is null when the box closes without a button. NoButton then comes back,
    // which question() reads as "no" because it accepts nothing but Yes.
    auto* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

// Qt's own file dialog lists a name that is not UTF-8 with U+FFFD in place
// of its bytes, and would refuse it as a name where nothing is: the name is
// found again on disk, and taken when it is what the picker asks for.
class PathFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    std::optional<QString> found_path;

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            if (const auto path = path_found_from_decoded(files.constFirst())) {
                const FileState state = file_state(*path);
                if (fileMode() == Directory ? state.is_dir : state.exists) {
                    found_path = *path;
                    QDialog::accept();
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

std::optional<QString> pick(QWidget* parent, QFileDialog::FileMode mode,
                            const QString& start_folder = QString()) {
    PathFileDialog dialog(parent);
    dialog.setFileMode(mode);
    if (!start_folder.isEmpty()) dialog.setDirectory(start_folder);
    if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
    if (exec_window_modal(dialog) != QDialog::Accepted) return std::nullopt;
    if (dialog.found_path) return dialog.found_path;
    if (dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Read from the URL where there is one: a desktop's own picker gives the
    // name's bytes there, percent-encoded, whether or not they are UTF-8.
    const QList<QUrl> urls = dialog.selectedUrls();
    if (!urls.isEmpty()) {
        if (const auto path = path_of_url(urls.constFirst())) return *path;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void QtDialogs::warning(const QString& title, const QString& text) {
    message_box(main_window(), QMessageBox::Warning, title, text, QMessageBox::Ok);
}

void QtDialogs::information(const QString& title, const QString& text) {
    message_box(main_window(), QMessageBox::Information, title, text, QMessageBox::Ok);
}

bool QtDialogs::question(const QString& title, const QString& text) {
    return message_box(main_window(), QMessageBox::Question, title, text,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::text_prompt(const QString& title, const QString& label,
                                              const QString& initial_text) {
    QInputDialog prompt(main_window());
    prompt.setWindowTitle(title);
    prompt.setLabelText(label);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setTextValue(initial_text);
    // QInputDialog offers no setter for its label's text format, so the label is reached as a
    // child. Left on automatic detection, a stored name that looks like markup would be rendered
    // as markup.
    for (QLabel* shown : prompt.findChildren<QLabel*>()) shown->setTextFormat(Qt::PlainText);
    if (exec_window_modal(prompt) != QDialog::Accepted) return std::nullopt;
    return prompt.textValue();
}

std::optional<SavedNote> QtDialogs::edit_note(const NoteEditing& editing) {
    NoteDialog dialog(main_window(), editing, theme_);
    exec_window_modal(dialog);
    if (!dialog.result_text()) return std::nullopt;
    return SavedNote{*dialog.result_text(), dialog.typed_text()};
}

std::optional<QString> QtDialogs::pick_directory(QWidget* parent) {
    return pick(parent, QFileDialog::Directory);
}

std::optional<QString> QtDialogs::pick_file(QWidget* parent) {
    return pick(parent, QFileDialog::ExistingFile);
}

std::optional<QString> QtDialogs::pick_relink_target(QWidget* parent, const QString& start_folder,
                                                     bool folder) {
    return pick(parent ? parent : main_window(),
                folder ? QFileDialog::Directory : QFileDialog::ExistingFile, start_folder);
}

}  // namespace pathwick
