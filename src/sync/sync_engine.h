#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sync/hlc.h"
#include "sync/path_roots.h"

namespace pathwick {
class SyncStore;
class SyncTables;
}  // namespace pathwick

namespace pathwick::sync {

struct SyncConfig {
    // The folder that a sync tool (Syncthing) keeps the same on every machine.
    std::string folder;
    PathRoots roots;
    // What the other machines call this one (in a conflict's note).
    std::string machine_name;
    // How many records this machine's log may hold before it is compacted
    // into its snapshot.
    std::int64_t compact_after = 20000;
    std::function<std::uint64_t()> wall_ms = wall_clock_ms;
};

// What one pass did.
struct SyncReport {
    int recorded = 0;   // this machine's changes written to its log
    int applied = 0;    // other machines' records taken in
    int conflicts = 0;  // texts kept as Current notes
    bool tables_changed = false;
    // What the pass changed in the program's tables, for the window: paths
    // whose note or membership changed, groups added or removed (with the
    // paths they held), Current notes stored or removed (their ids).
    std::vector<std::string> changed_paths;
    std::vector<std::int64_t> added_groups;
    std::vector<std::int64_t> removed_groups;
    std::vector<std::pair<std::int64_t, std::string>> saved_current_notes;
    std::vector<std::int64_t> removed_current_notes;
    // Lines for the user: files skipped, records waiting.
    std::vector<std::string> notices;
};

// Keeps this machine's notes in step with the other machines' through the
// shared folder. Each machine writes only its own files there: its log
// ("ID.pwlog", one record a line, appended) and its snapshot ("ID.pwsnap",
// the latest record of each thing it changed, replaced whole). A pass, one
// transaction on the database's worker, first writes this machine's changes
// since the last pass to its log, then applies what the other machines'
// files hold beyond what was applied before, keeping each machine's position
// in the same transaction.
class SyncEngine {
  public:
    SyncEngine(SyncStore& store, SyncConfig config);

    // One pass, waiting for it. Raises DbError when the database or the
    // folder failed; nothing of the pass is then kept.
    SyncReport pass();
    // The same, queued on the worker; one of the two is called on the
    // worker's thread.
    void pass_later(std::function<void(SyncReport)> on_done,
                    std::function<void(const std::string&)> on_error);

    // This machine's id, once a pass has run.
    std::string machine_id() const;

    // The file names a machine writes.
    static std::string log_name(const std::string& machine);
    static std::string snapshot_name(const std::string& machine);

  private:
    struct Own;
    void run(pathwick::SyncTables& tables, SyncReport& report);

    SyncStore& store_;
    SyncConfig config_;
    // Kept between passes, touched only on the worker's thread.
    std::string machine_id_;
    bool log_opened_ = false;
    std::int64_t next_sequence_ = 1;
    std::int64_t log_records_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace pathwick::sync
