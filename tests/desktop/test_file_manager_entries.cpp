// "Add pathwick Note" in the file managers' menus: each shipped entry's
// command, expanded as its file manager expands it, reaches the running copy,
// which opens the note of each selected file and folder; real Dolphin shows
// the entry on a folder and runs it, real Nemo runs it for a name that is
// not UTF-8, and real Nautilus finds the script where the README links it
// and runs it for a name that is not UTF-8 either.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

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

// The README's Nautilus commands: the indented lines below its item.
std::string nautilus_commands() {
    const std::string readme = read_text_file(PATHWICK_README);
    const auto item = readme.find("- **Nautilus**");
    if (item == std::string::npos) return {};
    std::istringstream lines(readme.substr(item));
    std::string commands;
    bool in_block = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("      ")) {
            in_block = true;
            commands += line.substr(6) + "\n";
        } else if (in_block) {
            break;
        }
    }
    return commands;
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

// Saves `text` in the note editor a file manager's entry opened: it is then
// the one note stored, of `path`.
::testing::AssertionResult saved_as_the_only_note(PathwickProcess& app,
                                                  const XDisplaySession& session,
                                                  const fs::path& path, const std::string& text) {
    if (!app.save_in_note_editor(text)) {
        return ::testing::AssertionFailure() << "the note editor stayed open";
    }
    const std::vector<std::string> expected{path.string() + "|" + text};
    if (wait_until([&] { return stored_notes(session) == expected; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(stored_notes(session));
}

// A file URL of `path`, its bytes percent-encoded: how a name that is not
// UTF-8 reaches a GTK file manager's command line, which must be text.
std::string file_url(const fs::path& path) {
    static const char* const digits = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char byte : path.string()) {
        if (std::isalnum(byte) || std::string_view("/-._~").find(char(byte)) != std::string::npos) {
            url += char(byte);
        } else {
            url += {'%', digits[byte >> 4], digits[byte & 0xF]};
        }
    }
    return url;
}

struct Entry {
    const char* name;
    // The command the file manager runs for `selected`, and where.
    std::function<std::vector<std::string>(const std::vector<fs::path>& selected)> command;
};

// Every entry the project ships for a file manager.
const std::vector<Entry>& shipped_entries() {
    static const std::vector<Entry> entries = {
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
    return entries;
}

TEST(FileManagerEntries, EachCommandReachesTheRunningCopy) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const std::string path = path_with_pathwick(session.dirs().root());

    std::vector<std::string> expected;
    for (const Entry& entry : shipped_entries()) {
        SCOPED_TRACE(entry.name);
        // The folder shown, and the names in it, need not be UTF-8: each
        // reaches the copy as its bytes.
        const fs::path folder =
            session.dirs().root() / "files" / (entry.name + std::string("\x80"));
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

// With no copy running, the entry's command becomes the running copy. It
// works in the home folder, not in the folder the file manager shows: it
// reads the settings file there (the one the copy started at login reads),
// "Set Hotkey" writes that file, and the browsed folder (a USB stick) is not
// held.
TEST(FileManagerEntries, TheCopyAnEntryStartsWorksInTheHomeFolder) {
    XDisplaySession session;
    const std::string path = path_with_pathwick(session.dirs().root());
    const fs::path home = session.dirs().home();
    const fs::path home_settings = home / "pathwick_settings.json";
    std::string hotkey = "ctrl+alt+j";
    std::ofstream(home_settings) << R"({"hotkey": ")" << hotkey << R"("})";
    const char* next_letters = "klmn";

    for (const Entry& entry : shipped_entries()) {
        SCOPED_TRACE(entry.name);
        const fs::path folder = session.dirs().root() / "browsed" / entry.name;
        fs::create_directories(folder);
        const fs::path file = folder / "plan.txt";
        std::ofstream(file) << "plan\n";
        std::vector<std::string> run{"/usr/bin/env"};
        const std::vector<std::string> command = entry.command({file});
        run.insert(run.end(), command.begin(), command.end());
        // The command execs pathwick: its process becomes the running copy.
        PathwickProcess app = PathwickProcess::of(session, session.start(run, folder, {path}));
        ASSERT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(app.pid()) + "/cwd"), home);
        ASSERT_TRUE(app.save_in_note_editor("noted"));

        // The hotkey is the home folder's.
        session.key(hotkey);
        EXPECT_TRUE(app.wait_until_main_window_hidden()) << "the hotkey " << hotkey;
        session.key(hotkey);
        ASSERT_TRUE(app.wait_for_main_window());
        hotkey = std::string("ctrl+alt+") + *next_letters++;
        app.set_hotkey(hotkey);
        EXPECT_EQ(read_text_file(home_settings), R"({"hotkey": ")" + hotkey + R"("})");
        EXPECT_FALSE(fs::exists(folder / "pathwick_settings.json"));

        EXPECT_EQ(session.run({pathwick_executable().string(), "--quit"}).status, 0);
        EXPECT_EQ(app.process().wait_for_exit(), 0);
    }
}

// Real Dolphin reads the service menu where the package puts it (below a
// folder of XDG_DATA_DIRS), offers "Add pathwick Note" in a folder's menu,
// and running it opens the folder's note in the running copy.
TEST(FileManagerEntries, DolphinOffersTheEntryOnAFolderAndRunsIt) {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    start_accessibility_bus(session, bus);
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

    EXPECT_TRUE(saved_as_the_only_note(app, session, folder, "from Dolphin"));
}

// Nautilus reads scripts from $XDG_DATA_HOME/nautilus/scripts, which need
// not be ~/.local/share: the README's commands, run as written (the packaged
// script being the source's here), put the script where real Nautilus finds
// it. A key bound to it in Nautilus's scripts-accels runs it on the file
// selected, as the "Scripts" menu would.
TEST(FileManagerEntries, NautilusRunsTheScriptLinkedAsTheReadmeSays) {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    const fs::path data_home = session.dirs().root() / "data elsewhere";
    const std::string data_home_entry = "XDG_DATA_HOME=" + data_home.string();
    std::string commands = nautilus_commands();
    const std::string packaged = "/usr/share/pathwick/nautilus-scripts/Add pathwick Note";
    const auto at = commands.find(packaged);
    ASSERT_NE(at, std::string::npos) << "the README links no packaged script:\n" << commands;
    commands.replace(at, packaged.size(), (kEntries / "Add pathwick Note").string());
    ChildProcess& install = session.start({"/bin/sh", "-e", "-c", commands}, {}, {data_home_entry});
    ASSERT_EQ(install.wait_for_exit(), 0) << commands << install.stderr_text();

    const fs::path config = session.dirs().config_home() / "nautilus";
    fs::create_directories(config);
    std::ofstream(config / "scripts-accels") << "F4 Add pathwick Note\n";
    // Names that are not UTF-8: the script gets their bytes.
    const fs::path folder = session.dirs().root() / "Projekt \x80";
    fs::create_directories(folder);
    const fs::path file = folder / "plan \xff\xfe.txt";
    std::ofstream(file) << "plan\n";

    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    ChildProcess& nautilus =
        session.start({"/usr/bin/nautilus", "--select", file_url(file)}, {},
                      {bus.environment_entry(), data_home_entry, "GSK_RENDERER=cairo",
                       path_with_pathwick(session.dirs().root())});
    ASSERT_TRUE(wait_until([&] { return !visible_windows(session.x(), nautilus.pid()).empty(); },
                           milliseconds(20000)))
        << nautilus.stderr_text();
    // Nautilus may take keys only a while after its window shows.
    const bool ran = wait_until(
        [&] {
            session.key("F4");
            return app.wait_for_window("Edit Note", milliseconds(2000)).has_value();
        },
        milliseconds(30000));
    ASSERT_TRUE(ran) << "Nautilus did not run the script\n" << nautilus.stderr_text();

    EXPECT_TRUE(saved_as_the_only_note(app, session, file, "from Nautilus"));
}

// Real Nemo reads the action where a user's actions live, offers "Add
// pathwick Note" in a file's menu, and runs it with the file's name as its
// bytes: a file whose name is not UTF-8, in a folder whose name is not
// either, gets its note and no "File Not Found". The entry is chosen
// through AT-SPI, as a screen reader user would.
TEST(FileManagerEntries, NemoRunsTheEntryForANameThatIsNotUtf8) {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    start_accessibility_bus(session, bus);
    const fs::path actions = session.dirs().data_home() / "nemo/actions";
    fs::create_directories(actions);
    fs::copy_file(kEntries / "pathwick-note.nemo_action", actions / "pathwick-note.nemo_action");
    const fs::path folder = session.dirs().root() / "Projekt \xe9";
    fs::create_directories(folder);
    const fs::path file = folder / "bad\xff\xfe.txt";
    std::ofstream(file) << "plan\n";

    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const std::vector<std::string> nemo_environment{bus.environment_entry(), "NO_AT_BRIDGE",
                                                    "GTK_A11Y=atspi",
                                                    path_with_pathwick(session.dirs().root())};
    // Its command line must be text: the folder goes as a file URL.
    ChildProcess& nemo =
        session.start({"/usr/bin/nemo", "--no-desktop", file_url(folder)}, {}, nemo_environment);
    std::optional<WindowInfo> window;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto shown = visible_windows(session.x(), nemo.pid());
            if (!shown.empty()) window = shown.front();
            return window.has_value();
        },
        milliseconds(20000)))
        << nemo.stderr_text();
    std::vector<std::string> choose{"/usr/bin/python3", PATHWICK_ATSPI_TREE, "nemo",
                                    "Add pathwick Note"};
    std::vector<std::string> environment = session.environment();
    environment.push_back(bus.environment_entry());
    CommandResult last_try;
    // The file selected (the folder holds nothing else: a click on the empty
    // part of the view, then Ctrl+A), its menu opened (Nemo puts its actions
    // in a menu as it opens) and the entry chosen; asked for again until
    // Nemo has listed the folder and offers it.
    const bool ran = wait_until(
        [&] {
            session.click(window->id, window->width - 60, window->height - 80);
            session.key("ctrl+a shift+F10");
            std::this_thread::sleep_for(milliseconds(500));
            last_try = run_command(choose, environment, session.log_dir());
            if (last_try.status != 0) {
                session.key("Escape");
                return false;
            }
            return app.wait_for_window("Edit Note", milliseconds(5000)).has_value();
        },
        milliseconds(60000));
    if (!ran) session.screenshot(session.log_dir() / "nemo.png");
    ASSERT_TRUE(ran) << "Nemo's menu did not run \"Add pathwick Note\" (the screen: "
                     << (session.log_dir() / "nemo.png") << "): " << last_try.err << "\n"
                     << nemo.stderr_text();

    EXPECT_TRUE(saved_as_the_only_note(app, session, file, "from Nemo"));
    EXPECT_FALSE(app.wait_for_window("File Not Found", kNothingHappens));
}

}  // namespace
}  // namespace pathwick::testkit
