#pragma once

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>
#include <optional>

#include "ui/tree_rows.h"

class QModelIndex;

// What the rows of one fill know of their paths on disk, by path text
// (path_text.h): the kinds PathKindLookup answered, the rows waiting for a
// path's answer, and where a missing path was found again. The tree's model
// asks it for a row's kind the first time the row's colour is wanted; a path
// is asked for once while its lookup is out, however many rows show it.
namespace pathwick {

class RowKinds {
  public:
    // Called with the path of a row that wants its kind, when no row of
    // the path waits for it already.
    void set_wanted(std::function<void(const QString&)> on_wanted);

    // The kind of `path` when known; otherwise `row` waits for it and
    // nothing is known yet.
    std::optional<PathKind> kind_for(const QString& path, const QModelIndex& row);
    // The answer for `path`, kept for the fill: the rows that waited for it
    // (those since removed are invalid).
    QList<QPersistentModelIndex> take_answer(const QString& path, PathKind kind);

    // Where the missing `path` was found again, kept for the fill.
    void set_found(const QString& path, const QString& place);
    std::optional<QString> found_at(const QString& path) const;

    // The path's rows were read again: its kind, and where it went, are
    // asked again (it may have only now come to exist).
    void forget(const QString& path);
    // A new fill, or none: nothing known, no row waiting, the memory given back.
    void clear();

  private:
    std::function<void(const QString&)> on_wanted_;
    QHash<QString, QList<QPersistentModelIndex>> waiting_;
    QHash<QString, PathKind> known_;
    QHash<QString, QString> found_at_;
};

}  // namespace pathwick
