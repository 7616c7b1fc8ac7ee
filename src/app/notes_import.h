#pragma once

#include <stdexcept>
#include <string>

#include "db/note_rows.h"

// `pathwick --import FILE`: an export (notes_export.h) merged into the
// database in one transaction; see NoteStore::merge_tables for what is added,
// skipped and kept.
namespace pathwick {

// A file that is no export this program reads; the message says what and
// where ("notes[3].file_path: ...").
class ImportError : public std::runtime_error {
  public:
    explicit ImportError(const std::string& message) : std::runtime_error(message) {}
};

// The rows of an export's text. Throws ImportError.
StoredTables read_export(const std::string& text);

// Reads `source` ("-": standard input), merges it into the database in
// `data_folder` (made when missing) and prints a line for each conflicting
// path, then the counts. Returns the exit status; a bad file or a failed
// merge is one line on standard error and changes nothing.
int import_notes(const std::string& data_folder, const std::string& source);

}  // namespace pathwick
