#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "ui/theme.h"

class QPlainTextEdit;
class QPushButton;

namespace pathwick {

// The editor for note text: a text box with "Cancel" at the bottom left and
// "Save" at the bottom right. It binds no keys: Return inserts a line break
// and Escape does nothing.
class NoteDialog : public QDialog {
    Q_OBJECT

  public:
    NoteDialog(QWidget* parent, const QString& title, const QString& initial_text,
               const ThemeColours& theme);

    // The trimmed text after "Save"; nothing after "Cancel" or the close button.
    const std::optional<QString>& result_text() const { return result_; }
    // The text box's content exactly as typed, untrimmed.
    QString typed_text() const;

    QPlainTextEdit* text_box() const { return text_box_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void on_save();
    void on_cancel();

    QPlainTextEdit* text_box_;
    QPushButton* save_button_;
    QPushButton* cancel_button_;
    std::optional<QString> result_;
};

// Leading and trailing white space removed: Unicode White_Space plus the
// information separators U+001C to U+001F. Inner text stays as typed.
QString trim_note_text(const QString& text);

}  // namespace pathwick
