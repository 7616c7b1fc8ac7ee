#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "db/note_rows.h"

// `pathwick --export FILE`: every note, group, membership and Current note
// in one JSON document, which the README describes. Two exports of the same
// rows are the same bytes: keys in a fixed order, tables in id order, one row
// a line. A value that JSON text cannot hold as it is stored keeps its bytes:
//   text that is UTF-8   "..."            NULL      null
//   a whole number       12               a real    2.5
//   other text bytes     {"text_hex": "ff2f"}
//   a BLOB               {"blob_hex": "0061"}
namespace pathwick {

inline constexpr const char* kExportFormat = "pathwick";
inline constexpr int kExportVersion = 1;

// The export's arrays in their order: each holds the rows of one table, its
// columns by these names.
struct ExportTable {
    const char* name;
    std::vector<StoredTables::Row> StoredTables::*rows;
    std::vector<const char*> columns;
    // Columns after those that a row may leave out (an export written before
    // they were kept): written only when not NULL, read as NULL when absent.
    std::vector<const char*> optional_columns = {};
};
inline const std::vector<ExportTable> kExportTables = {
    {"notes",
     &StoredTables::notes,
     {"id", "file_path", "note_text"},
     {"created", "changed", "first_seen"}},
    {"groups", &StoredTables::groups, {"id", "name"}},
    {"memberships", &StoredTables::memberships, {"id", "file_path", "group_id"}},
    {"current_notes", &StoredTables::current_notes, {"id", "note_text"}},
};

void write_export(const StoredTables& tables, std::ostream& out);

// Reads the database in `data_folder` (none there: an export with no rows)
// and writes the export to `target`, or standard output for "-". Returns
// the exit status; a failure is one line on standard error.
int export_notes(const std::string& data_folder, const std::string& target);

}  // namespace pathwick
