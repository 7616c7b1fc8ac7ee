#include "ui/note_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "base/event_guard.h"
#include "ui/long_paragraph_guard.h"

namespace pathwick {
namespace {

constexpr int kPadding = 10;
constexpr int kButtonRightPadding = 5;
constexpr QSize kDialogSize(400, 200);

bool is_note_whitespace(char16_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x001C:
        case 0x001D:
        case 0x001E:
        case 0x001F:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The text as typed. QPlainTextEdit::toPlainText() would turn no-break spaces
// into spaces and line separators into line breaks, changing the inner text;
// the raw text keeps them and only separates the blocks with U+2029.
QString typed_text(const QPlainTextEdit* text_box) {
    return text_box->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

QWidget* padded_frame(QWidget* parent, const ThemeColours& theme) {
    auto* frame = new QWidget(parent);
    set_background(frame, theme.bg_color);
    return frame;
}

QPushButton* dialog_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // A dialog's default button would answer Return; this dialog binds no keys.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

QString trim_note_text(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_note_whitespace(text.at(begin).unicode())) ++begin;
    while (end > begin && is_note_whitespace(text.at(end - 1).unicode())) --end;
    return text.mid(begin, end - begin);
}

NoteDialog::NoteDialog(QWidget* parent, const QString& title, const QString& initial_text,
                       const ThemeColours& theme)
    : QDialog(parent) {
    setWindowTitle(title);
    resize(kDialogSize);
    setMinimumSize(kDialogSize);
    set_background(this, theme.bg_color);
    setStyleSheet(themed_style_sheet(theme));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    QWidget* text_frame = padded_frame(this, theme);
    auto* text_layout = new QGridLayout(text_frame);
    text_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    text_box_ = new QPlainTextEdit(initial_text, text_frame);
    text_box_->setObjectName("note_text");
    // The box has no scroll bars: a word wider than the box (a path, a URL)
    // is split so that all of it can be seen; other words wrap whole.
    text_box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    new LongParagraphGuard(text_box_);
    text_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_layout->addWidget(text_box_, 0, 0);
    grid->addWidget(text_frame, 0, 0);

    QWidget* button_frame = padded_frame(this, theme);
    auto* button_layout = new QGridLayout(button_frame);
    button_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    button_layout->setColumnStretch(1, 1);
    cancel_button_ = dialog_button("Cancel", button_frame);
    save_button_ = dialog_button("Save", button_frame);
    button_layout->addWidget(cancel_button_, 0, 0, Qt::AlignLeft);
    button_layout->addWidget(save_button_, 0, 1, Qt::AlignRight);
    button_layout->setContentsMargins(kPadding, kPadding, kPadding + kButtonRightPadding, kPadding);
    grid->addWidget(button_frame, 1, 0);

    connect(save_button_, &QPushButton::clicked, this, guarded("on_save", [this] { on_save(); }));
    connect(cancel_button_, &QPushButton::clicked, this,
            guarded("on_cancel", [this] { on_cancel(); }));

    // What the user types at once goes into the note.
    text_box_->setAccessibleName("Note");
    text_box_->setFocus();
}

QString NoteDialog::typed_text() const {
    return pathwick::typed_text(text_box_);
}

void NoteDialog::on_save() {
    result_ = trim_note_text(typed_text());
    accept();
}

void NoteDialog::on_cancel() {
    result_.reset();
    reject();
}

void NoteDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog closes on Escape; this dialog binds no keys.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace pathwick
