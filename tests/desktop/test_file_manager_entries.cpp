// "Add pathwick Note" in the file managers' menus: each shipped entry's
// command, expanded as its file manager expands it, reaches the running copy,
// which opens the note of each selected file and folder; and real Dolphin
// shows the entry on a folder and runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "desktop_checks.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"
#include "support/session_bus.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

const fs::path kEntries = PATHWICK_FILE_MANAGERS_DIR;

// The value of `key` in `group` of a desktop-entry-style file.
std::string entry_value(const fs::path& file, const std::string& group, const std::string& key) {
    std::istringstream lines(read_text_file(file));
    bool in_group = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[")) in_group = line == "[" + group + "]";
        if (in_group && line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return {};
}

// The README's Thunar custom action: the command in backticks in its item.
std::string thunar_command() {
    const std::string readme = read_text_file(PATHWICK_README);
    const auto item = readme.find("- **Thunar**");
    if (item == std::string::npos) return {};
    const auto start = readme.find("`pathwick --note", item);
    if (start == std::string::npos || start > readme.find("\n\n", item)) return {};
    return readme.substr(start + 1, readme.find('`', start + 1) - start - 1);
}

// A command line of plain words, its selection field code (%F) replaced by
// the selected paths, each one argument: what Dolphin (KIO), Nemo 5.6 and
// Thunar all make of it.
std::vector<std::string> expanded(const std::string& command,
                                  const std::vector<fs::path>& selected) {
    std::vector<std::string> arguments;
    std::istringstream words(command);
    for (std::string word; words >> word;) {
        if (word != "%F") {
            arguments.push_back(word);
            continue;
        }
        for (const fs::path& path : selected) arguments.push_back(path.string());
    }
    return arguments;
}

// A folder `pathwick` on PATH: the built program, as the package installs it.
std::string path_with_pathwick(const fs::path& root) {
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    fs::create_symlink(pathwick_executable(), bin / "pathwick");
    const char* path = std::getenv("PATH");
    return "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin");
}

std::vector<std::string> stored_notes(const XDisplaySession& session) {
    FixtureDb db(session.dirs().db_path());
    return db.rows("SELECT file_path, note_text FROM notes ORDER BY id");
}

struct Entry {
    const char* name;
    // The command the file manager runs for `selected`, and where.
    std::function<std::vector<std::string>(const std::vector<fs::path>& selected)> command;
};

TEST(FileManagerEntries, EachCommandReachesTheRunningCopy) {
    const Entry entries[] = {
        {"Dolphin service menu",
         [](const std::vector<fs::path>& selected) {
             return expanded(entry_value(kEntries / "pathwick-note.desktop",
                                         "Desktop Action addPathwickNote", "Exec"),
                             selected);
         }},
        {"Nemo action",
         [](const std::vector<fs::path>& selected) {
             return expanded(
                 entry_value(kEntries / "pathwick-note.nemo_action", "Nemo Action", "Exec"),
                 selected);
         }},
        {"Thunar custom action",
         [](const std::vector<fs::path>& selected) {
             return expanded(thunar_command(), selected);
         }},
        // Nautilus runs a script in the folder it shows, with the selected
        // items' names as its arguments.
        {"Nautilus script",
         [](const std::vector<fs::path>& selected) {
             std::vector<std::string> command{(kEntries / "Add pathwick Note").string()};
             for (const fs::path& path : selected) command.push_back(path.filename().string());
             return command;
         }},
    };
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const std::string path = path_with_pathwick(session.dirs().root());

    std::vector<std::string> expected;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        // The folder shown, and the names in it, need not be UTF-8: each
        // reaches the copy as its bytes.
        const fs::path folder = session.dirs().root() / "files" / (entry.name + std::string("\x80"));
        const fs::path file = folder / "Grüße plan.txt";
        const fs::path odd_file = folder / "bad\xff\xfe.txt";
        const fs::path odd_folder = folder / "Reports \xe9";
        fs::create_directories(odd_folder);
        std::ofstream(file) << "plan\n";
        std::ofstream(odd_file) << "plan\n";
        const std::vector<fs::path> selected{file, odd_file, odd_folder};
        const std::vector<std::string> command = entry.command(selected);
        ASSERT_GT(command.size(), 1u) << "no command for the entry";

        // env finds the command on the PATH given, as the file manager would.
        std::vector<std::string> run{"/usr/bin/env"};
        run.insert(run.end(), command.begin(), command.end());
        session.start(run, folder, {path});
        for (const char* what : {"file", "odd file", "odd folder"}) {
            ASSERT_TRUE(app.save_in_note_editor(what + std::string(" via ") + entry.name))
                << "no note editor for the " << what << ", or it stayed open";
        }
        expected.push_back(file.string() + "|file via " + entry.name);
        expected.push_back(odd_file.string() + "|odd file via " + entry.name);
        expected.push_back(odd_folder.string() + "|odd folder via " + entry.name);
        EXPECT_TRUE(wait_until([&] { return stored_notes(session) == expected; }))
            << ::testing::PrintToString(stored_notes(session));
    }
}

// Real Dolphin reads the service menu where the package puts it (below a
// folder of XDG_DATA_DIRS), offers "Add pathwick Note" in a folder's menu,
// and running it opens the folder's note in the running copy.
TEST(FileManagerEntries, DolphinOffersTheEntryOnAFolderAndRunsIt) {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    ChildProcess& launcher =
        session.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, {},
                      {bus.environment_entry()});
    ASSERT_TRUE(bus.wait_for_name("org.a11y.Bus", true)) << launcher.stderr_text();
    const fs::path data = session.dirs().root() / "share";
    fs::create_directories(data / "kio/servicemenus");
    fs::copy_file(kEntries / "pathwick-note.desktop",
                  data / "kio/servicemenus/pathwick-note.desktop");
    const fs::path folder = session.dirs().root() / "Grüße Projekt";
    fs::create_directories(folder);
    std::ofstream(folder / "plan.txt") << "plan\n";

    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const std::vector<std::string> dolphin_environment{
        bus.environment_entry(), "XDG_DATA_DIRS=" + data.string() + ":/usr/share",
        path_with_pathwick(session.dirs().root())};
    ChildProcess& dolphin =
        session.start({"/usr/bin/dolphin", folder.string()}, {}, dolphin_environment);
    ASSERT_TRUE(wait_until([&] { return !visible_windows(session.x(), dolphin.pid()).empty(); },
                           milliseconds(20000)))
        << dolphin.stderr_text();
    // The menu key opens the menu of the folder shown (no item is selected:
    // which item a key reaches while Dolphin still lists the folder is a
    // race). Its last entries, as in a file's menu, are "Add pathwick Note",
    // a separator and "Properties": Up twice from the top reaches the entry.
    // A key reaches the menu only once it shows, and Dolphin may take a
    // while to take keys after its window shows: the menu is asked for
    // until it comes.
    // A menu is a popup of at least 100 pixels each way; a tooltip is smaller.
    const auto menu_shown = [&] {
        return popup_window(session.x(), dolphin.pid(), 100).has_value();
    };
    const bool ran = wait_until(
        [&] {
            if (!menu_shown()) {
                session.key("Menu");
                if (!wait_until(menu_shown, milliseconds(3000))) return false;
            }
            session.key("Up Up Return");
            return app.wait_for_window("Edit Note", milliseconds(5000)).has_value();
        },
        milliseconds(60000));
    if (!ran) session.screenshot(session.log_dir() / "dolphin.png");
    ASSERT_TRUE(ran) << "Dolphin's menu did not run \"Add pathwick Note\" (the screen: "
                     << (session.log_dir() / "dolphin.png") << ")\n"
                     << dolphin.stderr_text();

    ASSERT_TRUE(app.save_in_note_editor("from Dolphin")) << "the note editor stayed open";
    EXPECT_TRUE(wait_until([&] {
        return stored_notes(session) == std::vector<std::string>{folder.string() + "|from Dolphin"};
    })) << ::testing::PrintToString(stored_notes(session));
}

}  // namespace
}  // namespace pathwick::testkit
