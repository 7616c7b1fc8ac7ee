/*
 * Checks the text present at construction, then each edit through contentsChange, and switches the
 * box over once, for good, when look_at() meets an overlong paragraph. The destructor undoes only
 * the application-wide blink setting, from the value engage() saved.
 */
#include "ui/long_paragraph_guard.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>

namespace pathwick {

LongParagraphGuard::LongParagraphGuard(QPlainTextEdit* box) : QObject(box), box_(box) {
    QTextDocument* document = box->document();
    look_at(0, document->characterCount());
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { look_at(position, added); });
}

LongParagraphGuard::~LongParagraphGuard() {
    // The blink is the application's setting: give it back.
    if (engaged_) QGuiApplication::styleHints()->setCursorFlashTime(saved_flash_time_);
}

void LongParagraphGuard::look_at(int position, int added) {
    if (engaged_) return;
    // Only the paragraphs the change touched.
    QTextDocument* document = box_->document();
    // Past the end of the text findBlock() gives an invalid block; the loop then goes on until the
    // blocks run out.
    const QTextBlock last = document->findBlock(position + added);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        if (block.length() > kLongParagraph) {
            engage();
            return;
        }
        if (block == last) return;
    }
}

void LongParagraphGuard::engage() {
    engaged_ = true;
    box_->setWordWrapMode(QTextOption::WrapAnywhere);
    // Read before the 0 is set, or the destructor would restore 0.
    saved_flash_time_ = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace pathwick
