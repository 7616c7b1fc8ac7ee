#pragma once

class QTreeWidget;

namespace pathwick {

class NoteStore;

// Empties `tree` and fills it again from the database: "Ungrouped", one
// section per group, "Current Notes"; G + 3 requests for G groups. Raises
// DbError when a request fails, and the tree then stays as it was.
void populate_tree(QTreeWidget& tree, NoteStore& store);

}  // namespace pathwick
