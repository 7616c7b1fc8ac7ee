/*
 * Answers a row's kind from memory, or queues the row under its path until take_answer brings the
 * kind and hands the queue back.
 */
#include "ui/row_kinds.h"

#include <utility>

namespace pathwick {

void RowKinds::set_wanted(std::function<void(const QString&)> on_wanted) {
    on_wanted_ = std::move(on_wanted);
}

std::optional<PathKind> RowKinds::kind_for(const QString& path, const QModelIndex& row) {
    if (const auto known = known_.constFind(path); known != known_.cend()) return *known;
    // Creates an empty list for a path not yet waiting, so a size of 1 after the append marks the
    // first row.
    QList<QPersistentModelIndex>& waiting = waiting_[path];
    waiting.append(QPersistentModelIndex(row));
    // The first row of a path asks; the others wait for the same answer.
    if (waiting.size() == 1 && on_wanted_) on_wanted_(path);
    return std::nullopt;
}

QList<QPersistentModelIndex> RowKinds::take_answer(const QString& path, PathKind kind) {
    known_.insert(path, kind);
    // Taking the entry out lets a path forgotten later be asked for again.
    return waiting_.take(path);
}

void RowKinds::set_found(const QString& path, const QString& place) {
    found_at_.insert(path, place);
}

std::optional<QString> RowKinds::found_at(const QString& path) const {
    const auto found = found_at_.constFind(path);
    if (found == found_at_.cend()) return std::nullopt;
    return *found;
}

void RowKinds::forget(const QString& path) {
    // Rows still waiting stay queued, so an answer on its way reaches them.
    known_.remove(path);
    found_at_.remove(path);
}

void RowKinds::clear() {
    waiting_ = {};
    known_ = {};
    found_at_ = {};
}

}  // namespace pathwick
