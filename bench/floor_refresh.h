#pragma once

#include <sqlite3.h>

class QTreeWidget;

namespace pathwick::bench {

// The least a tree refresh can cost on the indexed schema: the fewest
// statements that give the tree's rows in its order, straight through the
// SQLite C API on the calling thread, into a plain QTreeWidget with the same
// file test per row. Returns how many of the paths were regular files, so
// that the file tests cannot be dropped.
int floor_refresh(sqlite3* db, QTreeWidget& tree);

// The same rows with one statement per group instead of one for all groups:
// measured beside the floor to show which of the two is the least.
int floor_refresh_per_group(sqlite3* db, QTreeWidget& tree);

}  // namespace pathwick::bench
