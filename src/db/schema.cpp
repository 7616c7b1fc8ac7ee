/*
 * Creates the four tables that hold notes, groups and memberships where they are absent; an
 * existing table keeps its columns, even if they differ from these.
 */
#include "db/schema.h"

#include <array>
#include <string_view>

#include "db/db_worker.h"

namespace pathwick {

void setup_database(DbWorker& worker) {
    // INTEGER PRIMARY KEY makes id the rowid, so last_insert_rowid() gives a new row's id.
    static constexpr std::array<std::string_view, 4> kStatements = {
        "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, note_text TEXT, file_path TEXT)",
        "CREATE TABLE IF NOT EXISTS groups (id INTEGER PRIMARY KEY, name TEXT)",
        "CREATE TABLE IF NOT EXISTS file_groups (id INTEGER PRIMARY KEY, file_path TEXT, group_id "
        "INTEGER, FOREIGN KEY(group_id) REFERENCES groups(id))",
        "CREATE TABLE IF NOT EXISTS Current_notes (id INTEGER PRIMARY KEY, note_text TEXT)",
    };
    for (std::string_view sql : kStatements) {
        // One task per statement: tables made before a failure stay, and a rerun adds the rest.
        worker.execute_db_operation([sql](Cursor& cursor) { cursor.execute(sql); });
    }
}

}  // namespace pathwick
