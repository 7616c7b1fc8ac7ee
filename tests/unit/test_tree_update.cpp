// After another program wrote, the store reads what it added rather than
// the whole tree: the rows counted at the last whole read, kept up to date
// through this store's own writes, must still be there unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/db_error.h"
#include "db/engine/db_worker.h"
#include "db/note_store.h"
#include "support/fixture_db.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

using testkit::FixtureDb;
using testkit::TempHome;

// Two writers share one SQLite file here: a NoteStore on its DbWorker and, in two of the tests, a
// second FixtureDb connection standing for another program. The store first reads the tree whole,
// one or both sides write, and tree_update must then give either the whole tree or just the rows
// that are new. The tests depend on the order of whole read, writes and update, since an update is
// judged against the last whole read. They also share the rows below: '/a' has one note and no
// group, '/b' has notes 2 and 4 and is in H, '/c' is in G.
constexpr char kFixture[] =
    "INSERT INTO groups (id, name) VALUES (1, 'G'), (2, 'H');"
    "INSERT INTO notes (id, note_text, file_path) VALUES (1, 'a', '/a'), (2, 'b', '/b'),"
    " (3, 'c', '/c'), (4, 'b again', '/b');"
    "INSERT INTO file_groups (id, file_path, group_id) VALUES (1, '/c', 1), (2, '/b', 2);"
    "INSERT INTO Current_notes (id, note_text) VALUES (1, 'c1'), (2, 'c2');"
    "INSERT INTO note_times (file_path, created, changed) VALUES ('/a', '2020-01-01 00:00:00',"
    " '2020-01-01 00:00:00');";

std::vector<std::string> texts(const std::vector<SqlValue>& values) {
    std::vector<std::string> out;
    for (const SqlValue& value : values) out.push_back(as_text(value));
    return out;
}

// Keeps the order and any repeats of the rows, so comparing the result with a list also checks
// which path comes first and that none comes twice.
std::vector<std::string> paths_of(const ChangedRows& rows) {
    std::vector<std::string> out;
    for (const PathRows& path : rows.paths) out.push_back(as_text(path.file_path));
    return out;
}

class TreeUpdateTest : public ::testing::Test {
  protected:
    // The connection is local, so it is gone before a test opens its store. The tests with case
    // tables also call this themselves, once for each case.
    void SetUp() override {
        FixtureDb db(db_file());
        db.create_schema();
        db.exec(kFixture);
    }
    std::filesystem::path db_file() const { return env_.root() / "notes.db"; }

    // One folder serves the whole test, so db_file() names the same path in every case and the old
    // file has to be removed between cases.
    TempHome env_;
};

// Every kind of write this program makes, then a note another program adds:
// only that note's path is read, and the tree read whole never.
TEST_F(TreeUpdateTest, OwnWritesKeepTheMarksSoOnlyWhatOthersAddedIsRead) {
    using Write = std::function<void(NoteStore&)>;
    // The writes lean on the fixture's rows: saving '/b' meets two notes, deleting '/b' takes note
    // 4, the newest, and deleting group 1 takes the group that '/c' is in.
    const struct {
        const char* name;
        Write write;
    } cases[] = {
        {"nothing", [](NoteStore&) {}},
        {"a note changed", [](NoteStore& s) { s.save_note(std::string("/a"), "a2"); }},
        {"a note for a new path", [](NoteStore& s) { s.save_note(std::string("/n"), "n"); }},
        {"a path's two notes made one", [](NoteStore& s) { s.save_note(std::string("/b"), "b"); }},
        {"several paths",
         [](NoteStore& s) {
             // '/a' already has a note and '/m' has none, so one call covers both a changed and a
             // new path.
             s.save_note_of_each({std::string("/a"), std::string("/m")}, "m");
         }},
        {"a path deleted", [](NoteStore& s) { s.delete_filepath(std::string("/b")); }},
        {"the newest note deleted", [](NoteStore& s) { s.delete_filepath(std::string("/b")); }},
        {"a relink", [](NoteStore& s) { s.relink(std::string("/c"), "/moved"); }},
        {"moved to a group",
         [](NoteStore& s) { s.move_to_group(std::string("/a"), SqlValue(std::string("H"))); }},
        {"moved out of its groups",
         [](NoteStore& s) { s.move_to_group(std::string("/c"), std::nullopt); }},
        {"a membership's group set",
         [](NoteStore& s) {
             // The fixture has '/b' in H, so this is a real move to G.
             s.set_membership_group(std::string("/b"), SqlValue(std::string("G")));
         }},
        {"a group added", [](NoteStore& s) { s.add_group("New"); }},
        {"a group deleted", [](NoteStore& s) { s.delete_group(1); }},
        {"a Current note added", [](NoteStore& s) { s.add_Current_note("c3"); }},
        {"a Current note changed", [](NoteStore& s) { s.update_Current_note(1, "c1 again"); }},
        {"a Current note deleted", [](NoteStore& s) { s.delete_Current_note(2); }},
        {"a save that fails",
         [](NoteStore& s) {
             // The trigger made below refuses the second path, so the save throws; the updates
             // that follow must come out as in the other cases.
             EXPECT_THROW(s.save_note_of_each({std::string("/a"), std::string("/refused")}, "x"),
                          DbError);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once, so a file is there even for the first case. The store
        // and connections of the case before ended with its loop body.
        std::filesystem::remove(db_file());
        SetUp();
        FixtureDb other(db_file());
        // Made before the store's whole read, so that the trigger is not itself a change by
        // another program since then.
        other.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON notes WHEN NEW.file_path = '/refused' BEGIN "
            "SELECT RAISE(ABORT, 'refused'); END");
        DbWorker worker(db_file().string());
        NoteStore store(worker);
        // Without this read the first tree_update would have nothing to compare with and would
        // read the tree whole.
        store.tree_contents();
        c.write(store);
        // Taken after the write, so the check at the end of the case covers the two updates alone.
        const std::uint64_t reads = store.whole_reads();

        // No paths are passed in, so any path that comes back is one of the store's own rows
        // mistaken for another program's.
        const TreeUpdate unchanged = store.tree_update({});
        EXPECT_FALSE(unchanged.whole.has_value());
        EXPECT_TRUE(unchanged.rows.paths.empty())
            << testing::PrintToString(paths_of(unchanged.rows));

        other.exec("INSERT INTO notes (note_text, file_path) VALUES ('o', '/other')");
        const TreeUpdate update = store.tree_update({});
        EXPECT_FALSE(update.whole.has_value());
        EXPECT_EQ(paths_of(update.rows), std::vector<std::string>{"/other"});
        EXPECT_EQ(store.whole_reads(), reads);
    }
}

// What another program wrote since the last whole read: rows it added are
// read by themselves, with the change's own paths; anything else reads the
// tree whole. The marks then hold the tables as they are.
TEST_F(TreeUpdateTest, WhatOthersWroteIsReadAloneOnlyWhenTheyAddedRows) {
    // Rows that expect a whole read leave the three lists empty, as they are not compared.
    // Deleting note 4 and adding another leaves four notes as before, so a count alone would miss
    // it. Setting note 2 to the 'b' it already holds must not cause a whole read: what counts is
    // the content, not that a write took place.
    const struct {
        const char* name;
        const char* sql;
        bool whole;
        std::vector<std::string> paths = {};
        std::vector<std::string> groups = {};
        std::vector<std::int64_t> current_notes = {};
    } cases[] = {
        {"a note added",
         "INSERT INTO notes (note_text, file_path) VALUES ('o', '/o')",
         false,
         {"/own", "/o"}},
        {"a second note for a path",
         "INSERT INTO notes (note_text, file_path) VALUES ('a2', '/a')",
         false,
         {"/own", "/a"}},
        {"a group with a member",
         "INSERT INTO groups (id, name) VALUES (5, 'K');"
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/a', 5)",
         false,
         {"/own", "/a"},
         {"K"}},
        {"a membership added",
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/a', 1)",
         false,
         {"/own", "/a"}},
        {"a Current note added",
         "INSERT INTO Current_notes (note_text) VALUES ('c9')",
         false,
         {"/own"},
         {},
         {3}},
        {"a note changed", "UPDATE notes SET note_text = 'x' WHERE id = 2", true},
        {"a note changed to what it was",
         "UPDATE notes SET note_text = 'b' WHERE id = 2",
         false,
         {"/own"}},
        {"a note deleted", "DELETE FROM notes WHERE id = 1", true},
        {"the newest note deleted and another added",
         "DELETE FROM notes WHERE id = 4; INSERT INTO notes (note_text, file_path) VALUES ('d', "
         "'/d')",
         true},
        {"a group deleted", "DELETE FROM groups WHERE id = 2", true},
        {"a group renamed", "UPDATE groups SET name = 'J' WHERE id = 2", true},
        {"a membership moved", "UPDATE file_groups SET group_id = 2 WHERE id = 1", true},
        {"a Current note changed", "UPDATE Current_notes SET note_text = 'x' WHERE id = 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(db_file());
        SetUp();
        DbWorker worker(db_file().string());
        NoteStore store(worker);
        store.tree_contents();
        FixtureDb other(db_file());
        other.exec(c.sql);
        // The store writes after the other program did, so following its own write must not count
        // the other's rows as already read.
        store.save_note(std::string("/own"), "own");

        const TreeUpdate update = store.tree_update({std::string("/own")});
        // ASSERT ends the whole test on a mismatch, so the later cases do not run.
        ASSERT_EQ(update.whole.has_value(), c.whole);
        if (c.whole) {
            // Read whole, the marks start again from what it read.
            EXPECT_TRUE(store.tree_update({}).rows.paths.empty());
            EXPECT_FALSE(store.tree_update({}).whole.has_value());
            continue;
        }
        // The path passed in comes first, then those the other program touched: '/own' before
        // '/o'.
        EXPECT_EQ(paths_of(update.rows), c.paths);
        std::vector<SqlValue> groups;
        for (const auto& group : update.rows.groups_added) groups.push_back(group.group.name);
        EXPECT_EQ(texts(groups), c.groups);
        std::vector<std::int64_t> current;
        // The fixture has Current notes 1 and 2, so the one added gets id 3.
        for (const CurrentNote& note : update.rows.current_notes_added) current.push_back(note.id);
        EXPECT_EQ(current, c.current_notes);
        // What was read is counted now: a second update finds nothing new.
        const TreeUpdate again = store.tree_update({});
        EXPECT_FALSE(again.whole.has_value());
        EXPECT_TRUE(again.rows.paths.empty());
        EXPECT_TRUE(again.rows.groups_added.empty());
    }
}

// No whole read made on this connection, or a merge since (which stops
// following the writes, so that its rows do not pay for it): nothing to
// compare with, and the tree is read whole; writes go on as before.
TEST_F(TreeUpdateTest, WithoutAWholeReadTheTreeIsReadWhole) {
    DbWorker worker(db_file().string());
    NoteStore store(worker);
    // The first update reads the tree whole, and that read is what the second one compares with.
    EXPECT_TRUE(store.tree_update({}).whole.has_value());
    EXPECT_FALSE(store.tree_update({}).whole.has_value());

    StoredTables merged;
    // Id 1 already belongs to the note of '/a', yet the merge must count this note as added.
    merged.notes.push_back({std::int64_t{1}, std::string("/merged"), std::string("m")});
    EXPECT_EQ(store.merge_tables(merged).added, 1);
    // A save of the store's own does not make up for the merge: the next update still reads whole.
    store.save_note(std::string("/a"), "after the merge");
    const TreeUpdate update = store.tree_update({});
    ASSERT_TRUE(update.whole.has_value());
    // '/b' and '/c' are in groups, which leaves '/a' and '/merged' ungrouped, with the merged note
    // last.
    EXPECT_EQ(update.whole->ungrouped.back().note_text, "m");
    store.save_note(std::string("/a"), "followed again");
    EXPECT_FALSE(store.tree_update({}).whole.has_value());
}

}  // namespace
}  // namespace pathwick
