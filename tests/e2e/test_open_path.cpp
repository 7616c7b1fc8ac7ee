// Double-clicking a stored path hands it to the desktop's default
// application (Qt runs xdg-open with a file URL): the path has to arrive as
// one argument, byte for byte, whatever its name holds, and a path that is
// gone gets a message box instead.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "support/case_name.h"
#include "support/fixture_db.h"
#include "support/open_recorder.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr const char* kMissingTitle = "File Not Found";

// The tree's rows: "Ungrouped", the one stored path, "Current Notes".
constexpr int kPathRow = 1;

enum class Kind { file, directory, missing };

struct PathCase {
    const char* name;
    const char* file_name;  // in a folder of the session's own
    Kind kind;
};

std::filesystem::path make_fixture_path(const XDisplaySession& session, const PathCase& path_case) {
    const auto folder = session.dirs().root() / "files";
    std::filesystem::create_directories(folder);
    const auto path = folder / path_case.file_name;
    if (path_case.kind == Kind::directory) std::filesystem::create_directory(path);
    // With some text in it: an empty file is not text/plain to every MIME lookup.
    if (path_case.kind == Kind::file) std::ofstream(path) << "some text\n";
    return path;
}

void store_path(const XDisplaySession& session, const std::string& path) {
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    // Bound, not written into the SQL: the names hold quotes.
    db.exec("INSERT INTO notes (note_text, file_path) VALUES ('a note', ?)", {path});
}

bool window_shown(PathwickProcess& app, const std::string& title) {
    return !visible_windows(app.session().x(), app.pid(), title).empty();
}

class OpenPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(OpenPath, DoubleClickHandsThePathToTheDefaultApplication) {
    const PathCase& path_case = GetParam();
    XDisplaySession session(wide_screen());
    const OpenRecorder recorder(session, {"text/plain", "inode/directory"});
    const std::string path = make_fixture_path(session, path_case).string();
    store_path(session, path);
    PathwickProcess app = PathwickProcess::start_shown(session);
    app.select_tree_row(kPathRow);
    const auto row = app.wait_for_selected_tree_row();
    ASSERT_TRUE(row) << "no row of the tree is selected";

    app.double_click_tree_row(*row);
    if (path_case.kind == Kind::missing) {
        ASSERT_TRUE(app.wait_for_window(kMissingTitle));
        session.key("Return");
        EXPECT_TRUE(wait_until([&] { return !window_shown(app, kMissingTitle); }));
        EXPECT_FALSE(recorder.wait_for(1, kNothingHappens))
            << "opened: " << recorder.opened().front();
    } else {
        // xdg-open's complaints, if any, go to pathwick's standard error.
        ASSERT_TRUE(recorder.wait_for(1)) << "nothing was opened:\n" << app.process().stderr_text();
        EXPECT_EQ(recorder.opened(), std::vector<std::string>{path});
        EXPECT_FALSE(window_shown(app, kMissingTitle));
    }
    EXPECT_EQ(app.process().stdout_text(), "");
    EXPECT_TRUE(app.process().running());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenPath,
    ::testing::Values(
        PathCase{.name = "PlainFile", .file_name = "notes.txt", .kind = Kind::file},
        PathCase{.name = "Directory", .file_name = "old projects", .kind = Kind::directory},
        PathCase{.name = "Spaces", .file_name = " two  spaces .txt", .kind = Kind::file},
        PathCase{.name = "Quotes", .file_name = "it's a \"quoted\" name.txt", .kind = Kind::file},
        PathCase{.name = "NonAscii", .file_name = "résumé ünï.txt", .kind = Kind::file},
        // An option to a program that took the name alone, unguarded.
        PathCase{.name = "LeadingDash", .file_name = "-rf notes.txt", .kind = Kind::file},
        // What a file URL encodes, and what a shell would expand.
        PathCase{.name = "UrlCharacters", .file_name = "100% #1?a=b&c.txt", .kind = Kind::file},
        PathCase{
            .name = "ShellCharacters", .file_name = "$(id) `id` $HOME | *.txt", .kind = Kind::file},
        // Names that are the file system's bytes, not UTF-8 text.
        PathCase{.name = "NotUtf8", .file_name = "bad\xff\xfe.txt", .kind = Kind::file},
        PathCase{.name = "LoneByteFolder", .file_name = "\x80", .kind = Kind::directory},
        PathCase{.name = "LineBreak", .file_name = "two\nlines.txt", .kind = Kind::file},
        PathCase{.name = "Missing", .file_name = "gone.txt", .kind = Kind::missing},
        // Not found under the name that U+FFFD in place of its bytes would give.
        PathCase{.name = "MissingNotUtf8", .file_name = "gone\xff.txt", .kind = Kind::missing}),
    testkit::CaseName());

}  // namespace
}  // namespace pathwick::testkit
