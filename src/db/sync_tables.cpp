/*
 * Reads and writes the records that synchronisation keeps in the sync_ tables, and applies plain
 * changes to the notes, groups, memberships and Current notes the program itself shows. The two
 * sides are separate: putting a state leaves the shown tables alone, and writing a note or group
 * leaves its sync state alone, so a pass that changes one has to change the other too. SyncStore
 * gives each pass a fresh SyncTables inside one write task of the database worker, either directly
 * or queued with callbacks.
 */
#include "db/sync_tables.h"

#include "db/engine/db_worker.h"

namespace pathwick {
namespace {

// The engine's integers are signed, so a clock of 2^63 or more is stored as a negative number:
// 2^64 - 1 is stored as -1, and clock_of turns it back into 2^64 - 1. Comparing clocks in SQL
// would order such values wrongly; compare them after reading.
std::int64_t clock_value(std::uint64_t clock) {
    return static_cast<std::int64_t>(clock);
}
std::uint64_t clock_of(const SqlValue& value) {
    return static_cast<std::uint64_t>(as_int(value));
}

constexpr char kNoteExists[] = "SELECT 1 FROM notes WHERE file_path = ? LIMIT 1";
// Takes the text first and the path second, as kInsertNote does, so write_note can hand the same
// parameters to whichever of the two it picks. Keep both orders alike.
constexpr char kUpdateNote[] = "UPDATE notes SET note_text = ? WHERE file_path = ?";
constexpr char kInsertNote[] = "INSERT INTO notes (note_text, file_path) VALUES (?, ?)";
// One row per path: a second put overwrites every other column with the values just given
// (`excluded`). Clocks are not compared, so an older state replaces a newer one if the caller puts
// it.
constexpr char kPutNote[] =
    "INSERT INTO sync_notes (path, note_text, deleted, clock, base, machine) VALUES (?, ?, ?, ?, "
    "?, ?) ON CONFLICT(path) DO UPDATE SET note_text = excluded.note_text, deleted = "
    "excluded.deleted, clock = excluded.clock, base = excluded.base, machine = excluded.machine";
// The path alone is the key, so a path has one group in the sync state; putting it with another
// group_uid moves it.
constexpr char kPutMember[] =
    "INSERT INTO sync_members (path, group_uid, clock) VALUES (?, ?, ?) ON CONFLICT(path) DO "
    "UPDATE SET group_uid = excluded.group_uid, clock = excluded.clock";
constexpr char kRemoveMemberships[] = "DELETE FROM file_groups WHERE file_path = ?";
constexpr char kInsertMembership[] = "INSERT INTO file_groups (file_path, group_id) VALUES (?, ?)";

}  // namespace

SyncTables::SyncTables(Cursor& cursor) : cursor_(cursor) {}
SyncTables::~SyncTables() = default;

// Runs one statement and tells whether it gave at least one row. The prepared statement stays in
// statements_, so putting 1,000 notes in one pass prepares kPutNote once.
bool SyncTables::run(const char* sql, const std::vector<SqlValue>& params) {
    auto& statement = statements_[sql];
    // If preparing throws, the entry stays empty and the next call with this text tries again.
    if (!statement) statement = cursor_.prepare_statement(sql);
    bool row = false;
    statement->for_each_row(params, [&row](const RowView&) { row = true; });
    return row;
}

// Nothing means the key was never set; a key stored with NULL gives empty text instead.
std::optional<std::string> SyncTables::value(const std::string& key) {
    auto row = cursor_.fetch_one("SELECT value FROM sync_self WHERE key = ?", {key});
    if (!row) return std::nullopt;
    return as_text(row->at(0));
}

void SyncTables::set_value(const std::string& key, const std::string& value) {
    cursor_.execute(
        "INSERT INTO sync_self (key, value) VALUES (?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {key, value});
}

// Deleted notes are included, marked by their flag, and the order is whatever the engine gives.
std::vector<SyncNoteState> SyncTables::notes() {
    std::vector<SyncNoteState> states;
    cursor_.for_each_row(
        "SELECT path, note_text, deleted, clock, base, machine FROM sync_notes",
        [&states](const RowView& row) {
            states.push_back({row.text(0), row.text(1), row.integer(2) != 0,
                              static_cast<std::uint64_t>(row.integer(3)),
                              static_cast<std::uint64_t>(row.integer(4)), row.text(5)});
        });
    return states;
}

void SyncTables::put_note(const SyncNoteState& s) {
    run(kPutNote, {s.path, s.note_text, std::int64_t{s.deleted}, clock_value(s.clock),
                   clock_value(s.base), s.machine});
}

// A value that is not an integer in the id, flag or clock column makes as_int raise DbError, which
// ends the whole read.
std::vector<SyncGroupState> SyncTables::groups() {
    std::vector<SyncGroupState> states;
    for (const SqlRow& row : cursor_.fetch_all(
             "SELECT uid, group_id, name, deleted, clock FROM sync_groups ORDER BY uid")) {
        states.push_back({as_text(row[0]), as_int(row[1]), as_text(row[2]), as_int(row[3]) != 0,
                          clock_of(row[4])});
    }
    return states;
}

void SyncTables::put_group(const SyncGroupState& s) {
    cursor_.execute(
        "INSERT INTO sync_groups (uid, group_id, name, deleted, clock) VALUES (?, ?, ?, ?, ?) ON "
        "CONFLICT(uid) DO UPDATE SET group_id = excluded.group_id, name = excluded.name, deleted "
        "= excluded.deleted, clock = excluded.clock",
        {s.uid, s.group_id, s.name, std::int64_t{s.deleted}, clock_value(s.clock)});
}

std::vector<SyncMemberState> SyncTables::members() {
    std::vector<SyncMemberState> states;
    cursor_.for_each_row("SELECT path, group_uid, clock FROM sync_members", [&states](const RowView&
                                                                                          row) {
        states.push_back({row.text(0), row.text(1), static_cast<std::uint64_t>(row.integer(2))});
    });
    return states;
}

void SyncTables::put_member(const SyncMemberState& s) {
    run(kPutMember, {s.path, s.group_uid, clock_value(s.clock)});
}

std::vector<SyncCurrentState> SyncTables::current_notes() {
    std::vector<SyncCurrentState> states;
    for (const SqlRow& row : cursor_.fetch_all(
             "SELECT uid, note_id, note_text, deleted, clock, base, machine FROM sync_current")) {
        states.push_back({as_text(row[0]), as_int(row[1]), as_text(row[2]), as_int(row[3]) != 0,
                          clock_of(row[4]), clock_of(row[5]), as_text(row[6])});
    }
    return states;
}

void SyncTables::put_current(const SyncCurrentState& s) {
    cursor_.execute(
        "INSERT INTO sync_current (uid, note_id, note_text, deleted, clock, base, machine) VALUES "
        "(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(uid) DO UPDATE SET note_id = excluded.note_id, "
        "note_text = excluded.note_text, deleted = excluded.deleted, clock = excluded.clock, base "
        "= excluded.base, machine = excluded.machine",
        {s.uid, s.note_id, s.note_text, std::int64_t{s.deleted}, clock_value(s.clock),
         clock_value(s.base), s.machine});
}

// Nothing for a machine without a row, which keeps it apart from one whose position is stored as
// zeros.
std::optional<SyncPeerPosition> SyncTables::peer(const std::string& machine) {
    auto row = cursor_.fetch_one(
        "SELECT sequence, log_offset, record_start FROM sync_peers WHERE machine = ?", {machine});
    if (!row) return std::nullopt;
    return SyncPeerPosition{machine, as_int(row->at(0)), as_int(row->at(1)), as_int(row->at(2))};
}

void SyncTables::put_peer(const SyncPeerPosition& p) {
    cursor_.execute(
        "INSERT INTO sync_peers (machine, sequence, log_offset, record_start) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(machine) DO UPDATE SET sequence = excluded.sequence, log_offset = "
        "excluded.log_offset, record_start = excluded.record_start",
        {p.machine, p.sequence, p.log_offset, p.record_start});
}

// Records come in rowid order, not sorted by machine or sequence.
std::vector<SyncTables::Held> SyncTables::held() {
    std::vector<Held> records;
    for (const SqlRow& row :
         cursor_.fetch_all("SELECT machine, sequence, record FROM sync_held ORDER BY rowid"))
        records.push_back({as_text(row[0]), as_int(row[1]), as_text(row[2])});
    return records;
}

// A replaced row is deleted and inserted anew, so it can get another rowid and a later place in
// what held() gives.
void SyncTables::hold(const Held& record) {
    cursor_.execute("INSERT OR REPLACE INTO sync_held (machine, sequence, record) VALUES (?, ?, ?)",
                    {record.machine, record.sequence, record.record});
}

void SyncTables::release(const std::string& machine, std::int64_t sequence) {
    cursor_.execute("DELETE FROM sync_held WHERE machine = ? AND sequence = ?",
                    {machine, sequence});
}

// Values stay as stored, so a path that is a BLOB or NULL is still one here, whereas the sync
// states turn theirs into text.
StoredTables SyncTables::stored() {
    StoredTables tables;
    tables.notes = cursor_.fetch_all("SELECT id, file_path, note_text FROM notes ORDER BY id");
    tables.groups = cursor_.fetch_all("SELECT id, name FROM groups ORDER BY id");
    tables.memberships =
        cursor_.fetch_all("SELECT id, file_path, group_id FROM file_groups ORDER BY id");
    tables.current_notes = cursor_.fetch_all("SELECT id, note_text FROM Current_notes ORDER BY id");
    return tables;
}

// Joins the connection's data version with the count of rows this connection has changed since it
// was opened: version 7 after 120 changed rows gives "7:120". Marks are only good for testing
// equality, and only on the same connection, because the count starts again with a new one.
std::string SyncTables::change_mark() {
    auto row = cursor_.fetch_one("SELECT total_changes()");
    return std::to_string(cursor_.connection().data_version()) + ":" + as_text(row->at(0));
}

// The inner run looks for the path and its answer picks the statement. When several rows hold the
// path, the update gives all of them the text.
void SyncTables::write_note(const std::string& path, const std::string& note_text) {
    run(run(kNoteExists, {path}) ? kUpdateNote : kInsertNote, {note_text, path});
}

// Takes the memberships along, so no group goes on listing a path without a note. The row in
// sync_notes stays.
void SyncTables::remove_note(const std::string& path) {
    cursor_.execute("DELETE FROM notes WHERE file_path = ?", {path});
    cursor_.execute("DELETE FROM file_groups WHERE file_path = ?", {path});
}

// Clearing first leaves the path in one group at most, however many it was in before; without a
// group_id it ends up in none.
void SyncTables::set_membership(const std::string& path, std::optional<std::int64_t> group_id) {
    run(kRemoveMemberships, {path});
    if (group_id) run(kInsertMembership, {path, *group_id});
}

std::int64_t SyncTables::insert_group(const std::string& name) {
    cursor_.execute("INSERT INTO groups (name) VALUES (?)", {name});
    // Has to follow the insert directly: another insert on this connection would change what
    // last_insert_rowid() gives.
    return as_int(cursor_.fetch_one("SELECT last_insert_rowid()")->at(0));
}

// Group names may repeat; with ids 3 and 8 under one name this gives 3, the same on every call.
std::optional<std::int64_t> SyncTables::group_named(const std::string& name) {
    auto row =
        cursor_.fetch_one("SELECT id FROM groups WHERE name = ? ORDER BY id LIMIT 1", {name});
    if (!row) return std::nullopt;
    return as_int(row->at(0));
}

// Removes the memberships by id, so another group of the same name keeps its own.
void SyncTables::remove_group(std::int64_t group_id) {
    cursor_.execute("DELETE FROM file_groups WHERE group_id = ?", {group_id});
    cursor_.execute("DELETE FROM groups WHERE id = ?", {group_id});
}

std::int64_t SyncTables::insert_current(const std::string& note_text) {
    cursor_.execute("INSERT INTO Current_notes (note_text) VALUES (?)", {note_text});
    return as_int(cursor_.fetch_one("SELECT last_insert_rowid()")->at(0));
}

// An id that is no longer stored changes nothing and raises no error, so the caller is not told.
void SyncTables::update_current(std::int64_t note_id, const std::string& note_text) {
    cursor_.execute("UPDATE Current_notes SET note_text = ? WHERE id = ?", {note_text, note_id});
}

void SyncTables::remove_current(std::int64_t note_id) {
    cursor_.execute("DELETE FROM Current_notes WHERE id = ?", {note_id});
}

// The pass is captured by reference, so the task must be over before this returns. The SyncTables
// lives only as long as the task: a pass must not keep a reference to it.
void SyncStore::run(const std::function<void(SyncTables&)>& pass) {
    worker_.execute_db_write([&pass](Cursor& cursor) {
        SyncTables tables(cursor);
        pass(tables);
    });
}

// Unlike run, this moves the pass and both callbacks into the queued task, because the caller's
// own may be gone by the time it runs. What they capture must live that long too.
void SyncStore::run_later(std::function<void(SyncTables&)> pass, std::function<void()> on_done,
                          std::function<void(const std::string&)> on_error) {
    worker_.post_db_write(
        [pass = std::move(pass)](Cursor& cursor) {
            SyncTables tables(cursor);
            pass(tables);
            // The pass has no result of its own; this value only fills the place of one, and
            // on_done is called without it.
            return true;
        },
        [on_done = std::move(on_done)](bool) { on_done(); }, std::move(on_error));
}

}  // namespace pathwick
