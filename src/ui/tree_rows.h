#pragma once

#include <QString>
#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;

// The tree's row model, as the actions read it back: section rows at the top
// level carry only their text; file rows and current-note rows below them
// carry two values, (path, note) or ("Current Note {id}", note).
namespace pathwick {

inline constexpr int kTreeColumn = 0;
inline constexpr int kFilepathColumn = 1;
inline constexpr int kNotesColumn = 2;

inline const QString kUngroupedSection = QStringLiteral("Ungrouped");
inline const QString kCurrentNotesSection = QStringLiteral("Current Notes");

enum class PathKind { file, directory };

QTreeWidgetItem* add_section_row(QTreeWidget* tree, const QString& text);
// Rows not yet placed in the tree, so that a section's rows go in at once.
QTreeWidgetItem* make_file_row(const QString& path, const QString& note, PathKind kind);
QTreeWidgetItem* make_current_note_row(std::int64_t note_id, const QString& note);

// "file" for an existing regular file, "directory" for anything else.
PathKind path_kind(const QString& path);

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

// True when the row sits under the last top-level row (the "Current Notes"
// section after every complete refresh).
bool is_under_last_section(QTreeWidgetItem* row);

}  // namespace pathwick
