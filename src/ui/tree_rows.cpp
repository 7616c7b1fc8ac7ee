/*
 * Leads from a row of the tree to the stored values behind it. A view may show the rows through a
 * proxy, so the lookups map the index with source_row and then ask the NoteTreeModel that model_of
 * finds. Where a path, group or note number is required and the model has none, they throw an
 * error naming the row; section_kind returns nothing instead, and row_values falls back on the
 * shown text.
 */
#include "ui/tree_rows.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>
#include <stdexcept>

#include "ui/note_tree_model.h"
#include "ui/path_text.h"
#include "ui/stored_text.h"

namespace pathwick {
namespace {

// Null for an invalid index or one of another model, which the callers test before they ask for a
// value.
const NoteTreeModel* model_of(const QModelIndex& row) {
    return qobject_cast<const NoteTreeModel*>(row.model());
}

[[noreturn]] void throw_nothing_stored(const QModelIndex& row, const char* what) {
    // A row inside a section is named by its path column, a section by its heading.
    const QString shown = row.parent().isValid()
                              ? row.siblingAtColumn(kFilepathColumn).data().toString()
                              : row.siblingAtColumn(kTreeColumn).data().toString();
    throw std::runtime_error("the row \"" + shown.toStdString() + "\" has no " + what);
}

// Returns a reference to the group the model gave, so the callers below copy out the field they
// need at once.
const Group& stored_group(const QModelIndex& shown) {
    const QModelIndex section = source_row(shown);
    const NoteTreeModel* model = model_of(section);
    const Group* group = model ? model->group(section) : nullptr;
    if (!group) throw_nothing_stored(section, "group");
    return *group;
}

}  // namespace

// An index that is not a proxy's comes back unchanged, so callers may pass either kind. One proxy
// is unwrapped, not a chain of them.
QModelIndex source_row(const QModelIndex& row) {
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(row.model())) {
        return proxy->mapToSource(row);
    }
    return row;
}

std::optional<SectionKind> section_kind(const QModelIndex& shown) {
    const QModelIndex row = source_row(shown);
    const NoteTreeModel* model = model_of(row);
    return model ? model->section_kind(row) : std::nullopt;
}

SqlValue stored_path(const QModelIndex& shown) {
    const QModelIndex row = source_row(shown);
    const NoteTreeModel* model = model_of(row);
    const std::optional<FileNoteView> note = model ? model->file_note(row) : std::nullopt;
    if (!note) throw_nothing_stored(row, "path");
    return note->file_path.value();
}

SqlValue stored_group_name(const QModelIndex& section) {
    return stored_group(section).name;
}

std::int64_t stored_group_id(const QModelIndex& section) {
    return as_int(stored_group(section).id);
}

PathKind path_kind(const QString& path) {
    const FileState state = file_state(path);
    // Whatever exists and is not a file counts as a directory.
    if (state.is_file) return PathKind::file;
    return state.exists ? PathKind::directory : PathKind::missing;
}

RowValues row_values(const QModelIndex& row) {
    if (!row.parent().isValid()) {
        throw std::runtime_error("the section row \"" +
                                 row.siblingAtColumn(kTreeColumn).data().toString().toStdString() +
                                 "\" has no path");
    }
    const QModelIndex source = source_row(row);
    const NoteTreeModel* model = model_of(source);
    // The stored path is preferred, since the column's text may show bytes that are not UTF-8 as
    // escapes and would then not name the file.
    const std::optional<FileNoteView> note = model ? model->file_note(source) : std::nullopt;
    return {note ? path_text_of(note->file_path)
                 : row.siblingAtColumn(kFilepathColumn).data().toString(),
            row.siblingAtColumn(kNotesColumn).data().toString()};
}

std::int64_t current_note_number(const QModelIndex& shown) {
    const QModelIndex row = source_row(shown);
    const NoteTreeModel* model = model_of(row);
    const CurrentNote* note = model ? model->current_note(row) : nullptr;
    if (!note) throw_nothing_stored(row, "note number");
    return note->id;
}

QModelIndex first_selected_row(const QTreeView* tree) {
    const QItemSelectionModel* selection = tree->selectionModel();
    if (!selection) return {};
    // Where a row stands in the tree: its section's place, then its own
    // (a section before its rows).
    const auto place = [](const QModelIndex& row) {
        // The section in place 2 gives (2, -1) and its first row (2, 0), both before section 3 at
        // (3, -1).
        const QModelIndex parent = row.parent();
        return parent.isValid() ? std::pair(parent.row(), row.row()) : std::pair(row.row(), -1);
    };
    // The selection lists its rows in no promised order, hence the search for the least place
    // instead of taking the first entry.
    const QModelIndexList rows = selection->selectedRows(kTreeColumn);
    const auto first = std::min_element(
        rows.cbegin(), rows.cend(),
        [&](const QModelIndex& a, const QModelIndex& b) { return place(a) < place(b); });
    // With nothing selected the result is an invalid index.
    return first == rows.cend() ? QModelIndex() : *first;
}

bool is_current_note_row(const QModelIndex& row) {
    // The parent test keeps the section's own heading from counting as a note. section_kind maps
    // the parent itself, so a proxy's index works here.
    return row.parent().isValid() && section_kind(row.parent()) == SectionKind::current_notes;
}

}  // namespace pathwick
