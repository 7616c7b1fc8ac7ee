// Relinking on a real database file: a folder takes every note, membership
// and identity under it along, on whole names only and with no wildcard
// matching by accident; a target that holds notes is refused and nothing
// changes; identities are kept and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/db_worker.h"
#include "db/note_store.h"
#include "support/fixture_db.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

using testkit::FixtureDb;
using testkit::TempHome;

#ifdef _WIN32
// Picks which expectation the relink table below is held to: where this is true, a case that fills
// after_with_spellings is checked against that list instead of after.
constexpr bool kOtherSpellings = true;
#else
constexpr bool kOtherSpellings = false;
#endif

// Ordering by id keeps the rows in the order they were inserted, so a note that changes its path
// keeps its place in the expected list. Each row reads back as one text joined by a bar, such as
// "/data/renamed|n0".
constexpr const char* kNotes = "SELECT file_path, note_text FROM notes ORDER BY id";
// The join shows the group's name instead of its id, and a membership whose group does not exist
// would drop out of the result.
constexpr const char* kMemberships =
    "SELECT fg.file_path, g.name FROM file_groups fg JOIN groups g ON g.id = fg.group_id ORDER "
    "BY fg.id";

class NoteStoreRelink : public ::testing::Test {
  protected:
    // One file serves every database a test builds, so two of them cannot be in use at once;
    // fresh() replaces the one before.
    std::filesystem::path db_file() const { return env_.root() / "notes.db"; }

    // A fresh database holding `paths`, each with the note "n<i>".
    std::unique_ptr<FixtureDb> fresh(const std::vector<std::string>& paths) {
        // The table tests call this once per case on the same path, and rows left from the case
        // before would mix with the new ones. Removing a file that is not there is no error, which
        // covers the first call.
        std::filesystem::remove(db_file());
        auto db = std::make_unique<FixtureDb>(db_file());
        db->create_schema();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // The paths are bound, not spliced into the statement, so backslashes, % and _ reach
            // the table exactly as written in a case.
            db->exec("INSERT INTO notes (file_path, note_text) VALUES (?, ?)",
                     {paths[i], "n" + std::to_string(i)});
        }
        return db;
    }

    // GoogleTest builds a new fixture object for each test, so each test has its own directory.
    TempHome env_;
};

// Covers the three tables of data at once. "/home/u/project/c.txt" begins with the same letters as
// the folder "/home/u/proj" but lies beside it, so its note and its membership must both stay.
TEST_F(NoteStoreRelink, AFolderTakesItsNoteAndEveryNoteUnderItWithTheirGroups) {
    const auto db = fresh({"/home/u/proj", "/home/u/proj/a.txt", "/home/u/proj/sub/b.txt",
                           "/home/u/project/c.txt", "/home/u/other.txt"});
    // On the fresh table these rows get ids 1 and 2 in this order, which the memberships below
    // refer to by number.
    db->exec("INSERT INTO groups (name) VALUES ('Work'), ('Later')");
    db->exec(
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/home/u/proj/a.txt', 1), "
        "('/home/u/proj/sub/b.txt', 2), ('/home/u/project/c.txt', 1)");
    // Declared outside the block because it is checked after the store and its worker are gone.
    Relinked relinked;
    {
        // The store is built on the worker and so comes after it: the two are destroyed in reverse
        // order, the store first. The block ends both before the rows are read through the
        // fixture's own connection.
        DbWorker worker(db_file().string());
        NoteStore store(worker);
        // The last value tells a folder from a file, and relinks_as_folder below depends on it.
        // Nothing waits between this call and the relink, so the identities have to be in place by
        // the time the relink runs.
        store.remember_identities_later(
            {{std::string("/home/u/proj/a.txt"), FileIdentity{7, 42, 10, 1000, false}},
             {std::string("/home/u/proj"), FileIdentity{7, 40, 4096, 900, true}}});
        // The new path ends with a separator on purpose. It must not be doubled or kept:
        // "/home/u/proj/a.txt" becomes "/data/renamed/a.txt", and the folder's own note lands on
        // "/data/renamed".
        relinked = store.relink(std::string("/home/u/proj"), "/data/renamed/");
        // Read back where they went, as a missing path's look-up reads them.
        const auto identities =
            store.identities_of({std::string("/data/renamed/a.txt"), std::string("/data/renamed"),
                                 std::string("/home/u/proj/a.txt")});
        // Answers come back one for each path asked, in the order asked. The old path has none,
        // which shows that the identity was moved and not copied. The size has to hold before the
        // elements are read.
        ASSERT_EQ(identities.size(), 3u);
        EXPECT_EQ(identities[0], (FileIdentity{7, 42, 10, 1000, false}));
        EXPECT_EQ(identities[1], (FileIdentity{7, 40, 4096, 900, true}));
        EXPECT_EQ(identities[2], std::nullopt);
        // Gone, it was a folder: a relink picks a folder for it.
        EXPECT_TRUE(store.relinks_as_folder(std::string("/data/renamed")));
        // No identity was ever remembered for this path, and without one the answer is false.
        EXPECT_FALSE(store.relinks_as_folder(std::string("/home/u/other.txt")));
    }
    EXPECT_TRUE(relinked.done());
    // Counts the notes: the folder's own, a.txt and sub/b.txt. Only two memberships and two
    // identities moved along with them.
    EXPECT_EQ(relinked.moved.size(), 3u);
    EXPECT_EQ(db->rows(kNotes),
              (std::vector<std::string>{"/data/renamed|n0", "/data/renamed/a.txt|n1",
                                        "/data/renamed/sub/b.txt|n2", "/home/u/project/c.txt|n3",
                                        "/home/u/other.txt|n4"}));
    EXPECT_EQ(db->rows(kMemberships),
              (std::vector<std::string>{"/data/renamed/a.txt|Work", "/data/renamed/sub/b.txt|Later",
                                        "/home/u/project/c.txt|Work"}));
}

// What was seen of a path goes with its note: a path noted again later is
// not taken for the file it once named.
TEST_F(NoteStoreRelink, AnIdentityGoesWithItsDeletedPath) {
    const auto db = fresh({"/a/kept.txt", "/a/deleted.txt"});
    DbWorker worker(db_file().string());
    NoteStore store(worker);
    // Both paths share one identity, so a deletion that went by identity instead of by path would
    // also lose the kept one.
    const FileIdentity seen{3, 9, 1, 2, false};
    store.remember_identities_later(
        {{std::string("/a/kept.txt"), seen}, {std::string("/a/deleted.txt"), seen}});
    store.delete_filepath(std::string("/a/deleted.txt"));
    EXPECT_EQ(store.identities_of({std::string("/a/kept.txt"), std::string("/a/deleted.txt")}),
              (std::vector<std::optional<FileIdentity>>{seen, std::nullopt}));
}

// Which stored paths a relink of `old_path` takes along, and where to.
TEST_F(NoteStoreRelink, OnlyWholeNamesMatchAndWildcardsAreLetters) {
    // Each case relinks old_path to new_path in a database holding just the stored paths. The
    // lists after it name every row, so a path that moved by mistake shows as well as one that
    // failed to move.
    const struct {
        const char* name;
        std::vector<std::string> stored;
        const char* old_path;
        const char* new_path;
        std::vector<std::string> after;  // the paths in order of their rows
        // Where the file system takes other spellings for one file (Windows).
        std::vector<std::string> after_with_spellings = {};
    } cases[] = {
        {"a longer name beside the folder stays",
         {"/a/b", "/a/b/c", "/a/bc", "/a/bc/d", "/a/b c/e", "/a/b.txt"},
         "/a/b",
         "/n",
         {"/n", "/n/c", "/a/bc", "/a/bc/d", "/a/b c/e", "/a/b.txt"}},
        {"the old path with a separator at its end",
         {"/a/b/c", "/a/bc"},
         "/a/b/",
         "/n",
         {"/n/c", "/a/bc"}},
        {"% is no wildcard",
         {"/a/%/x", "/a/b/x", "/a/%x", "/a/100%/y"},
         "/a/%",
         "/n",
         {"/n/x", "/a/b/x", "/a/%x", "/a/100%/y"}},
        {"_ is no wildcard",
         {"/a/_/x", "/a/b/x", "/a/__/x"},
         "/a/_",
         "/n",
         {"/n/x", "/a/b/x", "/a/__/x"}},
        {"* ? [ are no wildcards either",
         {"/a/[b]*?/x", "/a/b/x", "/a/[b]**/x"},
         "/a/[b]*?",
         "/n",
         {"/n/x", "/a/b/x", "/a/[b]**/x"}},
        {"a file alone, and a name it begins",
         {"/a/f.txt", "/a/f.txt.bak"},
         "/a/f.txt",
         "/b/g.txt",
         {"/b/g.txt", "/a/f.txt.bak"}},
        {"another case and the other separator",
         {"C:/Data/Proj", "c:\\data\\PROJ\\x.txt", "C:/Data/Project/y.txt"},
         "C:/Data/Proj",
         "D:\\Moved",
         {"D:\\Moved", "c:\\data\\PROJ\\x.txt", "C:/Data/Project/y.txt"},
         {"D:\\Moved", "D:\\Moved\\x.txt", "C:/Data/Project/y.txt"}},
    };
    for (const auto& c : cases) {
        // Names the case in the output of a failed check, since all cases share the same lines.
        SCOPED_TRACE(c.name);
        const auto db = fresh(c.stored);
        {
            DbWorker worker(db_file().string());
            NoteStore store(worker);
            // Each case must succeed, even "/a/b/", where no note is stored on the folder itself,
            // only under it.
            EXPECT_TRUE(store.relink(std::string(c.old_path), c.new_path).done());
        }
        std::vector<std::string> paths;
        for (const std::string& row : db->rows("SELECT file_path FROM notes ORDER BY id"))
            paths.push_back(row);
        // The condition groups as (kOtherSpellings and the list is filled). In the last case
        // "c:\data\PROJ\x.txt" is expected as "D:\Moved\x.txt" on Windows and unchanged elsewhere.
        EXPECT_EQ(paths, kOtherSpellings && !c.after_with_spellings.empty() ? c.after_with_spellings
                                                                            : c.after);
    }
}

// Covers the ways a relink is turned down: the target holds notes, the target lies inside the old
// folder, or there is nothing to move. Whole names count here too: "/a/newer/v" does not stand in
// the way of "/a/new".
TEST_F(NoteStoreRelink, ATargetHoldingNotesIsRefusedWithItsPathsAndNothingChanges) {
    const struct {
        const char* name;
        std::vector<std::string> stored;
        const char* old_path;
        const char* new_path;
        // Compared as a whole, so the order of the paths reported counts too.
        std::vector<std::string> in_the_way;
        bool into_itself = false;
    } cases[] = {
        {"a note under the target",
         {"/a/old", "/a/old/x", "/a/new/y", "/a/new/z/w", "/a/newer/v"},
         "/a/old",
         "/a/new",
         {"/a/new/y", "/a/new/z/w"}},
        {"a note on the target itself", {"/a/old/x", "/a/new"}, "/a/old", "/a/new", {"/a/new"}},
        {"a file onto another noted file", {"/a/f", "/a/g"}, "/a/f", "/a/g", {"/a/g"}},
        {"the target inside the old folder", {"/a/old/x"}, "/a/old", "/a/old/deeper", {}, true},
        {"nothing stored at or under the old path", {"/a/other"}, "/a/old", "/a/new", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto db = fresh(c.stored);
        db->exec("INSERT INTO groups (name) VALUES ('G')");
        // Gives every stored note a membership in group 1, so that a refusal which had already
        // moved memberships would be noticed.
        db->exec("INSERT INTO file_groups (file_path, group_id) SELECT file_path, 1 FROM notes");
        // Taken before the relink, as the state that a refusal has to leave in place.
        const std::vector<std::string> notes = db->rows(kNotes);
        const std::vector<std::string> memberships = db->rows(kMemberships);
        Relinked relinked;
        {
            DbWorker worker(db_file().string());
            NoteStore store(worker);
            relinked = store.relink(std::string(c.old_path), c.new_path);
        }
        // The last case is told apart by this alone: nothing is in the way and the target is not
        // inside the old folder, yet the relink is not done.
        EXPECT_FALSE(relinked.done());
        std::vector<std::string> in_the_way;
        for (const SqlValue& path : relinked.in_the_way) in_the_way.push_back(as_text(path));
        EXPECT_EQ(in_the_way, c.in_the_way);
        EXPECT_EQ(relinked.into_itself, c.into_itself);
        // In the first case "/a/old" itself has a free target while others are taken. A relink
        // that moved what it could would show here.
        EXPECT_EQ(db->rows(kNotes), notes);
        EXPECT_EQ(db->rows(kMemberships), memberships);
    }
}

}  // namespace
}  // namespace pathwick
