#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "db/note_rows.h"

namespace pathwick {

class DragDropTreeview;
class NoteStore;

// A change this program has just stored, as the tree must show it.
struct TreeChange {
    std::vector<SqlValue> paths;  // whose rows may have changed
    std::optional<std::int64_t> added_group;
    std::optional<std::int64_t> deleted_group;
    std::optional<CurrentNote> saved_current_note;  // added or edited
    std::optional<std::int64_t> deleted_current_note;

    static TreeChange of_paths(std::vector<SqlValue> paths) {
        TreeChange change;
        change.paths = std::move(paths);
        return change;
    }
    static TreeChange group_added(std::int64_t id) {
        TreeChange change;
        change.added_group = id;
        return change;
    }
    // The group's rows go back where a full read puts them.
    static TreeChange group_deleted(std::int64_t id, std::vector<SqlValue> its_paths) {
        TreeChange change = of_paths(std::move(its_paths));
        change.deleted_group = id;
        return change;
    }
    static TreeChange current_note_saved(CurrentNote note) {
        TreeChange change;
        change.saved_current_note = std::move(note);
        return change;
    }
};

// Shows `change` as a full read would (every section open, nothing
// selected), touching only the rows it changed: its rows are read by the
// tree's own statements narrowed to them. When the tree no longer holds what
// a full read would show (another program wrote, a drag reordered rows, a
// membership without a path came or went) it gives false, and the caller
// reads the tree whole. Raises DbError when a read fails; the
// tree then stays as it was.
bool show_change(DragDropTreeview& tree, NoteStore& store, const TreeChange& change);

// Shows `change` with what other programs added meanwhile, as
// NoteStore::tree_update read them (`rows`), touching only those rows; false
// when the rows alone cannot show it (a drag reordered rows, a membership
// without a path came or went), and the caller reads the tree whole.
bool show_update(DragDropTreeview& tree, const TreeChange& change, const ChangedRows& rows);

}  // namespace pathwick
