#pragma once

class QTreeWidget;

namespace pathwick {
class DbWorker;
}

namespace pathwick::bench {

// The refresh as G + 3 requests (the groups, one per group, the ungrouped
// rows, the Current notes), each its own round trip to the worker, on the
// indexed schema and into the program's own rows: what one request for the
// whole tree is measured against.
void refresh_with_request_per_group(DbWorker& worker, QTreeWidget& tree);

}  // namespace pathwick::bench
