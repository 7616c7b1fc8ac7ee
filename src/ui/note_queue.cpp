#include "ui/note_queue.h"

namespace pathwick {

void NoteQueue::add(const QStringList& paths) {
    if (paths.isEmpty()) return;
    waiting_ += paths;
    // Paths added after a skip belong to the next run: the open editor keeps
    // the place it showed.
    if (!run_ended_) emit changed();
}

std::optional<QString> NoteQueue::take_next() {
    if (run_ended_) {
        run_ended_ = false;
        taken_ = 0;
        skipped_ = 0;
    }
    if (waiting_.isEmpty()) {
        taken_ = 0;
        skipped_ = 0;
        emit changed();
        return std::nullopt;
    }
    ++taken_;
    QString next = waiting_.takeFirst();
    emit changed();
    return next;
}

void NoteQueue::skip_rest() {
    if (run_ended_ || waiting_.isEmpty()) return;
    skipped_ = static_cast<int>(waiting_.size());
    waiting_.clear();
    run_ended_ = true;
    emit changed();
}

QString NoteQueue::place_text() const {
    if (taken_ == 0 || count() <= 1) return QString();
    QString text = QString("%1 of %2").arg(taken_).arg(count());
    if (skipped_ > 0) text += ", the rest skipped";
    return text;
}

}  // namespace pathwick
