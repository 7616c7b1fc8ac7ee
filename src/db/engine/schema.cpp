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

// The program's own record of the noted files' identities (FileIdentity),
// beside the four tables above and apart from them: an older copy never
// reads it, and a database without it gains it at the next start.
constexpr std::string_view kIdentityTable =
    "CREATE TABLE IF NOT EXISTS file_identity (file_path TEXT PRIMARY KEY, device INTEGER, "
    "file_id INTEGER, size INTEGER, modified_ns INTEGER, is_dir INTEGER)";

}  // namespace

void setup_database(DbWorker& worker) {
    const auto run = [&worker](std::string_view sql) {
        worker.execute_db_operation([sql](Cursor& cursor) { cursor.execute(sql); });
    };
    for (std::string_view sql : kTables) run(sql);
    for (std::string_view sql : kIndexes) run(sql);
    run(kIdentityTable);
}

}  // namespace pathwick
