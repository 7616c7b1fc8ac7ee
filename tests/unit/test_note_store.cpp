// The store's requests on a real database file: what a read makes of odd
// stored values, and saving a note for a new path from two copies at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "db/engine/db_worker.h"
#include "db/engine/schema.h"
#include "db/note_store.h"
#include "support/fixture_db.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

using testkit::FixtureDb;
using testkit::TempHome;

class NoteStoreTest : public ::testing::Test {
  protected:
    std::filesystem::path db_file() const { return env_.root() / "notes.db"; }

    TempHome env_;
};

TEST_F(NoteStoreTest, ANumberThatIsNoneNamesTheTableTheColumnAndTheValue) {
    const struct {
        const char* id;  // as SQL
        std::int64_t number;
        const char* shown;  // nullptr: read as `number`
    } cases[] = {
        {"7", 7, nullptr},
        {"'7'", 7, nullptr},
        {"3.0", 3, nullptr},
        {"'abc'", 0, "the text \"abc\""},
        {"'12abc'", 0, "the text \"12abc\""},
        {"' 12'", 0, "the text \" 12\""},
        {"2.5", 0, "2.5"},
        {"NULL", 0, "NULL"},
        {"X'00'", 0, "a BLOB of 1 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::filesystem::remove(db_file());
        {
            // A table made by someone else: its id column takes any value.
            FixtureDb db(db_file());
            db.create_schema();
            db.exec("DROP TABLE Current_notes; CREATE TABLE Current_notes (id, note_text TEXT)");
            db.exec(std::string("INSERT INTO Current_notes VALUES (") + c.id + ", 'n')");
        }
        DbWorker worker(db_file().string());
        NoteStore store(worker);
        try {
            const std::vector<CurrentNote> notes = store.tree_contents().current_notes;
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(c.shown, nullptr) << "read as " << notes[0].id;
            EXPECT_EQ(notes[0].id, c.number);
        } catch (const DbError& e) {
            ASSERT_NE(c.shown, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), std::string("table Current_notes, column id: ") +
                                                 c.shown + " is not a whole number");
        }
    }
}

// Where one file has several spellings (Windows: either separator, any
// case), a path from outside finds the stored row, and a relink to another
// note's file is refused; elsewhere every spelling is a file of its own.
TEST_F(NoteStoreTest, AnotherSpellingOfAStoredPathUsesItsRow) {
#ifdef _WIN32
    constexpr bool same_file = true;
#else
    constexpr bool same_file = false;
#endif
    {
        FixtureDb db(db_file());
        db.create_schema();
        db.exec(
            "INSERT INTO notes (file_path, note_text) VALUES "
            "('C:/data/plain.txt', 'first'), ('c:/data/PLAIN.txt', 'second'), "
            "('C:/Data/Ünïcødé.txt', 'u'), "
            "(X'433a2f646174612f782e747874', 'a BLOB')");
    }
    DbWorker worker(db_file().string());
    NoteStore store(worker);
    const struct {
        const char* asked;
        const char* stored;  // when the file system takes the two for one file
    } cases[] = {
        {"C:/data/plain.txt", "C:/data/plain.txt"},
        // Stored twice already: the exact spelling, or else the oldest row.
        {"c:/data/PLAIN.txt", "c:/data/PLAIN.txt"},
        {"C:\\data\\plain.txt", "C:/data/plain.txt"},
        {"c:/DATA/PLAIN.TXT", "C:/data/plain.txt"},
        {"c:\\DATA\\ÜNÏCØDÉ.TXT", "C:/Data/Ünïcødé.txt"},
        // Not the same name: a space more, another letter, a stored BLOB.
        {"C:/data/plain.txt ", nullptr},
        {"C:/data/plain.txu", nullptr},
        {"C:/data/x.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const SqlValue expected = same_file && c.stored ? SqlValue(std::string(c.stored))
                                                        : SqlValue(std::string(c.asked));
        EXPECT_EQ(store.path_as_stored(c.asked), expected);
    }

    // Relinking the Unicode path to another spelling of the first file is
    // refused; to another spelling of itself, it is taken.
    EXPECT_EQ(store.relink(std::string("C:/Data/Ünïcødé.txt"), "C:\\DATA\\PLAIN.TXT").done(),
              !same_file);
    if (same_file) {
        EXPECT_TRUE(store.relink(std::string("C:/Data/Ünïcødé.txt"), "C:/DATA/Ünïcødé.txt").done());
    }
}

TEST_F(NoteStoreTest, CopiesSavingANewPathAtOnceMakeOneRow) {
    {
        DbWorker worker(db_file().string());
        setup_database(worker);
    }
    constexpr int kCopies = 6;
    std::vector<std::unique_ptr<DbWorker>> workers;
    for (int i = 0; i < kCopies; ++i) {
        workers.push_back(std::make_unique<DbWorker>(db_file().string()));
    }
    std::barrier start(kCopies);
    std::vector<std::thread> copies;
    std::vector<std::string> errors(kCopies);
    for (int i = 0; i < kCopies; ++i) {
        copies.emplace_back([&, i] {
            NoteStore store(*workers[i]);
            start.arrive_and_wait();
            try {
                store.save_note(std::string("/new"), "copy " + std::to_string(i));
            } catch (const DbError& e) {
                errors[i] = e.what();
            }
        });
    }
    for (std::thread& copy : copies) copy.join();

    for (const std::string& error : errors) EXPECT_EQ(error, "");
    FixtureDb db(db_file());
    EXPECT_EQ(db.rows("SELECT count(*) FROM notes WHERE file_path = '/new'"),
              std::vector<std::string>{"1"});
}

// The whole read turns the stored times into milliseconds itself; a
// path's own read asks the engine. Both give the same for every text.
TEST_F(NoteStoreTest, TheWholeReadsTimesAreTheEnginesTimes) {
    const char* const stored[] = {
        "2027-01-03T21:30:05.123Z",  // as this program writes them
        "1970-01-01T00:00:00.000Z",
        "1969-12-31T23:59:59.999Z",
        "2000-02-29T12:00:00.500Z",
        "2100-03-01T00:00:00.000Z",
        "2027-01-03 21:30:05",  // other shapes the engine reads
        "2027-01-03T21:30:05.123",
        "2027-01-03T21:30:05.1234Z",
        "2027-02-30T00:00:00.000Z",
        "2027-01-03T24:00:00.000Z",
        "2459000.5",
        "not a time",
        "",
    };
    {
        FixtureDb db(db_file());
        db.create_schema();
        int n = 0;
        for (const char* text : stored) {
            const std::string path = "/p" + std::to_string(n++);
            db.exec("INSERT INTO notes (note_text, file_path) VALUES ('n', ?)", {path});
            db.exec("INSERT INTO note_times (file_path, created, changed) VALUES (?, ?, ?)",
                    {path, text, "2027-01-03T21:30:05.123Z"});
        }
        db.exec(
            "INSERT INTO notes (note_text, file_path) VALUES ('n', '/number');"
            "INSERT INTO note_times (file_path, created, changed) VALUES ('/number', "
            "2459000.5, X'00')");
    }
    DbWorker worker(db_file().string());
    NoteStore store(worker);
    const TreeContents contents = store.tree_contents();
    ASSERT_EQ(contents.note_times.size(), std::size(stored) + 1);
    for (const FileNoteView row : contents.ungrouped) {
        const FileNote note = row.owned();
        SCOPED_TRACE(as_text(note.file_path));
        const ChangedRows one = store.changed_rows({note.file_path});
        ASSERT_TRUE(one.paths.at(0).times);
        const NoteTimes engine = *one.paths[0].times;
        const auto hash = path_hash(stored_bytes(note.file_path), note.file_path.index());
        const auto read = std::find_if(contents.note_times.begin(), contents.note_times.end(),
                                       [hash](const auto& entry) { return entry.first == hash; });
        ASSERT_NE(read, contents.note_times.end());
        EXPECT_EQ(read->second.created, engine.created);
        EXPECT_EQ(read->second.changed, engine.changed);
    }
}

}  // namespace
}  // namespace pathwick

namespace pathwick {
namespace {

// How the statements and the store both show a row: the path's storage
// class and bytes, the note's bytes (as the tree shows them), the place.
std::string hex_of(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

std::string shown_path(const SqlValue& path) {
    static constexpr const char* kTypes[] = {"null", "integer", "real", "text", "blob"};
    return std::string(kTypes[path.index()]) + ":" + hex_of(as_text(path));
}

std::vector<std::string> store_rows(const TreeContents& contents) {
    std::vector<std::string> rows;
    for (const auto& group : contents.groups) {
        for (const FileNoteView shown : group.rows) {
            const FileNote row = shown.owned();
            rows.push_back(describe_value(group.group.id) + "|" + shown_path(row.file_path) + "|" +
                           hex_of(row.note_text) + "|" + std::to_string(row.place));
        }
    }
    for (const FileNoteView shown : contents.ungrouped) {
        const FileNote row = shown.owned();
        rows.push_back("u|" + shown_path(row.file_path) + "|" + hex_of(row.note_text) + "|" +
                       std::to_string(row.place));
    }
    return rows;
}

// The tree's statements, as plain SQL over the same file.
constexpr char kStatementRows[] =
    "SELECT * FROM (SELECT g.id, typeof(n.file_path) || ':' || hex(n.file_path), hex(n.note_text),"
    " min(fg.id) FROM groups g JOIN file_groups fg ON fg.group_id = g.id JOIN notes n ON"
    " n.file_path = fg.file_path GROUP BY g.id, n.file_path, n.note_text"
    " ORDER BY g.id, min(fg.id), n.note_text, min(n.id))"
    " UNION ALL SELECT * FROM (SELECT 'u', typeof(file_path) || ':' || hex(file_path),"
    " hex(note_text), min(id) FROM notes WHERE file_path NOT IN (SELECT file_path FROM file_groups)"
    " GROUP BY file_path, note_text ORDER BY min(id))";

TEST_F(NoteStoreTest, TheTreeReadGivesTheStatementsRowsInTheirOrder) {
    const struct {
        const char* name;
        const char* rows;  // after the groups 1 'G' and 2 'H'
    } cases[] = {
        {"a NULL path with no memberships shows",
         "INSERT INTO notes (id, note_text, file_path) VALUES (1, 'n', NULL), (2, 'm', '/a')"},
        {"a NULL path hides once there is a membership",
         "INSERT INTO notes (id, note_text, file_path) VALUES (1, 'n', NULL), (2, 'm', '/a');"
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/b', 1)"},
        {"a membership without a path hides every ungrouped row",
         "INSERT INTO notes (id, note_text, file_path) VALUES (1, 'n', '/a'), (2, 'g', '/g');"
         "INSERT INTO file_groups (file_path, group_id) VALUES (NULL, 1), ('/g', 2)"},
        {"a BLOB path is not the text path of the same bytes",
         "INSERT INTO notes (id, note_text, file_path) VALUES (1, 't', '/a'), (2, 'b', X'2F61');"
         "INSERT INTO file_groups (file_path, group_id) VALUES (X'2F61', 1)"},
        {"NULL and empty notes are two rows, a repeated note one",
         "INSERT INTO notes (id, note_text, file_path) VALUES (1, NULL, '/a'), (2, '', '/a'),"
         " (3, 'x', '/b'), (4, '', '/a'), (5, 'y', '/b'), (6, 'x', '/b')"},
        {"a group's notes in SQL order, paths by their first membership",
         "INSERT INTO notes (id, note_text, file_path) VALUES (1, 'b', '/p'), (2, 'a', '/p'),"
         " (3, NULL, '/p'), (4, X'00', '/p'), (5, 'z', '/q'), (6, 'B', '/p');"
         "INSERT INTO file_groups (id, file_path, group_id) VALUES (5, '/q', 1), (7, '/p', 1),"
         " (8, '/p', 1), (9, '/q', 2), (3, '/p', 2)"},
        {"memberships of a missing group or an odd id hide and show nowhere",
         "INSERT INTO notes (id, note_text, file_path) VALUES (1, 'a', '/a'), (2, 'b', '/b'),"
         " (3, 'c', '/c'), (4, 'd', '/d');"
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/a', 9), ('/b', '2'), ('/c', 'x'),"
         " ('/d', 1.0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(db_file());
        FixtureDb db(db_file());
        db.create_schema();
        db.exec("INSERT INTO groups (id, name) VALUES (1, 'G'), (2, 'H')");
        db.exec(c.rows);
        DbWorker worker(db_file().string());
        NoteStore store(worker);
        EXPECT_EQ(store_rows(store.tree_contents()), db.rows(kStatementRows));
    }
}

// An export's rows as merge_tables takes them: notes (path, text) with ids
// 1, 2, ...; groups by name with ids 1, 2, ...; memberships (path, group id).
StoredTables given(std::vector<std::pair<const char*, const char*>> notes,
                   std::vector<const char*> groups = {},
                   std::vector<std::pair<const char*, int>> memberships = {}) {
    StoredTables tables;
    std::int64_t id = 0;
    for (const auto& [path, text] : notes)
        tables.notes.push_back({++id, std::string(path), std::string(text)});
    id = 0;
    for (const char* name : groups) tables.groups.push_back({++id, std::string(name)});
    id = 0;
    for (const auto& [path, group] : memberships)
        tables.memberships.push_back({++id, std::string(path), std::int64_t{group}});
    return tables;
}

// "added 1, skipped 2, conflicting /a /b"
std::string report_text(const MergeReport& report) {
    std::string text = "added " + std::to_string(report.added) + ", skipped " +
                       std::to_string(report.skipped) + ", conflicting";
    for (const SqlValue& path : report.conflicting_paths) text += " " + as_text(path);
    return text;
}

struct MergeCase {
    const char* name;
    const char* stored;  // SQL, after the group 1 'Old'
    StoredTables tables;
    const char* report;
    std::vector<std::string> notes;        // path|text, by id
    std::vector<std::string> memberships;  // group|path, by id
    std::vector<std::string> groups;       // by id
};

class NoteStoreMerge : public NoteStoreTest {
  protected:
    void check(const MergeCase& c) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(db_file());
        FixtureDb db(db_file());
        db.create_schema();
        db.exec("INSERT INTO groups (name) VALUES ('Old')");
        if (*c.stored) db.exec(c.stored);
        {
            DbWorker worker(db_file().string());
            NoteStore store(worker);
            EXPECT_EQ(report_text(store.merge_tables(c.tables)), c.report);
        }
        EXPECT_EQ(db.rows("SELECT file_path, note_text FROM notes ORDER BY id"), c.notes);
        EXPECT_EQ(db.rows("SELECT g.name, fg.file_path FROM file_groups fg JOIN groups g ON "
                          "g.id = fg.group_id ORDER BY fg.id"),
                  c.memberships);
        EXPECT_EQ(db.rows("SELECT name FROM groups ORDER BY id"), c.groups);
    }
};

// A file has one note: the same path twice in an export, or once with and
// once without the separator it ends in (as --note takes it), is one path.
// A group is added for the memberships it brings, so the groups of paths
// that were skipped or kept their own note are not added, empty.
TEST_F(NoteStoreMerge, APathIsOneFileWhateverTheFileRepeats) {
    const MergeCase cases[] = {
        {"the same note twice is added once",
         "",
         given({{"/a", "n"}, {"/a", "n"}}),
         "added 1, skipped 1, conflicting",
         {"/a|n"},
         {},
         {"Old"}},
        {"another note for a path given already is reported",
         "",
         given({{"/a", "n"}, {"/a", "m"}, {"/a", "o"}}),
         "added 1, skipped 0, conflicting /a",
         {"/a|n"},
         {},
         {"Old"}},
        {"a folder with a slash beside the stored one is that folder",
         "INSERT INTO notes (file_path, note_text) VALUES ('/p/dir', 'mine')",
         given({{"/p/dir/", "mine"}, {"/p/dir//", "theirs"}}),
         "added 0, skipped 1, conflicting /p/dir//",
         {"/p/dir|mine"},
         {},
         {"Old"}},
        {"a stored folder with a slash is found without it",
         "INSERT INTO notes (file_path, note_text) VALUES ('/p/dir/', 'mine')",
         given({{"/p/dir", "mine"}}),
         "added 0, skipped 1, conflicting",
         {"/p/dir/|mine"},
         {},
         {"Old"}},
        {"a new folder is stored without its slash, the root as it is",
         "",
         given({{"/p/dir/", "x"}, {"/p/dir", "x"}, {"/", "root"}, {"//", "root"}}, {"G"},
               {{"/p/dir/", 1}, {"/p/dir", 1}, {"/", 1}}),
         "added 2, skipped 2, conflicting",
         {"/p/dir|x", "/|root"},
         {"G|/p/dir", "G|/"},
         {"Old", "G"}},
        {"a membership given twice is one",
         "",
         given({{"/a", "n"}}, {"Old", "G"}, {{"/a", 1}, {"/a", 2}, {"/a", 1}, {"/a", 2}}),
         "added 1, skipped 0, conflicting",
         {"/a|n"},
         {"Old|/a", "G|/a"},
         {"Old", "G"}},
        {"a stored membership is not given again",
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/m', 1)",
         given({{"/m", "n"}}, {"Old"}, {{"/m", 1}}),
         "added 1, skipped 0, conflicting",
         {"/m|n"},
         {"Old|/m"},
         {"Old"}},
        {"groups only of skipped or kept paths are not added, an empty one is",
         "INSERT INTO notes (file_path, note_text) VALUES ('/s', 'same'), ('/k', 'mine')",
         given({{"/s", "same"}, {"/k", "theirs"}, {"/new", "n"}},
               {"Skipped", "Kept", "Empty", "Mixed"},
               {{"/s", 1}, {"/k", 2}, {"/s", 4}, {"/new", 4}}),
         "added 1, skipped 1, conflicting /k",
         {"/s|same", "/k|mine", "/new|n"},
         {"Mixed|/new"},
         {"Old", "Empty", "Mixed"}},
        {"a membership of a group not in the file adds nothing; the group is empty",
         "",
         given({{"/a", "n"}}, {"G"}, {{"/a", 7}}),
         "added 1, skipped 0, conflicting",
         {"/a|n"},
         {},
         {"Old", "G"}},
    };
    for (const MergeCase& c : cases) check(c);
}

// Where the file system gives one file several spellings (Windows: either
// separator, any case, and a trailing backslash), an export's spelling of a
// stored file is that file, and a new file's notes and memberships take the
// spelling stored first; elsewhere each spelling is a file of its own.
TEST_F(NoteStoreMerge, AnotherSpellingOfAStoredFileIsThatFile) {
    const char* stored =
        "INSERT INTO notes (file_path, note_text) VALUES ('C:/data/plain.txt', 'same');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('C:/data/listed.txt', 1)";
    const StoredTables tables =
        given({{"c:\\DATA\\PLAIN.TXT", "same"},
               {"C:\\data\\Other.txt", "x"},
               {"c:/data/other.TXT", "y"},
               {"c:/DATA/LISTED.txt", "n"},
               {"C:\\Dir\\", "d"},
               {"C:\\", "root"}},
              {"Old"}, {{"c:/data/plain.txt", 1}, {"c:/data/OTHER.txt", 1}});
#ifdef _WIN32
    check({"one file",
           stored,
           tables,
           "added 4, skipped 1, conflicting c:/data/other.TXT",
           {"C:/data/plain.txt|same", "C:\\data\\Other.txt|x", "C:/data/listed.txt|n", "C:\\Dir|d",
            "C:\\|root"},
           {"Old|C:/data/listed.txt", "Old|C:\\data\\Other.txt"},
           {"Old"}});
#else
    check({"files of their own",
           stored,
           tables,
           "added 6, skipped 0, conflicting",
           {"C:/data/plain.txt|same", "c:\\DATA\\PLAIN.TXT|same", "C:\\data\\Other.txt|x",
            "c:/data/other.TXT|y", "c:/DATA/LISTED.txt|n", "C:\\Dir\\|d", "C:\\|root"},
           {"Old|C:/data/listed.txt", "Old|c:/data/plain.txt", "Old|c:/data/OTHER.txt"},
           {"Old"}});
#endif
}

}  // namespace
}  // namespace pathwick
