#pragma once

#include <string>

#include "app/notes_files/notes_import.h"

// `pathwick --import FILE` while a copy runs: the command reads and checks
// the file (standard input only it can read), the running copy merges it on
// its own connection and shows the rows, and the command prints the report.
namespace pathwick {

// The export's text from `source`, checked to be one that the merge reads;
// `problem` (the refusal line) instead when it cannot be read or is none.
struct CheckedImport {
    std::string text;
    std::string problem;
};
CheckedImport read_checked_import(const std::string& source);

}  // namespace pathwick
