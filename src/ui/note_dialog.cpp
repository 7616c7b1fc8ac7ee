#include "ui/note_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextDocument>

#include "base/event_guard.h"
#include "ui/long_paragraph_guard.h"
#include "ui/note_queue.h"
#include "ui/path_elision.h"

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

QPushButton* dialog_button(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // A dialog's default button would answer Return typed in the text box;
    // Return presses only the button that has the focus (see eventFilter).
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

bool is_plain_return(const QKeyEvent* key) {
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

// The path the note is for, one line: shortened to the width it has, the
// whole path in its tooltip and for screen readers, its text selectable.
class PathLine : public QLabel {
  public:
    PathLine(const QString& path, QWidget* parent) : QLabel(parent), path_(path) {
        setObjectName("note_path");
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The dialog's width decides how much of the path shows, never the
        // other way round.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(path);
        setAccessibleName(path);
        setText(path);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QString shown = elide_path(path_, fontMetrics(), contentsRect().width());
        if (shown != text()) setText(shown);
    }

  private:
    QString path_;
};

}  // namespace

QString trim_note_text(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_note_whitespace(text.at(begin).unicode())) ++begin;
    while (end > begin && is_note_whitespace(text.at(end - 1).unicode())) --end;
    return text.mid(begin, end - begin);
}

NoteDialog::NoteDialog(QWidget* parent, const NoteEditing& editing, const ThemeColours& theme)
    : QDialog(parent), queue_(editing.queue) {
    setWindowTitle(editing.title);
    resize(kDialogSize);
    setMinimumSize(kDialogSize);
    set_background(this, theme.bg_color);
    setStyleSheet(themed_style_sheet(theme));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    grid->addWidget(build_header(editing, theme), 0, 0);

    QWidget* text_frame = padded_frame(this, theme);
    auto* text_layout = new QGridLayout(text_frame);
    text_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    text_box_ = new QPlainTextEdit(editing.initial_text, text_frame);
    text_box_->setObjectName("note_text");
    // The box has no scroll bars: a word wider than the box (a path, a URL)
    // is split so that all of it can be seen; other words wrap whole.
    text_box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    new LongParagraphGuard(text_box_);
    text_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the box for the buttons; Ctrl+Tab types a tab (eventFilter).
    text_box_->setTabChangesFocus(true);
    text_box_->installEventFilter(this);
    text_layout->addWidget(text_box_, 0, 0);
    grid->addWidget(text_frame, 1, 0);

    grid->addWidget(build_buttons(theme), 2, 0);

    // After the text, the button that keeps what was typed comes first.
    setTabOrder(text_box_, save_button_);
    setTabOrder(save_button_, cancel_button_);
    setTabOrder(cancel_button_, skip_button_);

    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* save_keys = new QShortcut(keys, this);
        connect(save_keys, &QShortcut::activated, this, guarded("on_save", [this] { on_save(); }));
    }

    if (queue_) {
        connect(queue_, &NoteQueue::changed, this, guarded("note queue", [this] { show_place(); }));
    }
    show_place();

    // What the user types at once goes into the note.
    text_box_->setAccessibleName("Note");
    if (!editing.path.isEmpty()) text_box_->setAccessibleDescription(editing.path);
    text_box_->setFocus();
}

QWidget* NoteDialog::build_header(const NoteEditing& editing, const ThemeColours& theme) {
    header_ = padded_frame(this, theme);
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(kPadding, kPadding, kPadding, 0);
    line->setSpacing(kPadding);
    if (!editing.path.isEmpty()) {
        path_line_ = new PathLine(editing.path, header_);
        line->addWidget(path_line_, 1);
    } else {
        line->addStretch(1);
    }
    place_line_ = new QLabel(header_);
    place_line_->setObjectName("note_place");
    place_line_->setTextFormat(Qt::PlainText);
    line->addWidget(place_line_, 0, Qt::AlignRight);
    return header_;
}

QWidget* NoteDialog::build_buttons(const ThemeColours& theme) {
    QWidget* button_frame = padded_frame(this, theme);
    auto* button_layout = new QGridLayout(button_frame);
    button_layout->setColumnStretch(1, 1);
    button_layout->setHorizontalSpacing(kPadding);
    cancel_button_ = dialog_button("Cancel", "cancel", button_frame);
    skip_button_ = dialog_button("Skip the rest", "skip_rest", button_frame);
    save_button_ = dialog_button("Save", "save", button_frame);
    button_layout->addWidget(cancel_button_, 0, 0, Qt::AlignLeft);
    button_layout->addWidget(skip_button_, 0, 1, Qt::AlignLeft);
    button_layout->addWidget(save_button_, 0, 2, Qt::AlignRight);
    button_layout->setContentsMargins(kPadding, kPadding, kPadding + kButtonRightPadding, kPadding);
    for (QPushButton* button : {cancel_button_, skip_button_, save_button_}) {
        button->installEventFilter(this);
    }

    connect(save_button_, &QPushButton::clicked, this, guarded("on_save", [this] { on_save(); }));
    connect(cancel_button_, &QPushButton::clicked, this,
            guarded("on_cancel", [this] { on_cancel(); }));
    connect(skip_button_, &QPushButton::clicked, this, guarded("skip the rest", [this] {
                if (queue_) queue_->skip_rest();
            }));
    return button_frame;
}

// Where this path stands among those opening in turn, and "Skip the rest"
// while some wait after it.
void NoteDialog::show_place() {
    const QString place = queue_ ? queue_->place_text() : QString();
    place_line_->setText(place);
    place_line_->setVisible(!place.isEmpty());
    header_->setVisible(path_line_ || !place.isEmpty());
    const bool more_wait = queue_ && queue_->waiting() > 0;
    if (!more_wait && skip_button_->hasFocus()) text_box_->setFocus();
    skip_button_->setVisible(more_wait);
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
    // QDialog closes on Escape; this dialog keeps what was typed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool NoteDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == text_box_) {
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            text_box_->insertPlainText(QStringLiteral("\t"));
            return true;
        }
        return false;
    }
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && is_plain_return(key)) {
        button->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pathwick
