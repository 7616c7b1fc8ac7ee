#pragma once

#include <string>
#include <vector>

#include "db/note_rows.h"

// `pathwick --import FILE` while a copy runs: the command reads and checks
// the file (standard input only it can read), the running copy merges it on
// its own connection and shows the rows, and the command prints the report.
namespace pathwick {

// What `--import` prints of a merge: a line for each conflicting path, then the counts.
std::vector<std::string> merge_report_lines(const MergeReport& report);

// The line that refuses an import of `source` ("-": standard input) for `why`.
std::string import_refusal(const std::string& source, const std::string& why);

// The export's text from `source`, checked to be one that the merge reads;
// `problem` (the refusal line) instead when it cannot be read or is none.
struct CheckedImport {
    std::string text;
    std::string problem;
};
CheckedImport read_checked_import(const std::string& source);

// The checked text merged into the database in `data_folder` by this
// process, the report printed; for a copy that ended after the text was
// read. Returns the exit status.
int merge_here(const std::string& data_folder, const std::string& source, const std::string& text);

}  // namespace pathwick
