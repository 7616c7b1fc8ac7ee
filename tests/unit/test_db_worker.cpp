/*
 * Runs DbWorker on real SQLite files in a temporary folder and checks task order, rollback,
 * stopping, lock waits, schema setup, file modes and error texts. Tasks go in as callables through
 * execute_db_operation, which hands their result back or throws DbError to the caller. Where a
 * test needs the program's tables, it calls setup_database on the worker first. A FixtureDb on the
 * same path plays the other side: it prepares files, holds a lock or reads back what was
 * committed. Several tests keep the worker in an inner block, so that it is destroyed before the
 * file is inspected.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "db/engine/db_worker.h"
#include "db/engine/schema.h"
#include "db/note_store.h"
#include "support/fixture_db.h"
#include "support/ordinary_user.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

using namespace std::chrono_literals;
using testkit::FixtureDb;
using testkit::TempHome;

class DbWorkerTest : public ::testing::Test {
  protected:
    // Gives the same path on every call, so a worker and a FixtureDb within one test open the same
    // file. It only builds the name; nothing is created here.
    std::string db_file() const { return (env_.root() / "test.db").string(); }

    TempHome env_;
};

// Runs `body` on another thread and fails the test if it does not finish in
// time, so that a hang shows as a failure instead of a stuck test run.
template <typename F>
void finishes_within(std::chrono::milliseconds limit, F body) {
    auto done = std::async(std::launch::async, std::move(body));
    ASSERT_EQ(done.wait_for(limit), std::future_status::ready) << "did not finish in time";
    // get() rethrows on the test's thread whatever the body threw; without it the exception would
    // be dropped along with the future.
    done.get();
}

TEST_F(DbWorkerTest, TasksRunInOrderOnOneConnection) {
    DbWorker worker(db_file());
    worker.execute_db_operation([](Cursor& c) { c.execute("CREATE TABLE t (v INTEGER)"); });
    // A temp table lives only on its own connection: seeing it again proves the same one.
    worker.execute_db_operation([](Cursor& c) { c.execute("CREATE TEMP TABLE seen (v)"); });
    for (int i = 1; i <= 3; ++i) {
        worker.execute_db_operation([i](Cursor& c) {
            c.execute("INSERT INTO t VALUES (?)", {std::int64_t{i}});
            c.execute("INSERT INTO seen VALUES (?)", {std::int64_t{i}});
        });
    }
    // The join needs both tables on the connection that runs this task. Rows 1, 2, 3 come back
    // only if all three inserts reached both of them, and the loop below expects row i to hold i +
    // 1.
    const auto rows = worker.execute_db_operation(
        [](Cursor& c) { return c.fetch_all("SELECT t.v FROM t JOIN seen ON t.v = seen.v"); });
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(as_int(rows[i][0]), int(i) + 1);
}

TEST_F(DbWorkerTest, ErrorCarriesEngineMessageAndRollsBackAndNextTaskRuns) {
    DbWorker worker(db_file());
    worker.execute_db_operation([](Cursor& c) { c.execute("CREATE TABLE t (v INTEGER)"); });
    try {
        // Both statements belong to one task. The first is valid on its own, so that there is
        // something to undo when the second fails.
        worker.execute_db_operation([](Cursor& c) {
            c.execute("INSERT INTO t VALUES (1)");
            c.execute("INSERT INTO missing_table VALUES (1)");
        });
        FAIL() << "expected a DbError";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "no such table: missing_table");
    }
    // count(*) gives one row even for an empty table, so the result can be dereferenced unchecked.
    // That this task runs at all shows the worker outlived the failed one.
    const auto count = worker.execute_db_operation(
        [](Cursor& c) { return as_int(c.fetch_one("SELECT count(*) FROM t")->at(0)); });
    EXPECT_EQ(count, 0) << "the failed task's first statement must be rolled back";
}

TEST_F(DbWorkerTest, OneRowLookupThatFindsNothingReturnsNothing) {
    DbWorker worker(db_file());
    setup_database(worker);
    // The table exists but is empty, so this tells "no row" apart from an error: the result is an
    // empty optional and nothing is thrown.
    const auto row = worker.execute_db_operation([](Cursor& c) {
        return c.fetch_one("SELECT note_text FROM notes WHERE file_path = ?", {"/nowhere"});
    });
    EXPECT_FALSE(row.has_value());
}

TEST_F(DbWorkerTest, TasksQueuedBeforeStopAreCommittedAndLaterRequestsFailFast) {
    DbWorker worker(db_file());
    setup_database(worker);
    worker.execute_db_operation(
        [](Cursor& c) { c.execute("INSERT INTO Current_notes (note_text) VALUES ('kept')"); });
    // The request comes between asking for the stop and waiting for its end, so it must be refused
    // whether or not the worker has finished by then.
    worker.request_stop();
    finishes_within(1s, [&] {
        EXPECT_THROW(worker.execute_db_operation([](Cursor& c) { c.execute("SELECT 1"); }),
                     DbError);
    });
    worker.wait_until_stopped();

    // A second connection sees only committed data, so finding 'kept' here proves the commit and
    // not just the insert.
    FixtureDb other(db_file());
    EXPECT_EQ(other.rows("SELECT note_text FROM Current_notes"), std::vector<std::string>{"kept"});
}

TEST_F(DbWorkerTest, UnopenableDatabaseFailsEveryRequestAtOnce) {
    // A directory where the file should be: the engine cannot open it.
    const auto path = env_.root() / "a_directory.db";
    std::filesystem::create_directory(path);
    // The limit covers building the worker, both requests and destroying the worker. The
    // constructor is outside the try block, so it must not throw: the open error has to arrive
    // through the requests.
    finishes_within(2s, [&] {
        DbWorker worker(path.string());
        // The second attempt checks that the failure is kept for later requests and not reported
        // just once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                setup_database(worker);
                ADD_FAILURE() << "expected a DbError";
            } catch (const DbError& e) {
                EXPECT_NE(std::string(e.what()).find("unable to open"), std::string::npos)
                    << e.what();
            }
        }
    });
}

TEST_F(DbWorkerTest, WriteWaitsForAnotherProcessLockInsteadOfFailing) {
    DbWorker worker(db_file());
    setup_database(worker);

    FixtureDb other(db_file());
    other.exec("BEGIN IMMEDIATE");  // holds the write lock
    // This thread alone uses the other connection until it is joined; the test's thread touches it
    // again only after that.
    std::thread release([&] {
        std::this_thread::sleep_for(1s);
        other.exec("COMMIT");
    });
    const auto started = std::chrono::steady_clock::now();
    // An exception that left the test here would destroy a thread not yet joined and end the whole
    // process, so it is caught and reported, and join() is still reached.
    EXPECT_NO_THROW(worker.execute_db_operation(
        [](Cursor& c) { c.execute("INSERT INTO groups (name) VALUES ('waited')"); }));
    const auto waited = std::chrono::steady_clock::now() - started;
    release.join();
    // The lock is held for about 1 s, but the clock starts after the releasing thread does, so
    // part of that second may already be gone. Half of it leaves room for slow scheduling.
    EXPECT_GE(waited, 500ms) << "the write should have waited for the lock";
    EXPECT_EQ(other.rows("SELECT name FROM groups"), std::vector<std::string>{"waited"});
}

// Each index made by a statement of its own (not a table's key) as
// "table(column)", so that an index on the wrong column shows.
const std::string kIndexedColumns =
    "SELECT m.tbl_name || '(' || group_concat(i.name) || ')' FROM sqlite_master m, "
    "pragma_index_info(m.name) i WHERE m.type = 'index' AND m.sql IS NOT NULL GROUP BY m.name "
    "ORDER BY 1";
// Listed in the query's sort order and compared as a whole, so an index too many fails as well as
// one missing.
const std::vector<std::string> kRefreshIndexes = {"file_groups(file_path)", "file_groups(group_id)",
                                                  "notes(file_path)"};

TEST_F(DbWorkerTest, SchemaCreatesTablesAndIndexesOnceAndLeavesThemOnSecondStart) {
    {
        DbWorker worker(db_file());
        setup_database(worker);
        worker.execute_db_operation([](Cursor& c) {
            c.execute("INSERT INTO notes (note_text, file_path) VALUES ('n', '/p')");
        });
    }
    // SQLite compares names by their bytes, and capitals come before small letters, hence
    // Current_notes first in the list below.
    const std::string tables = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name";
    const std::vector<std::string> expected = {
        "Current_notes", "file_groups", "file_identity", "groups",     "note_times",
        "notes",         "sync_current", "sync_groups",  "sync_held",  "sync_members",
        "sync_notes",    "sync_peers",   "sync_self"};
    {
        FixtureDb check(db_file());
        EXPECT_EQ(check.rows(tables), expected);
        EXPECT_EQ(check.rows(kIndexedColumns), kRefreshIndexes);
    }
    {
        DbWorker worker(db_file());
        setup_database(worker);
    }
    FixtureDb check(db_file());
    EXPECT_EQ(check.rows(tables), expected);
    EXPECT_EQ(check.rows(kIndexedColumns), kRefreshIndexes);
    // The row written in the first session must survive the second setup. FixtureDb joins a row's
    // columns with "|".
    EXPECT_EQ(check.rows("SELECT file_path, note_text FROM notes"),
              std::vector<std::string>{"/p|n"});
}

mode_t permissions_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits. As stat follows links, a link's path would give its target's mode.
    return info.st_mode & 07777;
}

TEST_F(DbWorkerTest, ANewDatabaseIsPrivateAndAnExistingOneKeepsItsMode) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no Unix mode bits";
#endif
    const struct {
        const char* name;
        bool exists;
        mode_t mode;  // the existing file's, then the one expected after a write
    } cases[] = {{"new", false, 0600},
                 {"existing 0644", true, 0644},
                 {"existing 0660", true, 0660},
                 // The link stays; the file made at its end is private all the same.
                 {"dangling link", false, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (env_.root() / (std::string(c.name) + ".db")).string();
        // The worker opens the link, while path now names the target, so the mode checked at the
        // end is that of the file created there. The target does not exist yet, which is what
        // makes the link dangle.
        if (std::string(c.name) == "dangling link") {
            const auto target = env_.root() / "elsewhere.db";
            std::filesystem::create_symlink(target, path);
            path = target.string();
        }
        if (c.exists) {
            FixtureDb(path).create_schema();
            // Set explicitly after the file is made, so that the starting mode does not depend on
            // the umask.
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        {
            DbWorker worker(std::string(c.name) == "dangling link"
                                ? (env_.root() / "dangling link.db").string()
                                : path);
            setup_database(worker);
            worker.execute_db_operation([](Cursor& cursor) {
                cursor.execute("INSERT INTO groups (name) VALUES ('written')");
            });
        }
        EXPECT_EQ(permissions_of(path), c.mode);
    }
}

#ifndef _WIN32
using testkit::AsOrdinaryUser;

// Opened while the file could not be written, the connection stays read-only
// to the engine; a write that fails so opens it again, and once the user has
// made the file writable the very next write goes through.
TEST_F(DbWorkerTest, AReadOnlyDatabaseSaysWhyAndWritesOnceItIsWritableAgain) {
    const std::filesystem::path folder = env_.root() / "data";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "pathwick.db").string();
    FixtureDb(path).create_schema();
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Root may write to a file whatever its mode says, so the refusals below need an ordinary
    // user. Declared before the worker, this object is destroyed after it.
    const AsOrdinaryUser user(env_.root(), {folder, path});

    DbWorker worker(path);
    setup_database(worker);
    EXPECT_TRUE(worker.read_only());
    const auto write = [&] {
        worker.execute_db_operation(
            [](Cursor& cursor) { cursor.execute("INSERT INTO groups (name) VALUES ('g')"); });
    };
    try {
        write();
        ADD_FAILURE() << "a read-only database took a write";
    } catch (const DbError& error) {
        // The whole text is compared: the engine's own message first, then the reason in brackets
        // with the file's path.
        EXPECT_EQ(std::string(error.what()),
                  "attempt to write a readonly database (the file " + path + " is read-only)");
    }

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // The same worker and the same write as before, so recovery must not need a restart or a new
    // setup.
    EXPECT_NO_THROW(write());
    EXPECT_FALSE(worker.read_only());
}

// A read-only database made before the program kept tables of its own: it
// opens, shows its notes, and the requests that touch those tables find
// nothing instead of failing.
TEST_F(DbWorkerTest, AReadOnlyDatabaseFromBeforeTheProgramsOwnTablesStillOpens) {
    const std::filesystem::path folder = env_.root() / "data";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "pathwick.db").string();
    {
        FixtureDb old(path);
        old.create_schema();
        // Taking two tables out of the current schema makes the older file. The note has no
        // membership, so it must show among the ungrouped rows.
        old.exec("DROP TABLE file_identity; DROP TABLE note_times;"
                 "INSERT INTO notes (note_text, file_path) VALUES ('kept', '/srv/a');");
    }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const AsOrdinaryUser user(env_.root(), {folder, path});

    DbWorker worker(path);
    ASSERT_NO_THROW(setup_database(worker));
    EXPECT_TRUE(worker.read_only());
    NoteStore store(worker);
    const TreeContents contents = store.tree_contents();
    ASSERT_EQ(contents.ungrouped.size(), 1u);
    EXPECT_EQ(contents.ungrouped[0].note_text, "kept");
    // One path asked gives one answer even though the file_identity table is gone; the answer is
    // just empty.
    const auto identities = store.identities_of({std::string("/srv/a")});
    ASSERT_EQ(identities.size(), 1u);
    EXPECT_FALSE(identities[0].has_value());
}

// A folder that cannot be written: the engine says only "unable to open
// database file"; the message names the folder and why.
TEST_F(DbWorkerTest, AReadOnlyFolderIsNamed) {
    const std::filesystem::path folder = env_.root() / "data";
    std::filesystem::create_directory(folder);
    const std::string existing = (folder / "existing.db").string();
    FixtureDb(existing).create_schema();
    // 0555 allows entering and listing the folder but not creating files in it. A new database
    // then cannot be made, and an existing one, though its own mode was left alone, cannot get its
    // journal.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const AsOrdinaryUser user(env_.root(), {folder, existing});
    const std::string why = " (the folder " + folder.string() +
                            " is not writable, and the database keeps its journal file beside "
                            "it there)";

    const struct {
        const char* name;
        std::string path;
        std::string engine_says;
    } cases[] = {{"a new database", (folder / "new.db").string(), "unable to open database file"},
                 {"an existing one", existing, "attempt to write a readonly database"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DbWorker worker(c.path);
        try {
            // Setup is inside the try block too, because a new database has no file to open and
            // may fail before the insert is reached.
            setup_database(worker);
            worker.execute_db_operation(
                [](Cursor& cursor) { cursor.execute("INSERT INTO groups (name) VALUES ('g')"); });
            ADD_FAILURE() << "written in a read-only folder";
        } catch (const DbError& error) {
            EXPECT_EQ(std::string(error.what()), c.engine_says + why);
        }
    }
}
#endif

TEST_F(DbWorkerTest, DatabaseWithoutIndexesGainsThemAndKeepsItsRows) {
    {
        // As a copy of the program from before the indexes left it.
        FixtureDb old(db_file());
        old.create_schema();
        old.drop_indexes();
        // The membership's group_id 1 relies on 'G' being the first row of an empty groups table.
        old.exec(
            "INSERT INTO groups (name) VALUES ('G');"
            "INSERT INTO notes (note_text, file_path) VALUES ('n', '/p');"
            "INSERT INTO file_groups (file_path, group_id) VALUES ('/p', 1);");
        // Guards the starting point: if an index were left, finding it at the end would not show
        // that setup had made it.
        ASSERT_TRUE(old.rows(kIndexedColumns).empty());
    }
    {
        DbWorker worker(db_file());
        setup_database(worker);
    }
    FixtureDb check(db_file());
    EXPECT_EQ(check.rows(kIndexedColumns), kRefreshIndexes);
    // Joins all three tables, so a note, group or membership lost while the indexes were added
    // would leave no row to match "/p|n|G".
    EXPECT_EQ(check.rows("SELECT n.file_path, n.note_text, g.name FROM notes n JOIN file_groups fg "
                         "ON fg.file_path = n.file_path JOIN groups g ON g.id = fg.group_id"),
              std::vector<std::string>{"/p|n|G"});
}

}  // namespace
}  // namespace pathwick
