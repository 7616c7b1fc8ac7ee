#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "db/stored_value.h"

class QTreeWidget;
class QTreeWidgetItem;

// The tree's row model, as the actions read it back: section rows at the top
// level carry only their text; file rows and current-note rows below them
// carry two values, (path, note) or ("Current Note {id}", note). The two fixed
// sections are told apart by a role set when they are made, never by their
// text or position: a group may bear either name, and a drag moves sections.
namespace pathwick {

inline constexpr int kTreeColumn = 0;
inline constexpr int kFilepathColumn = 1;
inline constexpr int kNotesColumn = 2;

inline const QString kUngroupedSection = QStringLiteral("Ungrouped");
inline const QString kCurrentNotesSection = QStringLiteral("Current Notes");

enum class PathKind { file, directory };
enum class SectionKind { ungrouped, group, current_notes };

// A section row not yet placed in the tree (a group's also keeps the group's
// name as stored, see keep_stored_value), and placing such rows, open, at the
// end of the top level.
QTreeWidgetItem* make_section_row(const QString& text, SectionKind kind);
void add_section_rows(QTreeWidget* tree, const QList<QTreeWidgetItem*>& sections);
// What a top-level row is; nothing for the rows below the sections.
std::optional<SectionKind> section_kind(QTreeWidgetItem* row);
// Rows not yet placed in the tree, so that a section's rows go in at once.
QTreeWidgetItem* make_file_row(const QString& path, const QString& note, PathKind kind);
QTreeWidgetItem* make_current_note_row(std::int64_t note_id, const QString& note);

// Keeps the value a row shows exactly as stored: a file row's path, a group
// section's name. Every write about the row uses it.
void keep_stored_value(QTreeWidgetItem* row, const SqlValue& value);
// A file row's stored path; raises for any other row, which has none.
SqlValue stored_path(QTreeWidgetItem* row);
// A group section's stored name; raises for any other row.
SqlValue stored_group_name(QTreeWidgetItem* section);
// A group section's id, kept when the section is made; raises for any other row.
void keep_group_id(QTreeWidgetItem* section, std::int64_t id);
std::int64_t stored_group_id(QTreeWidgetItem* section);

// "file" for an existing regular file, "directory" for anything else. Asks
// the file system, which may take long: never on the GUI thread (see
// PathKindLookup).
PathKind path_kind(const QString& path);
// Gives a file row the colour of `kind`; a row made without one shows as a
// path that is not there (a directory's colour) until then.
void set_path_kind(QTreeWidgetItem* row, PathKind kind);

struct RowValues {
    QString first;  // the path, or the current note's label
    QString note;
};
// Raises when the row is a section row, which carries no values.
RowValues row_values(QTreeWidgetItem* row);

// The number in a current-note label: its last word, in decimal.
std::int64_t current_note_number(QTreeWidgetItem* row);

// The first selected row, or nullptr.
QTreeWidgetItem* first_selected_row(QTreeWidget* tree);

// A row below the "Current Notes" section, wherever that section now is.
bool is_current_note_row(QTreeWidgetItem* row);

}  // namespace pathwick
