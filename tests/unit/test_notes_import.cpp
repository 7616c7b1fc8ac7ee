// Importing an export: a round trip into an empty home gives back every row,
// a second import adds nothing, a differing note is reported and kept, and a
// file that is no export is refused with where and why, changing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/notes_files/notes_export.h"
#include "app/notes_files/notes_import.h"
#include "support/fixture_db.h"
#include "support/stream_capture.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

namespace fs = std::filesystem;
using testkit::FixtureDb;
using testkit::StreamCapture;
using testkit::TempHome;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each name stands for a separate data folder under one temporary home. A test seeds a database
// there, turns it into text with export_of and feeds text to import_into. Since export_of returns
// the whole file, comparing two strings compares two homes row by row.
class NotesImport : public ::testing::Test {
  protected:
    // Two homes' data folders, each with its own database.
    fs::path folder(const char* name) const { return home_.root() / name; }
    fs::path db_of(const char* name) const { return folder(name) / "pathwick.db"; }

    std::string export_of(const char* name) {
        const fs::path file = home_.root() / (std::string(name) + ".json");
        EXPECT_EQ(export_notes(folder(name).string(), file.string()), 0);
        return read_file(file);
    }

    // The import's standard output, and its status.
    std::pair<std::string, int> import_into(const char* name, const std::string& text) {
        const fs::path file = home_.root() / "import.json";
        // The temporary stream closes at the end of this statement, so the import finds the whole
        // text on disk. A later call overwrites the same file.
        std::ofstream(file, std::ios::binary) << text;
        StreamCapture out(std::cout);
        const int status = import_notes(folder(name).string(), file.string());
        return {out.text().toStdString(), status};
    }

    TempHome home_;
};

TEST_F(NotesImport, ARoundTripIntoAnEmptyHomeGivesBackEveryRowAndASecondAddsNothing) {
    fs::create_directories(folder("old"));
    {
        FixtureDb db(db_of("old"));
        db.create_schema();
        // The cast stores raw bytes as text, here '/', FF and ".txt", while X'2F626C6F62' without
        // a cast stays a blob holding "/blob". The six rows so put plain text, odd bytes, NULL, a
        // blob and a note of 10 MiB through the round trip.
        db.exec(
            "INSERT INTO notes (file_path, note_text) VALUES ('/plain', 'one'), "
            "(CAST(X'2FFF2E747874' AS TEXT), 'not utf-8'), (NULL, 'no path'), "
            "(X'2F626C6F62', NULL), ('/dir', 'a folder'), "
            "('/big', printf('%.*c', 10485760, 'x'))");
        db.exec("INSERT INTO groups (name) VALUES ('Work'), ('Work'), ('Ungrouped'), (NULL)");
        // Two groups are named Work and '/plain' is in both, so groups of one name may not be
        // merged here. '/no note' has a membership but no row in notes, and must come through as
        // well.
        db.exec(
            "INSERT INTO file_groups (file_path, group_id) VALUES ('/plain', 1), ('/plain', 2), "
            "(CAST(X'2FFF2E747874' AS TEXT), 3), (X'2F626C6F62', 4), ('/no note', 1)");
        db.exec("INSERT INTO Current_notes (note_text) VALUES ('now'), (''), (NULL)");
        // The next start gives the notes their times, first seen then.
        db.create_schema();
    }
    const std::string exported = export_of("old");

    const auto [report, status] = import_into("new", exported);
    EXPECT_EQ(status, 0);
    // The nine are six notes and three current notes; groups and memberships are restored but not
    // counted.
    EXPECT_EQ(report, "added 9, skipped 0, conflicting 0\n");
    // The same rows, ids and all: an empty home takes them in the same order.
    EXPECT_EQ(export_of("new"), exported);

    const auto [again, again_status] = import_into("new", exported);
    EXPECT_EQ(again_status, 0);
    // Each counted row is now recognised, even the note with a NULL path and the NULL current
    // note. In SQL, NULL = NULL is not true, so a lookup by = alone would add those again.
    EXPECT_EQ(again, "added 0, skipped 9, conflicting 0\n");
    EXPECT_EQ(export_of("new"), exported);
}

TEST_F(NotesImport, ADifferingNoteIsReportedAndKeptAndNewPathsJoinTheirGroups) {
    fs::create_directories(folder("mine"));
    {
        FixtureDb db(db_of("mine"));
        db.create_schema();
        db.exec("INSERT INTO notes (file_path, note_text) VALUES ('/shared', 'mine')");
        db.exec("INSERT INTO groups (name) VALUES ('Work')");
    }
    // The ids hold only within the file: group_id 3 means the file's Work, which has to be matched
    // to the stored Work by name, whatever id that one has.
    const auto [report, status] = import_into("mine", R"({"format": "pathwick", "version": 1,
        "notes": [{"id": 7, "file_path": "/shared", "note_text": "theirs"},
                  {"id": 8, "file_path": "/new", "note_text": "fresh"}],
        "groups": [{"id": 3, "name": "Work"}, {"id": 4, "name": "Home"}],
        "memberships": [{"id": 1, "file_path": "/new", "group_id": 3},
                        {"id": 2, "file_path": "/new", "group_id": 4},
                        {"id": 3, "file_path": "/shared", "group_id": 4}],
        "current_notes": []})");
    // Keeping the stored note is no failure, so the status is 0. The one added row is '/new'; the
    // new group Home and the two new memberships do not count.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report,
              "kept the stored note of '/shared', which differs from the imported one\n"
              "added 1, skipped 0, conflicting 1\n");
    FixtureDb db(db_of("mine"));
    EXPECT_EQ(db.rows("SELECT file_path, note_text FROM notes ORDER BY id"),
              (std::vector<std::string>{"/shared|mine", "/new|fresh"}));
    // "Work" was there already; "Home" is new. The stored path's groups stay as they were.
    EXPECT_EQ(db.rows("SELECT g.name, fg.file_path FROM file_groups fg JOIN groups g ON "
                      "g.id = fg.group_id ORDER BY fg.id"),
              (std::vector<std::string>{"Work|/new", "Home|/new"}));
}

TEST_F(NotesImport, AFileThatIsNoExportIsRefusedWithWhereAndChangesNothing) {
    // With a "notes" array between them, head and rest form a whole export, so a case built on
    // them spoils one thing and the message has to come from that.
    const std::string head = R"({"format": "pathwick", "version": 1, )";
    const std::string rest = R"("groups": [], "memberships": [], "current_notes": []})";
    // Nesting counts the document as level 1: notes is 2, its row 3, note_text 4, and five more
    // [0] reach level 9, the first beyond 8. Under the odd name the array is level 2, so seven [0]
    // reach 9. The column in the first case is as exact: its text is 11 characters long with the
    // last space, and the parser stops at the 12th.
    const struct {
        const char* name;
        // 1e400 is beyond a double's largest value, about 1.8e308. 18446744073709551615 is 2^64 -
        // 1, while a signed 64-bit integer ends at 9223372036854775807. The escaped é is the two
        // UTF-8 bytes C3 A9, and the message names the first.
        std::string text;
        const char* says;
    } cases[] = {
        {"not json", "{\"format\": ", "not JSON: parse error at line 1, column 12"},
        {"an array", "[]", "the file: not a JSON object"},
        {"another format", R"({"format": "notes", "version": 1})", "format: not a pathwick export"},
        {"a later version", R"({"format": "pathwick", "version": 2})",
         "version: this pathwick reads version 1 only"},
        {"no notes", head + rest, "notes: missing"},
        {"notes not an array", head + R"("notes": {}, )" + rest, "notes: not an array"},
        {"a row that is no object", head + R"("notes": [1], )" + rest, "notes[0]: not an object"},
        {"a missing column", head + R"("notes": [{"id": 1, "file_path": "/a"}], )" + rest,
         "notes[0]: no \"note_text\""},
        {"a value of no kind",
         head + R"("notes": [{"id": 1, "file_path": "/a", "note_text": ""}], )" +
             R"("groups": [{"id": [], "name": "G"}], "memberships": [], "current_notes": []})",
         "groups[0].id: expected text, null, a number"},
        {"a path of no kind",
         head + R"("notes": [{"id": 1, "file_path": true, "note_text": ""}], )" + rest,
         "notes[0].file_path: expected text, null, {\"text_hex\""},
        // The database would keep it as the text "1.23456789012346e+29".
        {"a number as a path",
         head + R"("notes": [{"id": 1, "file_path": 123456789012345678901234567890, )" +
             R"("note_text": ""}], )" + rest,
         "notes[0].file_path: a number where text belongs"},
        {"a number as a note",
         head + R"("notes": [], "groups": [], "memberships": [], )" +
             R"("current_notes": [{"id": 1, "note_text": 7}]})",
         "current_notes[0].note_text: a number where text belongs"},
        {"a number beyond a double",
         head + R"("notes": [], "groups": [], "memberships": [{"id": 1, "file_path": "/a", )" +
             R"("group_id": 1e400}], "current_notes": []})",
         "memberships[0].group_id: the number 1e400 is out of range"},
        {"nested 100,000 deep",
         head + R"("notes": [{"id": 1, "file_path": "/a", "note_text": )" +
             std::string(100000, '[') + std::string(100000, ']') + "}], " + rest,
         "notes[0].note_text[0][0][0][0][0]: values nested deeper than 8 levels"},
        // A member's name is shown escaped, so that the message stays one line.
        {"nested deep under an odd name",
         R"({"a\nb": )" + std::string(9, '[') + std::string(9, ']') + "}",
         "\"a\\nb\"[0][0][0][0][0][0][0]: values nested deeper than 8 levels"},
        {"hex that is not",
         head + R"("notes": [{"id": 1, "file_path": {"blob_hex": "zz"}, "note_text": ""}], )" +
             rest,
         "notes[0].file_path.blob_hex: 'z' is no hex digit"},
        {"hex that is not ASCII",
         head + R"("notes": [{"id": 1, "file_path": {"text_hex": "\u00e9"}, "note_text": ""}], )" +
             rest,
         "notes[0].file_path.text_hex: the byte 0xC3 is no hex digit"},
        {"odd hex",
         head + R"("notes": [{"id": 1, "file_path": {"text_hex": "abc"}, "note_text": ""}], )" +
             rest,
         "notes[0].file_path.text_hex: an odd number of hex digits"},
        {"a number too large",
         head + R"("notes": [{"id": 18446744073709551615, "file_path": "/a", "note_text": ""}], )" +
             rest,
         "notes[0].id: a number too large to store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCapture err(std::cerr);
        const auto [out, status] = import_into("fresh", c.text);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, "");
        const std::string line = err.text().toStdString();
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        // The cases share one folder and the check runs after each, so none may leave a database,
        // even when the fault follows a valid row, as in groups[0].id. A change that stores rows
        // while still reading the file would break this.
        EXPECT_FALSE(fs::exists(db_of("fresh")));
    }
}

// The limits themselves: an export may nest as deep as the limit and be as
// large as it, one level or one byte more is refused.
TEST_F(NotesImport, NestingAndSizeAreReadUpToTheirLimits) {
    // For 8 levels this gives seven brackets, since the document itself is the first. An export
    // writes no "extra", yet the reader has to accept it, or the limit could not be tested on its
    // own.
    const auto nested = [](int levels) {
        // The document is the first level; "extra" holds the rest.
        return R"({"format": "pathwick", "version": 1, "notes": [], "groups": [], )"
               R"("memberships": [], "current_notes": [], "extra": )" +
               std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_NO_THROW(read_export(nested(kMaxImportNesting)));
    EXPECT_THROW(read_export(nested(kMaxImportNesting + 1)), ImportError);

    const fs::path file = home_.root() / "sparse.json";
    std::ofstream{file};
    // Growing an empty file fills it with zeros, which a file system with sparse files need not
    // store. Zeros are no JSON, but read_import_source returns the bytes unparsed, so the size
    // alone decides.
    fs::resize_file(file, kMaxImportBytes);
    EXPECT_EQ(read_import_source(file.string()).size(), kMaxImportBytes);
    fs::resize_file(file, kMaxImportBytes + 1);
    // The message is compared too, so the exception is caught by hand; ADD_FAILURE is reached only
    // if nothing was thrown.
    try {
        read_import_source(file.string());
        ADD_FAILURE() << "a file over the limit was read";
    } catch (const ImportError& error) {
        EXPECT_STREQ(error.what(), "larger than 64 MiB, more than any export holds");
    }
}

}  // namespace
}  // namespace pathwick
