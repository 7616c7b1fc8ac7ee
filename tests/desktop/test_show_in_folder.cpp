// "Open Containing Folder" on a path's row, with the real program: the
// session's file manager is asked to show the file selected in its folder
// (org.freedesktop.FileManager1.ShowItems: our stand-in on a private bus, and
// real Nemo); without one, or when it fails, the folder itself is opened.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>

#include "desktop_checks.h"
#include "support/case_name.h"
#include "support/desktop_stand_in.h"
#include "support/fixture_db.h"
#include "support/open_recorder.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

// The local path of a file URI, as a file manager reads it: "file://", then
// the path with its %XX escapes decoded; nothing when it is not one (a
// space or a byte outside ASCII left unescaped).
std::optional<std::string> path_of_uri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.rfind(scheme, 0) != 0) return std::nullopt;
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        const unsigned char byte = uri[i];
        if (byte <= ' ' || byte >= 0x7F) return std::nullopt;
        if (byte != '%') {
            path += static_cast<char>(byte);
            continue;
        }
        if (i + 2 >= uri.size()) return std::nullopt;
        path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return path;
}

// A folder with a file whose name needs escaping in a URI, stored with a note;
// their names are `folder` and `file` (any bytes).
struct StoredFile {
    fs::path folder;
    fs::path file;
};

StoredFile store_a_file(const XDisplaySession& session, const std::string& folder = "Reports 2026",
                        const std::string& file = "Grüße plan, #2.txt") {
    StoredFile stored;
    stored.folder = session.dirs().root() / "files" / folder;
    fs::create_directories(stored.folder);
    stored.file = stored.folder / file;
    std::ofstream(stored.file) << "plan\n";
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    db.exec("INSERT INTO notes (note_text, file_path) VALUES ('a note', ?)",
            {stored.file.string()});
    return stored;
}

// Shows the window on the session bus `bus` and picks "Open Containing
// Folder", the second entry of the first path row's menu.
PathwickProcess open_containing_folder(XDisplaySession& session, SessionBus& bus) {
    PathwickProcess::Options options;
    options.environment_overrides = {bus.environment_entry()};
    PathwickProcess app = PathwickProcess::start_shown(session, options);
    app.select_tree_row(1);
    const auto row = app.wait_for_selected_tree_row();
    if (!row) throw std::runtime_error("no row of the tree is selected");
    if (!app.open_row_menu(*row)) throw std::runtime_error("the row's menu did not open");
    session.key("Down Down Return");
    return app;
}

enum class FileManager { none, answering, failing };

struct ShowCase {
    const char* name;
    FileManager file_manager;
    bool asked;          // ShowItems was called with the file
    bool folder_opened;  // the folder went to the desktop's opener
};

class ShowInFolder : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowInFolder, TheFileManagerShowsTheFileOrTheFolderOpens) {
    XDisplaySession session(wide_screen());
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    std::optional<DesktopStandIn> file_manager;
    if (GetParam().file_manager != FileManager::none) {
        file_manager.emplace(session, bus, PATHWICK_DESKTOP_STAND_IN,
                             GetParam().file_manager == FileManager::failing
                                 ? "failing-file-manager"
                                 : "file-manager");
    }
    const OpenRecorder recorder(session, {"inode/directory", "text/plain"});
    // Names that are not UTF-8 reach the file manager and the opener as their bytes.
    const auto [folder, file] = store_a_file(session, "Reports \x80", "Grüße plan, #2 \xff.txt");
    PathwickProcess app = open_containing_folder(session, bus);

    if (GetParam().asked) {
        const auto calls = file_manager->wait_for_lines("ShowItems ");
        ASSERT_EQ(calls.size(), 1u) << file_manager->log();
        // "ShowItems URI startup=": one URI, and no startup id.
        const std::string uri = calls[0].substr(10, calls[0].rfind(" startup=") - 10);
        EXPECT_EQ(path_of_uri(uri), file.string()) << calls[0];
        EXPECT_TRUE(calls[0].ends_with(" startup=")) << calls[0];
    }
    if (GetParam().folder_opened) {
        ASSERT_TRUE(recorder.wait_for(1)) << app.process().stderr_text();
        EXPECT_EQ(recorder.opened(), std::vector<std::string>{folder.string()});
    } else {
        EXPECT_FALSE(recorder.wait_for(1, kNothingHappens)) << recorder.opened().front();
    }
    // No "Error" box: the folder opened one way or the other.
    EXPECT_FALSE(app.wait_for_window("Error", kNothingHappens));
}

INSTANTIATE_TEST_SUITE_P(
    FileManagers, ShowInFolder,
    ::testing::Values(ShowCase{"file_manager_on_the_bus", FileManager::answering, true, false},
                      ShowCase{"file_manager_fails", FileManager::failing, true, true},
                      ShowCase{"no_file_manager", FileManager::none, false, true}),
    testkit::CaseName());

// Real Nemo, which serves FileManager1 while it runs: its window of the
// folder opens with the file selected, as its status bar (read through
// AT-SPI) says.
TEST(ShowInFolder, NemoShowsTheFolderWithTheFileSelected) {
    XDisplaySession session(wide_screen());
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    start_accessibility_bus(session, bus);
    ChildProcess& nemo = session.start({"/usr/bin/nemo", "--no-default-window"}, {},
                                       {bus.environment_entry(), "NO_AT_BRIDGE=0"});
    ASSERT_TRUE(bus.wait_for_name("org.freedesktop.FileManager1", true, milliseconds(20000)))
        << nemo.stderr_text();
    const auto [folder, file] = store_a_file(session);

    PathwickProcess app = open_containing_folder(session, bus);
    ASSERT_TRUE(wait_until(
        [&] {
            return !visible_windows(session.x(), nemo.pid(), folder.filename().string()).empty();
        },
        milliseconds(20000)))
        << "no Nemo window of the folder:\n"
        << nemo.stderr_text() << app.process().stderr_text();

    std::vector<std::string> environment = session.environment();
    environment.push_back(bus.environment_entry());
    // Nemo fills its status bar once the folder is read: "NAME" selected
    // (its quotes are the locale's).
    std::string status_bar;
    const auto says_selected = [&] {
        const std::string text =
            run_command({"/usr/bin/python3", PATHWICK_ATSPI_TREE, "nemo"}, environment,
                        session.dirs().root(), milliseconds(30000))
                .out;
        const auto at = text.find("status bar | ");
        status_bar = at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
        return at != std::string::npos && contains(status_bar, file.filename().string()) &&
               contains(status_bar, " selected");
    };
    EXPECT_TRUE(wait_until(says_selected, milliseconds(30000), milliseconds(500))) << status_bar;
}

}  // namespace
}  // namespace pathwick::testkit
