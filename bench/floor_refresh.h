#pragma once

#include <sqlite3.h>

class QTreeWidget;

namespace pathwick::bench {

// The least a tree refresh can cost: populate_tree's SELECTs, in its order,
// straight through the SQLite C API on the calling thread, and the same rows
// (and the same file test per row) in a plain QTreeWidget. Returns how many of
// the paths were regular files, so that the file tests cannot be dropped.
int floor_refresh(sqlite3* db, QTreeWidget& tree);

}  // namespace pathwick::bench
