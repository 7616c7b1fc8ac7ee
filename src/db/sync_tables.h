#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/note_rows.h"

namespace pathwick {

class Cursor;
class DbWorker;
class PreparedStatement;

// What the sync layer keeps of each note, group, membership and Current note
// as it was last written to or read from the shared folder: the clock of the
// change that holds (`clock`), the clock of the one it replaced (`base`), and
// the machine that made it. A deleted one stays as a tombstone, so that an
// older change arriving late cannot bring it back.
struct SyncNoteState {
    std::string path;  // as stored here
    std::string note_text;
    bool deleted = false;
    std::uint64_t clock = 0;
    std::uint64_t base = 0;
    std::string machine;
};

struct SyncGroupState {
    std::string uid;
    std::int64_t group_id = 0;  // groups.id here; 0 for a tombstone never stored here
    std::string name;
    bool deleted = false;
    std::uint64_t clock = 0;
};

struct SyncMemberState {
    std::string path;
    std::string group_uid;  // empty: ungrouped
    std::uint64_t clock = 0;
};

struct SyncCurrentState {
    std::string uid;
    std::int64_t note_id = 0;  // Current_notes.id here; 0 when not stored here
    std::string note_text;
    bool deleted = false;
    std::uint64_t clock = 0;
    std::uint64_t base = 0;
    std::string machine;
};

// How far another machine's files have been applied: the last record's
// number, and where in its log that record starts and ends (a hint: the log
// may have been compacted since).
struct SyncPeerPosition {
    std::string machine;
    std::int64_t sequence = 0;
    std::int64_t log_offset = 0;
    std::int64_t record_start = 0;
};

// The tables of one sync pass, valid inside the one worker task (one write
// transaction) that `SyncStore::run` hands them to: what a pass reads,
// applies and records as applied commits together or not at all.
class SyncTables {
  public:
    explicit SyncTables(Cursor& cursor);
    ~SyncTables();
    SyncTables(const SyncTables&) = delete;
    SyncTables& operator=(const SyncTables&) = delete;

    std::optional<std::string> value(const std::string& key);
    void set_value(const std::string& key, const std::string& value);

    std::vector<SyncNoteState> notes();
    void put_note(const SyncNoteState& state);
    std::vector<SyncGroupState> groups();
    void put_group(const SyncGroupState& state);
    std::vector<SyncMemberState> members();
    void put_member(const SyncMemberState& state);
    std::vector<SyncCurrentState> current_notes();
    void put_current(const SyncCurrentState& state);
    std::optional<SyncPeerPosition> peer(const std::string& machine);
    void put_peer(const SyncPeerPosition& position);

    // Records that could not be applied yet, as their lines, in the order
    // they came.
    struct Held {
        std::string machine;
        std::int64_t sequence = 0;
        std::string record;
    };
    std::vector<Held> held();
    void hold(const Held& record);
    void release(const std::string& machine, std::int64_t sequence);

    // The program's own four tables, as an export reads them.
    StoredTables stored();
    // A number that moves whenever any connection, this one included, has
    // changed the database: the same number means nothing to scan.
    std::string change_mark();

    // Changes to the program's own tables, as its actions make them.
    void write_note(const std::string& path, const std::string& note_text);
    void remove_note(const std::string& path);  // with its memberships
    void set_membership(const std::string& path, std::optional<std::int64_t> group_id);
    std::int64_t insert_group(const std::string& name);
    // A group of that name, if one is stored.
    std::optional<std::int64_t> group_named(const std::string& name);
    void remove_group(std::int64_t group_id);  // with its memberships
    std::int64_t insert_current(const std::string& note_text);
    void update_current(std::int64_t note_id, const std::string& note_text);
    void remove_current(std::int64_t note_id);

  private:
    // A statement run for each of many rows, prepared once per pass; true
    // when it gave a row.
    bool run(const char* sql, const std::vector<SqlValue>& params);

    Cursor& cursor_;
    std::map<const char*, std::unique_ptr<PreparedStatement>> statements_;
};

class SyncStore {
  public:
    explicit SyncStore(DbWorker& worker) : worker_(worker) {}
    // Runs `pass` on the worker in one transaction that holds the write lock
    // from the start; what it throws rolls everything back and is raised
    // here as DbError.
    void run(const std::function<void(SyncTables&)>& pass);
    // The same, queued without waiting: `on_done` or `on_error` (with the
    // message) is called on the worker's thread after the commit or rollback.
    void run_later(std::function<void(SyncTables&)> pass, std::function<void()> on_done,
                   std::function<void(const std::string&)> on_error);

  private:
    DbWorker& worker_;
};

}  // namespace pathwick
