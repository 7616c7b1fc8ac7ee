#include "db/engine/schema.h"

#include <array>
#include <string>
#include <string_view>

#include "db/db_error.h"
#include "db/engine/db_worker.h"
#include "db/engine/sqlite_cursor.h"

namespace pathwick {
namespace {

constexpr std::array<std::string_view, 4> kTables = {
    "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, note_text TEXT, file_path TEXT)",
    "CREATE TABLE IF NOT EXISTS groups (id INTEGER PRIMARY KEY, name TEXT)",
    "CREATE TABLE IF NOT EXISTS file_groups (id INTEGER PRIMARY KEY, file_path TEXT, group_id "
    "INTEGER, FOREIGN KEY(group_id) REFERENCES groups(id))",
    "CREATE TABLE IF NOT EXISTS Current_notes (id INTEGER PRIMARY KEY, note_text TEXT)",
};

// Without these every group's rows are found by building a temporary index
// over all notes, so a refresh grows as groups times notes. A database made
// before them gains them at its next start; older copies of the program read
// it as before.
constexpr std::array<std::string_view, 3> kIndexes = {
    "CREATE INDEX IF NOT EXISTS notes_file_path ON notes (file_path)",
    "CREATE INDEX IF NOT EXISTS file_groups_group_id ON file_groups (group_id)",
    "CREATE INDEX IF NOT EXISTS file_groups_file_path ON file_groups (file_path)",
};

// The program's own record of the noted files' identities (FileIdentity),
// beside the four tables above and apart from them: an older copy never
// reads it, and a database without it gains it at the next start.
constexpr std::string_view kIdentityTable =
    "CREATE TABLE IF NOT EXISTS file_identity (file_path TEXT PRIMARY KEY, device INTEGER, "
    "file_id INTEGER, size INTEGER, modified_ns INTEGER, is_dir INTEGER)";
// The program's own table beside the four: when each path's note was made
// and last changed (UTC text, kNowUtc), and whether `created` is only when
// this program first saw a note made before. Keyed by the path exactly as
// `notes` stores it (no affinity: text, BLOB or NULL kept as they are).
constexpr std::string_view kNoteTimes =
    "CREATE TABLE IF NOT EXISTS note_times (file_path PRIMARY KEY, created TEXT NOT NULL, "
    "changed TEXT NOT NULL, first_seen INTEGER NOT NULL DEFAULT 0)";
// What syncing through a shared folder keeps beside the four tables: this
// machine's id and clock, what each note, group, membership and Current note
// was when last written or read there, and how far each other machine's
// files have been applied, and the records held back until this machine
// names the root they are under.
constexpr std::array<std::string_view, 7> kSyncTables = {
    "CREATE TABLE IF NOT EXISTS sync_self (key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS sync_notes (path TEXT PRIMARY KEY, note_text TEXT, deleted "
    "INTEGER, clock INTEGER, base INTEGER, machine TEXT)",
    "CREATE TABLE IF NOT EXISTS sync_groups (uid TEXT PRIMARY KEY, group_id INTEGER, name TEXT, "
    "deleted INTEGER, clock INTEGER)",
    "CREATE TABLE IF NOT EXISTS sync_members (path TEXT PRIMARY KEY, group_uid TEXT, clock "
    "INTEGER)",
    "CREATE TABLE IF NOT EXISTS sync_current (uid TEXT PRIMARY KEY, note_id INTEGER, note_text "
    "TEXT, deleted INTEGER, clock INTEGER, base INTEGER, machine TEXT)",
    "CREATE TABLE IF NOT EXISTS sync_peers (machine TEXT PRIMARY KEY, sequence INTEGER, "
    "log_offset INTEGER, record_start INTEGER)",
    "CREATE TABLE IF NOT EXISTS sync_held (machine TEXT, sequence INTEGER, record TEXT, PRIMARY "
    "KEY (machine, sequence))",
};

}  // namespace

bool has_table(Cursor& cursor, const char* name) {
    return cursor.fetch_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                            {std::string(name)})
        .has_value();
}

bool has_note_times(Cursor& cursor) {
    return has_table(cursor, "note_times");
}

bool has_file_identity(Cursor& cursor) {
    return has_table(cursor, "file_identity");
}

void record_unseen_notes(Cursor& cursor) {
    if (!cursor.fetch_one("SELECT 1 FROM notes n WHERE n.file_path IS NOT NULL AND NOT EXISTS "
                          "(SELECT 1 FROM note_times t WHERE t.file_path = n.file_path) LIMIT 1"))
        return;
    cursor.execute(std::string("INSERT OR IGNORE INTO note_times (file_path, created, changed, "
                               "first_seen) SELECT file_path, ") +
                   kNowUtc + ", " + kNowUtc +
                   ", 1 FROM notes WHERE file_path IS NOT NULL ORDER BY id");
}

void setup_database(DbWorker& worker) {
    const auto run = [&worker](std::string_view sql) {
        worker.execute_db_operation([sql](Cursor& cursor) { cursor.execute(sql); });
    };
    for (std::string_view sql : kTables) run(sql);
    for (std::string_view sql : kIndexes) run(sql);
    // Only the four tables are needed to read and write notes: a file that
    // cannot take the program's own tables now (opened read-only, a full
    // disk, or another program holds its lock beyond the busy timeout) is
    // used without them, and the notes met meanwhile get their times at a
    // later start; syncing then says in the window why it cannot run.
    try {
        run(kIdentityTable);
    } catch (const DbError&) {
    }
    try {
        run(kNoteTimes);
        worker.execute_db_operation([](Cursor& cursor) { record_unseen_notes(cursor); });
    } catch (const DbError&) {
    }
    try {
        for (std::string_view sql : kSyncTables) run(sql);
    } catch (const DbError&) {
    }
}

}  // namespace pathwick
