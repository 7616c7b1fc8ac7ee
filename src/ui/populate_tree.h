#pragma once

#include <cstdint>

namespace pathwick {

class DragDropTreeview;
class NoteStore;

// Fills the tree again from the database: "Ungrouped", one section per
// group, "Current Notes", every section open, nothing selected; one request
// to the database. Returns the data version (NoteStore::data_version) of the
// rows it shows. Raises DbError when the request fails, and the tree then
// stays as it was.
std::uint64_t populate_tree(DragDropTreeview& tree, NoteStore& store);

}  // namespace pathwick
