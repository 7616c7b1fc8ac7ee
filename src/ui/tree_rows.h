#pragma once

#include <QModelIndex>
#include <QString>
#include <cstdint>
#include <optional>

#include "db/stored_value.h"

class QTreeView;

// The tree's rows, as the actions read them back: section rows at the top
// level carry only their text; file rows and current-note rows below them
// carry two values, (path, note) or ("Current Note {id}", note). The fixed
// sections are told apart by what the model keeps with them, never by their
// text or position: a group may bear either name, and a drag moves sections.
namespace pathwick {

inline constexpr int kTreeColumn = 0;
inline constexpr int kFilepathColumn = 1;
inline constexpr int kNotesColumn = 2;
// When each note was last changed; hidden until the user shows it.
inline constexpr int kChangedColumn = 3;
inline constexpr int kTreeColumns = 4;

inline const QString kUngroupedSection = QStringLiteral("Ungrouped");
inline const QString kCurrentNotesSection = QStringLiteral("Current Notes");

// What is at a stored path; a path where nothing is shows as a folder does,
// with a mark of its own.
enum class PathKind { file, directory, missing };
enum class SectionKind { ungrouped, group, current_notes };

// The tree's own row for an index of what the view shows (the same index
// unless a find narrows the view). Every function below takes either.
QModelIndex source_row(const QModelIndex& row);

// What a top-level row is; nothing for the rows below the sections.
std::optional<SectionKind> section_kind(const QModelIndex& row);

// A file row's path exactly as stored; raises for any other row, which has
// none. Every write about the row uses it, never the shown text.
SqlValue stored_path(const QModelIndex& row);
// A group section's stored name and id; raise for any other row.
SqlValue stored_group_name(const QModelIndex& section);
std::int64_t stored_group_id(const QModelIndex& section);

// For path text (path_text.h): "file" for an existing regular file, "missing" where nothing exists,
// "directory" for anything else. Asks
// the file system, which may take long: never on the GUI thread (see
// PathKindLookup).
PathKind path_kind(const QString& path);

struct RowValues {
    // A file row's stored path as path text (its bytes kept: readable_path
    // shows it), or the current note's label.
    QString first;
    QString note;  // as the row shows it
};
// Raises when the row is a section row, which carries no values.
RowValues row_values(const QModelIndex& row);

// The number of a current-note row; raises for any other row.
std::int64_t current_note_number(const QModelIndex& row);

// The first selected row in the tree's order (not in the order the rows were
// selected), or an invalid index.
QModelIndex first_selected_row(const QTreeView* tree);

// A row below the "Current Notes" section, wherever that section now is.
bool is_current_note_row(const QModelIndex& row);

}  // namespace pathwick
