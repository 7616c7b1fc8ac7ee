#pragma once

#include <cstdint>

class QTreeWidget;

namespace pathwick {

class NoteStore;

// Empties `tree` and fills it again from the database: "Ungrouped", one
// section per group, "Current Notes"; one request to the database. Returns
// the data version (NoteStore::data_version) of the rows it shows. Raises
// DbError when the request fails, and the tree then stays as it was.
std::uint32_t populate_tree(QTreeWidget& tree, NoteStore& store);

}  // namespace pathwick
