#pragma once

#include <string>
#include <vector>

#include "app/notes_files/export_reader.h"
#include "db/note_rows.h"

// `pathwick --import FILE`: an export (notes_export.h) merged into the
// database in one transaction; see NoteStore::merge_tables for what is added,
// skipped and kept.
namespace pathwick {

// Reads `source` ("-": standard input), merges it into the database in
// `data_folder` (made when missing) and prints a line for each conflicting
// path, then the counts. Returns the exit status; a bad file or a failed
// merge is one line on standard error and changes nothing.
int import_notes(const std::string& data_folder, const std::string& source);

// The same for an export's text already read from `source`: what a command
// merges itself when the running copy it read the file for has ended.
int import_text(const std::string& data_folder, const std::string& source, const std::string& text);

// What `--import` prints of a merge: a line for each conflicting path, then the counts.
std::vector<std::string> merge_report_lines(const MergeReport& report);

// The line that refuses an import of `source` ("-": standard input) for `why`.
std::string import_refusal(const std::string& source, const std::string& why);

}  // namespace pathwick
