#include "db/engine/schema.h"

#include <array>
#include <string_view>

#include "db/engine/db_worker.h"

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

void setup_database(DbWorker& worker) {
    const auto run = [&worker](std::string_view sql) {
        worker.execute_db_operation([sql](Cursor& cursor) { cursor.execute(sql); });
    };
    for (std::string_view sql : kTables) run(sql);
    for (std::string_view sql : kIndexes) run(sql);
    for (std::string_view sql : kSyncTables) run(sql);
}

}  // namespace pathwick
