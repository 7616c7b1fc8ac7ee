#pragma once

#include <string>

#include "app/export_reader.h"

// `pathwick --import FILE`: an export (notes_export.h) merged into the
// database in one transaction; see NoteStore::merge_tables for what is added,
// skipped and kept.
namespace pathwick {

// Reads `source` ("-": standard input), merges it into the database in
// `data_folder` (made when missing) and prints a line for each conflicting
// path, then the counts. Returns the exit status; a bad file or a failed
// merge is one line on standard error and changes nothing.
int import_notes(const std::string& data_folder, const std::string& source);

}  // namespace pathwick
