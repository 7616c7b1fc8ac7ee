// When each note was made and last changed: kept beside the four tables,
// moved on by the store's writes, carried by an export and its import.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/notes_files/export_reader.h"
#include "app/notes_files/notes_export.h"
#include "app/notes_files/notes_import.h"
#include "db/database.h"
#include "support/fixture_db.h"
#include "support/stream_capture.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

namespace fs = std::filesystem;
using testkit::FixtureDb;
using testkit::TempHome;

const std::string kTimes =
    "SELECT file_path, created, changed, first_seen FROM note_times ORDER BY file_path";

// One row of note_times as text: the two times in their UTC form, and first_seen as "0" or "1".
struct Times {
    std::string created;
    std::string changed;
    std::string first_seen;
};

// "2027-01-03T21:30:05.123Z" as milliseconds since 1970.
std::int64_t milliseconds_of(const std::string& utc) {
    using namespace std::chrono;
    // Reads a number at a fixed place in the text, so it holds only for the full form with three
    // digits of milliseconds. Leading zeros are fine, as stoi reads base ten: "08" gives 8.
    const auto number = [&](std::size_t at, std::size_t digits) {
        return std::stoi(utc.substr(at, digits));
    };
    // Dividing a year by two numbers builds a date from year, month and day, and sys_days counts
    // its days since 1970. "1970-01-02T00:00:01.500Z" gives one day, 86400000, plus 1500, so
    // 86401500.
    const sys_days day = year(number(0, 4)) / number(5, 2) / number(8, 2);
    const auto time = day + hours(number(11, 2)) + minutes(number(14, 2)) + seconds(number(17, 2)) +
                      milliseconds(number(20, 3));
    return duration_cast<milliseconds>(time.time_since_epoch()).count();
}

// Each name passed to the helpers is a separate home folder below the test's temporary root, so
// one test can export from one home and import into another.
class NoteTimes : public ::testing::Test {
  protected:
    fs::path folder(const char* name) const { return home_.root() / name; }
    // The export and import are given only the folder, so this name has to be the one they open
    // inside it.
    std::string db_of(const char* name) const { return (folder(name) / "pathwick.db").string(); }

    // The path's times, or nothing.
    std::optional<Times> times_of(const char* name, const std::string& path) {
        // Opens a connection of its own for each call, so the result is what has been written to
        // the file, even while a Database is open on it. The three columns come back as one text,
        // split again below at the bars, which the times do not contain.
        const auto rows =
            FixtureDb(db_of(name))
                .rows(
                    "SELECT created || '|' || changed || '|' || first_seen FROM note_times WHERE "
                    "file_path = '" +
                    path + "'");
        // No row is an answer of its own: the tests use it to see that times went away with their
        // note.
        if (rows.empty()) return std::nullopt;
        std::stringstream parts(rows.front());
        Times times;
        std::getline(parts, times.created, '|');
        std::getline(parts, times.changed, '|');
        std::getline(parts, times.first_seen, '|');
        return times;
    }

    // The times are to the millisecond: a later write gets a later time.
    static void let_time_pass() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

    TempHome home_;
};

// Follows one note through its life in one store: made, saved with the same text, edited, relinked
// and deleted. Each step compares with times read earlier, so the order matters.
TEST_F(NoteTimes, CreatedStaysAndChangedMovesOnlyWhenTheTextDoes) {
    fs::create_directories(folder("home"));
    Database database(db_of("home"));
    database.create_schema();
    NoteStore& store = database.store();
    store.save_note(std::string("/srv/a"), "first");
    const Times made = *times_of("home", "/srv/a");
    // A new note takes both times from the same moment, so they match exactly and not just
    // closely.
    EXPECT_EQ(made.created, made.changed);
    // The store made this note itself, so its creation time is known and not marked as first seen.
    EXPECT_EQ(made.first_seen, "0");
    // The fixed length of 24 characters and the closing Z are what let times be compared as text
    // further down.
    EXPECT_EQ(made.created.size(), std::string("2027-01-03T21:30:05.123Z").size()) << made.created;
    EXPECT_EQ(made.created.back(), 'Z');

    let_time_pass();
    store.save_note(std::string("/srv/a"), "first");
    EXPECT_EQ(times_of("home", "/srv/a")->changed, made.changed) << "the same text is no change";

    let_time_pass();
    // One call with two cases: "/srv/a" has a note and is edited, "/srv/b" has none and is
    // created.
    store.save_note_of_each({std::string("/srv/a"), std::string("/srv/b")}, "second");
    const Times edited = *times_of("home", "/srv/a");
    EXPECT_EQ(edited.created, made.created);
    // A comparison of text, which agrees with the order in time because all parts have a fixed
    // width and run from year to millisecond.
    EXPECT_GT(edited.changed, made.changed);
    // All paths of one call get the same time: the moment "/srv/b" was created is the moment
    // "/srv/a" was changed.
    EXPECT_EQ(times_of("home", "/srv/b")->created, edited.changed);

    // A relinked note keeps its times; a deleted one takes them along.
    ASSERT_TRUE(store.relink(std::string("/srv/a"), "/srv/moved").done());
    EXPECT_FALSE(times_of("home", "/srv/a"));
    EXPECT_EQ(times_of("home", "/srv/moved")->created, made.created);
    store.delete_filepath(std::string("/srv/moved"));
    EXPECT_FALSE(times_of("home", "/srv/moved"));

    // What the tree reads: each path with its times, in milliseconds.
    const TreeContents contents = store.tree_contents();
    // Only "/srv/b" is left, as the other note was relinked and then deleted.
    ASSERT_EQ(contents.note_times.size(), 1u);
    // The key is made from the path's text and the index of the text type within SqlValue, so both
    // have to match to find a path's times.
    EXPECT_EQ(contents.note_times[0].first, path_hash("/srv/b", SqlValue(std::string()).index()));
    // "/srv/b" was never edited after it was made, so its changed time is still the shared time of
    // the call that created it.
    EXPECT_EQ(contents.note_times[0].second.changed, milliseconds_of(edited.changed));
    EXPECT_FALSE(contents.note_times[0].second.first_seen);
    const ChangedRows changed = store.changed_rows({std::string("/srv/b")});
    ASSERT_TRUE(changed.paths.at(0).times);
    EXPECT_EQ(changed.paths[0].times->created, milliseconds_of(edited.changed));
}

// A note made before the times were kept (by an older copy, or another
// program) gets them when the program first sees it: at start-up, marked so.
TEST_F(NoteTimes, NotesFromBeforeAreFirstSeenAtStartUp) {
    fs::create_directories(folder("home"));
    {
        FixtureDb db(db_of("home"));
        // A database with only the notes table: create_schema has to add note_times to it and fill
        // in the row for the note already there. The second note has no path.
        db.exec(
            "CREATE TABLE notes (id INTEGER PRIMARY KEY, note_text TEXT, file_path TEXT);"
            "INSERT INTO notes (note_text, file_path) VALUES ('old', '/srv/old'), ('x', NULL)");
    }
    {
        Database database(db_of("home"));
        database.create_schema();
        // Edited before its times exist (another program added it meanwhile).
        FixtureDb(db_of("home"))
            .exec("INSERT INTO notes (note_text, file_path) VALUES ('other', '/srv/other')");
        // This row came in after the start-up pass, so the save itself meets a note without times
        // and has to mark it as first seen, although it writes a new text.
        database.store().save_note(std::string("/srv/other"), "edited");
    }
    const Times old = *times_of("home", "/srv/old");
    EXPECT_EQ(old.first_seen, "1");
    EXPECT_EQ(old.created, old.changed);
    EXPECT_EQ(times_of("home", "/srv/other")->first_seen, "1");
    // Two rows for three notes: the one with a NULL path gets no times.
    EXPECT_EQ(FixtureDb(db_of("home")).rows("SELECT count(*) FROM note_times"),
              std::vector<std::string>{"2"});
    // A second start leaves them as they are.
    let_time_pass();
    // The Database lives for this one statement, so it is closed again before the times are read.
    // The wait before it makes a second stamping visible as a later time.
    Database(db_of("home")).create_schema();
    EXPECT_EQ(times_of("home", "/srv/old")->created, old.created);
}

// An export carries the times and an import into another home keeps them; an
// export from before them still imports, its notes first seen then.
TEST_F(NoteTimes, AnExportCarriesThemAndAnOlderOneStillImports) {
    fs::create_directories(folder("old"));
    {
        Database database(db_of("old"));
        database.create_schema();
        database.store().save_note(std::string("/srv/a"), "a");
    }
    const Times made = *times_of("old", "/srv/a");
    const fs::path file = home_.root() / "notes.json";
    ASSERT_EQ(export_notes(folder("old").string(), file.string()), 0);
    std::stringstream exported;
    // Handing over the stream's buffer copies the whole file in one step.
    exported << std::ifstream(file).rdbuf();
    // The closing brace is part of the search: the two times must be the last fields of the note,
    // with changed right after created.
    EXPECT_NE(exported.str().find("\"created\":\"" + made.created + "\",\"changed\":\"" +
                                  made.changed + "\"}"),
              std::string::npos)
        << exported.str();

    // Without a gap, an import that stamped the present time could match the exported one by
    // chance.
    let_time_pass();
    {
        testkit::StreamCapture out(std::cout);
        // The test never creates the "new" folder, so the import has to set up the home as well as
        // the database.
        ASSERT_EQ(import_notes(folder("new").string(), file.string()), 0);
    }
    const Times imported = *times_of("new", "/srv/a");
    EXPECT_EQ(imported.created, made.created);
    EXPECT_EQ(imported.changed, made.changed);
    // Times taken from an export count as known, so the note is not marked as first seen.
    EXPECT_EQ(imported.first_seen, "0");

    // Replaces the export with one whose note has neither created nor changed. The stream is a
    // temporary and closes at the end of the statement, so the text is on disk before the import
    // reads it.
    std::ofstream(file, std::ios::trunc)
        << R"({"format":"pathwick","version":1,"notes":[{"id":1,"file_path":"/srv/b",)"
        << R"("note_text":"b"}],"groups":[],"memberships":[],"current_notes":[]})";
    {
        testkit::StreamCapture out(std::cout);
        ASSERT_EQ(import_notes(folder("new").string(), file.string()), 0);
    }
    // This second import goes into the home that already holds "/srv/a"; only the new path is
    // looked at here.
    const Times older = *times_of("new", "/srv/b");
    EXPECT_EQ(older.first_seen, "1");
    EXPECT_GT(older.created, made.created);
}

TEST_F(NoteTimes, AnImportRefusesATimeOfAnotherForm) {
    // The argument goes into the JSON as it is, so a text value has to bring its own quotes, while
    // null and 12 stand bare.
    const auto read = [](const std::string& created) {
        return read_export(R"({"format":"pathwick","version":1,"notes":[{"id":1,"file_path":"/a",)"
                           R"("note_text":"n","created":)" +
                           created + R"(}],"groups":[],"memberships":[],"current_notes":[]})");
    };
    EXPECT_EQ(std::get<std::string>(read("\"2027-01-03T21:30:05.123Z\"").notes[0][3]),
              "2027-01-03T21:30:05.123Z");
    // A time without a fraction is accepted and kept as written, not filled up to milliseconds.
    EXPECT_EQ(std::get<std::string>(read("\"2027-01-03T21:30:05Z\"").notes[0][3]),
              "2027-01-03T21:30:05Z");
    // An explicit null is allowed and stays a null value, unlike a number or a text of the wrong
    // form.
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(read("null").notes[0][3]));
    // In turn: a space in place of the T, an offset in place of the Z, a word, a bare number, and
    // a point with no digits after it.
    for (const char* bad : {"\"2027-01-03 21:30:05\"", "\"2027-01-03T21:30:05+01:00\"",
                            "\"yesterday\"", "12", "\"2027-01-03T21:30:05.Z\""}) {
        SCOPED_TRACE(bad);
        try {
            read(bad);
            // Reached only if the value was accepted, since a refusal leaves through the
            // exception.
            ADD_FAILURE() << "read";
        } catch (const ImportError& error) {
            // The message is the same for each bad value and names the place by the note's index
            // and the field.
            EXPECT_EQ(std::string(error.what()),
                      "notes[0].created: expected a UTC time such as "
                      "\"2027-01-03T21:30:05.123Z\"");
        }
    }
}

}  // namespace
}  // namespace pathwick
