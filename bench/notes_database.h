#pragma once

#include <sqlite3.h>

namespace pathwick::bench {

// The shape of a generated database: `notes` file-path notes spread over
// `groups` groups, about a tenth of them in no group, plus a few current notes.
struct DatabaseShape {
    int notes;
    int groups;
};

// Paths start here; the directory must not exist, so that every file test
// fails the way it does for notes about files that have since gone.
inline constexpr const char* kAbsentHome = "/home/pathwick-bench-absent";

// Fills the program's (empty) tables in one transaction. The contents depend
// only on `shape`, so two databases of one shape hold the same rows.
void fill_database(sqlite3* db, DatabaseShape shape);

// Every tree row a refresh makes from such a database: the section rows and
// the rows below them.
int expected_tree_rows(DatabaseShape shape);

}  // namespace pathwick::bench
