/*
 * Runs schema creation, copying, restoring and closing on one worker's connection, which the two
 * stores also use for their own requests. A restore attaches the source file under the name
 * `restored`, checks it, saves the current database to a new file, then empties and refills the
 * tables in one transaction and detaches. The helpers depend on that order, because their SQL
 * names `restored` directly. They report failure by throwing, and the restore rolls back and
 * detaches before passing the error on.
 */
#include "db/database.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "db/engine/db_worker.h"
#include "db/engine/private_file.h"
#include "db/engine/schema.h"
#include "db/engine/table_marks.h"
#include "db/engine/sqlite_cursor.h"

namespace pathwick {
namespace {

// The tables a restore copies, parents first, with the columns it needs.
struct RestoredTable {
    std::string_view name;
    std::string_view columns;
    // The same columns as in `columns`, one by one for the check; an empty name pads a table that
    // has only two. Both lists must change together.
    std::array<std::string_view, 3> column_names;
};
// The order carries meaning: deletion walks it backwards, and the counts are picked out by index
// at the end of `replace_contents`.
constexpr std::array<RestoredTable, 4> kRestoredTables = {{
    {"groups", "id, name", {"id", "name", ""}},
    {"notes", "id, note_text, file_path", {"id", "note_text", "file_path"}},
    {"file_groups", "id, file_path, group_id", {"id", "file_path", "group_id"}},
    {"Current_notes", "id, note_text", {"id", "note_text", ""}},
}};

[[noreturn]] void refuse_source(const std::string& why) {
    throw DbError("not a pathwick database: " + why);
}

// Whether the file attached as `restored` holds what a restore copies; the
// engine's own word when it is no database at all or a damaged one.
void check_restorable(Cursor& cursor, const std::string& source) {
    std::vector<SqlRow> check;
    try {
        cursor.execute("ATTACH DATABASE ? AS restored", {source});
        check = cursor.fetch_all("PRAGMA restored.quick_check");
    } catch (const DbError& error) {
        refuse_source(error.what());
    }
    // A sound file gives exactly one row, "ok"; a damaged one gives its problems as rows. The size
    // test comes first so that an empty result is never indexed.
    if (check.size() != 1 || check[0][0] != SqlValue(std::string("ok"))) {
        refuse_source("it is damaged (SQLite's quick check did not say ok)");
    }
    for (const RestoredTable& table : kRestoredTables) {
        std::vector<std::string> present;
        for (const SqlRow& row : cursor.fetch_all(
                 "SELECT name FROM pragma_table_info(?, 'restored')", {std::string(table.name)})) {
            present.push_back(as_text(row[0]));
        }
        if (present.empty()) refuse_source("it has no table " + std::string(table.name));
        for (std::string_view column : table.column_names) {
            if (column.empty()) continue;
            if (std::find(present.begin(), present.end(), column) == present.end()) {
                refuse_source("its table " + std::string(table.name) + " has no column " +
                              std::string(column));
            }
        }
    }
}

// Needs `restored` attached and checked, and a transaction open, since it deletes before it
// copies.
Database::RestoredCounts replace_contents(Cursor& cursor) {
    forget_marks(cursor);
    for (auto table = kRestoredTables.rbegin(); table != kRestoredTables.rend(); ++table) {
        cursor.execute("DELETE FROM main." + std::string(table->name));
    }
    std::array<std::int64_t, kRestoredTables.size()> counts{};
    for (std::size_t i = 0; i < kRestoredTables.size(); ++i) {
        const std::string name(kRestoredTables[i].name);
        const std::string columns(kRestoredTables[i].columns);
        // Ids are copied as they are, so each `group_id` in `file_groups` still points to its
        // group.
        cursor.execute("INSERT INTO main." + name + " (" + columns + ") SELECT " + columns +
                       " FROM restored." + name + " ORDER BY id");
        const auto count = cursor.fetch_one("SELECT count(*) FROM main." + name);
        counts[i] = count ? std::get<std::int64_t>((*count)[0]) : 0;
    }
    // The notes' times come along when the backup kept them; the others are
    // first seen now.
    if (has_note_times(cursor)) {
        cursor.execute("DELETE FROM main.note_times");
        // `check_restorable` does not ask for this table, so a source without it is still
        // accepted. The copy takes only paths now in `main.notes`, so it must follow the loop
        // above.
        if (cursor.fetch_one("SELECT 1 FROM restored.sqlite_master WHERE type = 'table' AND "
                             "name = 'note_times'")) {
            cursor.execute(
                "INSERT OR IGNORE INTO main.note_times (file_path, created, changed, first_seen) "
                "SELECT file_path, created, changed, first_seen FROM restored.note_times WHERE "
                "file_path IN (SELECT file_path FROM main.notes)");
        }
        record_unseen_notes(cursor);
    }
    // The struct starts with notes, the table list with groups: counts of {2, 5, 3, 1} return 5
    // notes, 2 groups, 3 memberships and 1 current note.
    return {counts[1], counts[0], counts[2], counts[3]};
}

}  // namespace

// Both stores keep to `*worker_`, so `worker_` must stay declared first: it is then built before
// them and destroyed after them.
Database::Database(std::string path)
    : worker_(std::make_unique<DbWorker>(std::move(path))),
      store_(std::make_unique<NoteStore>(*worker_)),
      sync_store_(std::make_unique<SyncStore>(*worker_)) {}

Database::~Database() = default;

void Database::create_schema() {
    setup_database(*worker_);
}

bool Database::read_only() {
    return worker_->read_only();
}

const std::string& Database::path() const {
    return worker_->db_path();
}

void Database::copy_to(const std::string& path) {
    // Made before the copy so that the data lands in a file that is already private; VACUUM INTO
    // accepts an existing file only if it is empty.
    create_private_file(path);
    worker_->execute_outside_transaction(
        [path](Cursor& cursor) { cursor.execute("VACUUM INTO ?", {path}); });
}

Database::RestoredCounts Database::restore_from(const std::string& source,
                                                const std::string& keep_current_as) {
    // ATTACH and VACUUM refuse to run inside a transaction: the task opens
    // its own around the replacement.
    return worker_->execute_outside_transaction([&](Cursor& cursor) {
        SqliteConnection& connection = cursor.connection();
        try {
            check_restorable(cursor, source);
            create_private_file(keep_current_as);
            cursor.execute("VACUUM main INTO ?", {keep_current_as});
            connection.exec("BEGIN IMMEDIATE");
            const RestoredCounts counts = replace_contents(cursor);
            connection.exec("COMMIT");
            // SQLite cannot detach a database inside a transaction, so this follows the COMMIT.
            connection.exec("DETACH DATABASE restored");
            return counts;
        } catch (...) {
            // What failed is the error worth reporting; these only tidy up.
            try {
                // No transaction is open if the check or the copy failed; a ROLLBACK would then
                // raise and skip the DETACH.
                if (connection.in_transaction()) connection.exec("ROLLBACK");
                connection.exec("DETACH DATABASE restored");  // fails when ATTACH did
            } catch (const DbError&) {
            }
            throw;
        }
    });
}

// Calling this again, or destroying the object afterwards, does nothing more: the queue is already
// closed and the thread joined.
void Database::close() {
    worker_->request_stop();
    worker_->wait_until_stopped();
}

}  // namespace pathwick
