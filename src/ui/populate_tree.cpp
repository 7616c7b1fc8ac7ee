// Filling the whole tree from the database: at start-up and when the window
// shows after a hide, and after a change that its rows alone cannot show.
#include "ui/populate_tree.h"

#include <utility>

#include "db/note_store.h"
#include "ui/drag_drop_treeview.h"
#include "ui/note_tree_model.h"

namespace pathwick {

std::uint64_t populate_tree(DragDropTreeview& tree, NoteStore& store) {
    // Read before the tree is touched: a request that fails leaves the tree
    // as it was instead of half built.
    // The paths' times follow (NoteTreeModel::set_times_wanted).
    TreeContents contents = store.tree_rows();
    const std::uint64_t version = contents.data_version;
    tree.note_model()->reset(std::move(contents));
    return version;
}

}  // namespace pathwick
