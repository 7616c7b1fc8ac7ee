#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "ui/dialogs.h"
#include "ui/theme.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pathwick {

class NoteQueue;

// The editor for note text: a line naming the path the note is for (and,
// among several paths, where this one stands: "2 of 5"), a text box, and
// "Cancel" at the bottom left, "Save" at the bottom right; "Skip the rest"
// beside "Cancel" while more paths wait.
//
// Keys: Return inserts a line break and Escape does nothing, so that a stray
// key never throws typing away. Tab and Shift+Tab move the focus (text box,
// "Save", "Cancel", "Skip the rest"); Ctrl+Tab inserts a tab. Ctrl+Return or
// Ctrl+Enter saves from anywhere in the dialog; Space, Return or Enter
// presses the button that has the focus.
class NoteDialog : public QDialog {
    Q_OBJECT

  public:
    NoteDialog(QWidget* parent, const NoteEditing& editing, const ThemeColours& theme);
    NoteDialog(QWidget* parent, const QString& title, const QString& initial_text,
               const ThemeColours& theme)
        : NoteDialog(parent, NoteEditing{title, initial_text}, theme) {}

    // The trimmed text after "Save"; nothing after "Cancel" or the close button.
    const std::optional<QString>& result_text() const { return result_; }
    // The text box's content exactly as typed, untrimmed.
    QString typed_text() const;

    QPlainTextEdit* text_box() const { return text_box_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    // Shown only while more paths wait after this one.
    QPushButton* skip_button() const { return skip_button_; }
    // The path line (hidden for a Current note) and the place among the
    // paths ("2 of 5"; hidden for a single path).
    QLabel* path_line() const { return path_line_; }
    QLabel* place_line() const { return place_line_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* build_header(const NoteEditing& editing, const ThemeColours& theme);
    QWidget* build_buttons(const ThemeColours& theme);
    void show_place();
    void on_save();
    void on_cancel();

    NoteQueue* queue_;
    QWidget* header_ = nullptr;
    QLabel* path_line_ = nullptr;
    QLabel* place_line_ = nullptr;
    QPlainTextEdit* text_box_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* skip_button_ = nullptr;
    std::optional<QString> result_;
};

// Leading and trailing white space removed: Unicode White_Space plus the
// information separators U+001C to U+001F. Inner text stays as typed.
QString trim_note_text(const QString& text);

}  // namespace pathwick
