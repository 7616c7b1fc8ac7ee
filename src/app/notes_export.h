#pragma once

#include <ostream>
#include <string>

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

void write_export(const StoredTables& tables, std::ostream& out);

// Reads the database in `data_folder` (none there: an export with no rows)
// and writes the export to `target`, or standard output for "-". Returns
// the exit status; a failure is one line on standard error.
int export_notes(const std::string& data_folder, const std::string& target);

}  // namespace pathwick
