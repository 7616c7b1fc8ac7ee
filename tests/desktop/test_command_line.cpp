// The command line: options that answer without a display, and --toggle and
// --show handed to the copy already running through its control socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <thread>
#include <utility>

#include "desktop_checks.h"
#include "support/case_name.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

const std::string kUsage = "Usage: pathwick [options] [--note PATH... [--text TEXT]]\n";

// One run of the program and what it must answer. Standard output is matched by its beginning, but
// err must equal the whole of standard error, so an extra warning from a library fails the case.
struct PrintCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out_starts_with;
    std::string err;
    // Added to an environment that has no display.
    std::vector<std::string> environment{};
};

class AnswersWithoutADisplay : public ::testing::TestWithParam<PrintCase> {};

TEST_P(AnswersWithoutADisplay, PrintsAndExits) {
    const PrintCase& expected = GetParam();
    SessionOptions bare;
    bare.window_manager = false;
    bare.tray_host = false;
    XDisplaySession session(bare);
    std::vector<std::string> environment = session.environment();
    // Qt could still open a window through any one of these three variables, so all are removed.
    // The case's own entries are added afterwards; added earlier, the DISPLAY=:4711 of one case
    // would be erased with the rest.
    std::erase_if(environment, [](const std::string& entry) {
        return entry.starts_with("DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM=") ||
               entry.starts_with("WAYLAND_DISPLAY=");
    });
    environment.insert(environment.end(), expected.environment.begin(), expected.environment.end());
    std::vector<std::string> arguments = {pathwick_executable().string()};
    arguments.insert(arguments.end(), expected.arguments.begin(), expected.arguments.end());

    const CommandResult result = run_command(arguments, environment, session.log_dir());
    EXPECT_EQ(result.status, expected.status) << result.err;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(result.out.rfind(expected.out_starts_with, 0), 0u) << result.out;
    EXPECT_EQ(result.err, expected.err);
    // Every text starts with an empty prefix, so the check above would pass whatever was printed.
    // An empty expectation is compared in full instead.
    if (expected.out_starts_with.empty()) {
        EXPECT_EQ(result.out, "");
    }
}

// The closing newline matters in a prefix match: without it, a longer version number that begins
// the same way would pass too.
const std::string kVersion = std::string("pathwick ") + PATHWICK_VERSION + "\n";
const std::string kTryHelp = "Try 'pathwick --help'.\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, AnswersWithoutADisplay,
    ::testing::Values(
        PrintCase{"help", {"--help"}, 0, kUsage, ""}, PrintCase{"h", {"-h"}, 0, kUsage, ""},
        PrintCase{"version", {"--version"}, 0, kVersion, ""},
        PrintCase{"v", {"-v"}, 0, kVersion, ""},
        PrintCase{"single_dash_long_option", {"-version"}, 0, kVersion, ""},
        PrintCase{"unknown_option",
                  {"--bogus"},
                  2,
                  "",
                  "pathwick: Unknown option '--bogus'.\n" + kTryHelp},
        PrintCase{"unknown_single_dash_option",
                  {"-bogus"},
                  2,
                  "",
                  "pathwick: Unknown option '-bogus'.\n" + kTryHelp},
        PrintCase{"qt_option_beside_ours", {"-platform", "xcb", "--version"}, 0, kVersion, ""},
        PrintCase{"no_display",
                  {},
                  1,
                  "",
                  "pathwick: no display to show a window on (neither DISPLAY nor "
                  "WAYLAND_DISPLAY is set)\n"},
        PrintCase{"display_that_does_not_answer",
                  {},
                  1,
                  "",
                  "pathwick: cannot connect to the X display :4711\n",
                  {"DISPLAY=:4711"}},
        PrintCase{"stray_argument",
                  {"notes.txt"},
                  2,
                  "",
                  "pathwick: Unexpected argument 'notes.txt'.\n" + kTryHelp},
        PrintCase{"toggle_and_show",
                  {"--toggle", "--show"},
                  2,
                  "",
                  "pathwick: --toggle cannot be given with --show.\n" + kTryHelp},
        PrintCase{"quit_and_note",
                  {"--quit", "--note", "/srv"},
                  2,
                  "",
                  "pathwick: --quit cannot be given with --note.\n" + kTryHelp},
        // Nothing to end: it says nothing and starts nothing.
        PrintCase{"quit_with_no_copy_running", {"--quit"}, 0, "", ""},
        // Nothing stored yet: an export with no rows, and no database made for it.
        PrintCase{"export_without_a_display",
                  {"--export", "-"},
                  0,
                  "{\n  \"format\": \"pathwick\",\n  \"version\": 1,\n  \"notes\": [],\n",
                  ""},
        PrintCase{"export_and_toggle",
                  {"--export", "-", "--toggle"},
                  2,
                  "",
                  "pathwick: --export cannot be given with --toggle.\n" + kTryHelp},
        PrintCase{"export_and_note",
                  {"--export", "-", "--note", "/srv/report.txt"},
                  2,
                  "",
                  "pathwick: --export cannot be given with --note.\n" + kTryHelp},
        PrintCase{"import_of_a_file_that_is_not_there",
                  {"--import", "/nonexistent-folder/notes.json"},
                  1,
                  "",
                  "pathwick: cannot import /nonexistent-folder/notes.json: no such file\n"},
        PrintCase{"export_into_a_missing_folder",
                  {"--export", "/nonexistent-folder/notes.json"},
                  1,
                  "",
                  "pathwick: cannot export the notes: cannot write "
                  "/nonexistent-folder/notes.json: No such file or directory\n"}),
    testkit::CaseName());

// Runs a second pathwick with one option and waits for it to finish, which suits commands handed
// to a running copy. Where no copy runs, --toggle and --show start one that stays, so those tests
// use session.start instead.
CommandResult run_pathwick(XDisplaySession& session, const std::string& option) {
    return session.run({pathwick_executable().string(), option});
}

struct BoxedResult {
    CommandResult result;
    bool box_shown = false;
};

// A command whose standard error no terminal shows (a pipe here, a file
// manager's log on a desktop) says why it failed in a box too: the box is
// waited for and closed, as the user would, and the outcome given.
BoxedResult run_answering_a_box(XDisplaySession& session, const std::vector<std::string>& words) {
    std::vector<std::string> arguments{pathwick_executable().string()};
    arguments.insert(arguments.end(), words.begin(), words.end());
    ChildProcess& command = session.start(arguments);
    std::optional<WindowInfo> box;
    wait_until(
        [&] {
            const auto shown = visible_windows(session.x(), command.pid(), "pathwick");
            if (!shown.empty()) box = shown.front();
            return box.has_value() || !command.running();
        },
        milliseconds(40000));
    BoxedResult outcome;
    outcome.box_shown = box.has_value();
    if (box) {
        session.click(box->id, box->width / 2, 20);
        session.key("Return");
    }
    outcome.result.status = command.wait_for_exit().value_or(-1);
    outcome.result.out = command.stdout_text();
    outcome.result.err = command.stderr_text();
    return outcome;
}

// Walks through the states in order: hidden, shown by --toggle, still shown after --show, hidden
// by --toggle, shown by --show. The single tray icon at the end proves that none of the four
// commands left a copy of its own behind.
TEST(CommandLine, ToggleAndShowActOnTheRunningCopy) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());

    EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
    EXPECT_TRUE(app.wait_for_main_window());
    // Shown already: it stays shown (raised again).
    EXPECT_EQ(run_pathwick(session, "--show").status, 0);
    EXPECT_TRUE(app.wait_for_main_window());
    EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
    EXPECT_TRUE(app.wait_until_main_window_hidden());
    EXPECT_EQ(run_pathwick(session, "--show").status, 0);
    EXPECT_TRUE(app.wait_for_main_window());
    EXPECT_EQ(docked_tray_icons(session.x(), "pathwick").size(), 1u);
}

// The command's own status says only that the request was handed over. The running copy must also
// end with status 0 and take its tray icon with it.
TEST(CommandLine, QuitEndsTheRunningCopyAsExitDoes) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());

    EXPECT_EQ(run_pathwick(session, "--quit").status, 0);
    EXPECT_EQ(app.process().wait_for_exit(), 0);
    EXPECT_TRUE(app.wait_until_no_tray_icon());
}

// The export reads the database while a copy runs, and leaves that copy be.
TEST(CommandLine, ExportReadsTheNotesWhileACopyRuns) {
    XDisplaySession session;
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('kept', '/srv/report.txt')");
    }
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());

    const auto file = session.dirs().work_dir() / "notes.json";
    const CommandResult exported =
        session.run({pathwick_executable().string(), "--export", file.string()});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out + exported.err, "");
    const std::string text = read_text_file(file);
    EXPECT_NE(text.find(R"({"id":1,"file_path":"/srv/report.txt","note_text":"kept",)"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(session.run({pathwick_executable().string(), "--export", "-"}).out, text);
    EXPECT_TRUE(app.process().running());
    EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
    EXPECT_TRUE(app.wait_for_main_window());
}

// What --export does with a name that is not a plain file: a character
// device or a FIFO is written where it is, a link is written through, and
// nothing else is replaced or followed. Devices and links are made in the
// test's own folder.
TEST(CommandLine, ExportWritesToWhatItsNameIsAndReplacesNoDevice) {
    namespace fs = std::filesystem;
    SessionOptions bare;
    bare.window_manager = false;
    bare.tray_host = false;
    XDisplaySession session(bare);
    const std::string text = session.run({pathwick_executable().string(), "--export", "-"}).out;
    ASSERT_TRUE(text.starts_with("{\n")) << text;

    const auto device = [](unsigned minor) {
        return [minor](const fs::path& target) {
            ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0)
                << std::strerror(errno);
        };
    };
    const auto is_device = [](unsigned minor) {
        return [minor](const fs::path& target, const CommandResult&) {
            struct stat st {};
            ASSERT_EQ(::lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            EXPECT_EQ(st.st_rdev, makedev(1, minor));
        };
    };
    const auto fifo = [](const fs::path& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); };
    const auto is_fifo = [](const fs::path& target, const CommandResult&) {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(target)));
    };
    // The reader of "a FIFO that is read", opened before the export starts.
    int reader = -1;
    const std::string no_error;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        int status;
        std::string reason;  // after "cannot write TARGET: "
        std::function<void(const fs::path&, const CommandResult&)> check;
    } cases[] = {
        {"a character device", device(3), 0, no_error, is_device(3)},
        {"a device that is full", device(7), 1, "No space left on device", is_device(7)},
        {"a FIFO that nobody reads", fifo, 1, "it is a FIFO that no program reads", is_fifo},
        {"a FIFO that is read",
         [&](const fs::path& target) {
             fifo(target);
             reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         0, no_error,
         [&](const fs::path& target, const CommandResult& result) {
             is_fifo(target, result);
             std::string got(text.size() + 1, '\0');
             EXPECT_EQ(::read(reader, got.data(), got.size()), static_cast<ssize_t>(text.size()));
             EXPECT_EQ(got.substr(0, text.size()), text);
             ::close(reader);
         }},
        {"a link to a device",
         [&](const fs::path& target) {
             device(3)(target.parent_path() / "null");
             fs::create_symlink("null", target);
         },
         0, no_error,
         [&](const fs::path& target, const CommandResult& result) {
             EXPECT_EQ(fs::read_symlink(target), "null");
             is_device(3)(target.parent_path() / "null", result);
         }},
        {"a link to a file",
         [](const fs::path& target) {
             std::ofstream(target.parent_path() / "real.json") << "old";
             fs::create_symlink("real.json", target);
         },
         0, no_error,
         [&](const fs::path& target, const CommandResult&) {
             EXPECT_EQ(fs::read_symlink(target), "real.json");
             EXPECT_EQ(read_text_file(target.parent_path() / "real.json"), text);
         }},
        {"a link to an open file in /proc",
         [](const fs::path& target) { fs::create_symlink("/proc/self/fd/1", target); }, 0, no_error,
         [&](const fs::path& target, const CommandResult& result) {
             EXPECT_EQ(fs::read_symlink(target), "/proc/self/fd/1");
             EXPECT_EQ(result.out, text);
         }},
        // Another user's link where a temporary file was once made.
        {"a link planted beside it",
         [](const fs::path& target) {
             std::ofstream(target.parent_path() / "victim") << "theirs";
             fs::path part = target;
             part += ".part";
             fs::create_symlink("victim", part);
         },
         0, no_error,
         [&](const fs::path& target, const CommandResult&) {
             EXPECT_EQ(read_text_file(target.parent_path() / "victim"), "theirs");
             EXPECT_EQ(read_text_file(target), text);
         }},
        {"a directory", [](const fs::path& target) { fs::create_directory(target); }, 1,
         "Is a directory",
         [](const fs::path& target, const CommandResult&) {
             EXPECT_TRUE(fs::is_directory(target));
         }},
        {"a block device",
         [](const fs::path& target) {
             ASSERT_EQ(::mknod(target.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
         },
         1, "it is a block device",
         [](const fs::path& target, const CommandResult&) {
             EXPECT_TRUE(fs::is_block_file(fs::symlink_status(target)));
         }},
    };
    const auto names = [](const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = session.dirs().root() / "targets" / c.name;
        fs::create_directories(folder);
        const fs::path target = folder / "notes.json";
        c.make(target);
        if (::testing::Test::HasFatalFailure()) return;
        std::set<std::string> expected = names(folder);
        expected.insert("notes.json");

        const CommandResult result =
            session.run({pathwick_executable().string(), "--export", target.string()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.reason.empty()
                                  ? ""
                                  : "pathwick: cannot export the notes: cannot write " +
                                        target.string() + ": " + c.reason + "\n");
        c.check(target, result);
        // No file of the export's is left behind, and nothing was replaced.
        EXPECT_EQ(names(folder), expected);
    }
}

// The options are Qt's own, so the program must neither reject them as unknown nor complain about
// them. A tray icon belonging to this process shows that start-up went through, and an empty
// standard error that nothing was grumbled about.
TEST(CommandLine, QtsOwnOptionsReachQt) {
    XDisplaySession session;
    ChildProcess& started =
        session.start({pathwick_executable().string(), "-platform", "xcb", "-style", "fusion"});
    EXPECT_TRUE(wait_until([&] {
        return !docked_tray_icons(session.x(), "pathwick", started.pid()).empty();
    })) << started.stderr_text();
    EXPECT_EQ(started.stderr_text(), "");
}

TEST(CommandLine, ACopyThatDoesNotAnswerIsReportedAndNoOtherStarts) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    ASSERT_EQ(run_pathwick(session, "--show").status, 0);
    app.process().send_signal(SIGSTOP);

    const BoxedResult stalled = run_answering_a_box(session, {"--toggle"});
    EXPECT_TRUE(stalled.box_shown);
    EXPECT_EQ(stalled.result.status, 1);
    EXPECT_EQ(stalled.result.err,
              "pathwick: the running pathwick did not answer within 5 seconds; it may be busy "
              "or hung\n");

    // Its socket gone as well, the copy still holds the channel's lock: the
    // command waits for it as for a copy that is starting, then gives up.
    std::filesystem::remove(session.dirs().runtime_dir() / "pathwick-control");
    const BoxedResult unreachable = run_answering_a_box(session, {"--show"});
    EXPECT_TRUE(unreachable.box_shown);
    EXPECT_EQ(unreachable.result.status, 1);
    EXPECT_EQ(unreachable.result.err,
              "pathwick: a running pathwick holds the control socket but does not answer; it "
              "may be busy or hung\n");
    app.process().send_signal(SIGCONT);
    EXPECT_EQ(docked_tray_icons(session.x(), "pathwick").size(), 1u);
}

// Without a runtime folder of its own, the channel lives in
// TMPDIR/pathwick-<uid>; another local user who made that folder first must
// not be able to listen there or block it: it is refused with one line.
TEST(CommandLine, AFolderOfAnotherUserIsNeverUsedForTheChannel) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    XDisplaySession session;
    const std::filesystem::path temporary = session.dirs().root() / "tmp";
    std::filesystem::create_directories(temporary);
    std::filesystem::permissions(temporary, std::filesystem::perms::all);
    const std::filesystem::path taken = temporary / ("pathwick-" + std::to_string(getuid()));
    std::filesystem::create_directory(taken);
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    const std::vector<std::string> overrides = {"XDG_RUNTIME_DIR", "TMPDIR=" + temporary.string()};
    const std::string line = "pathwick: the folder " + taken.string() +
                             " cannot be used: it belongs to another user; --toggle and --show "
                             "cannot reach pathwick\n";

    ChildProcess& toggle =
        session.start({pathwick_executable().string(), "--toggle"}, {}, overrides);
    EXPECT_TRUE(wait_until([&] {
        return !visible_windows(session.x(), toggle.pid(), "pathwick").empty();
    })) << "no box for a command that cannot be handed over";
    session.key("Return");
    EXPECT_EQ(toggle.wait_for_exit(), 1);
    // Qt, making the box, adds a line of its own about the missing runtime folder.
    EXPECT_EQ(toggle.stderr_text().substr(0, line.size()), line);
    EXPECT_TRUE(docked_tray_icons(session.x(), "pathwick").empty());

    // A plain start runs without the channel, and says so.
    PathwickProcess::Options options;
    options.environment_overrides = overrides;
    PathwickProcess app = PathwickProcess::start(session, options);
    EXPECT_TRUE(app.wait_for_tray_icon());
    EXPECT_TRUE(wait_until([&] { return contains(app.process().stderr_text(), line); }))
        << app.process().stderr_text();
    EXPECT_TRUE(std::filesystem::is_empty(taken));
}

// Idle connections held open by the thousand (beyond the usual soft limit of
// 1,024 descriptors) neither take the channel down nor make --toggle start a
// second copy.
TEST(CommandLine, IdleConnectionsDoNotTakeTheChannelDown) {
    XDisplaySession session;
    // prlimit replaces itself with the program it starts, so app.pid() is pathwick's own process
    // id and can be used to find its windows and icon. The limit is set explicitly, so the outcome
    // does not hang on the machine's default.
    ChildProcess& app =
        session.start({"prlimit", "--nofile=1024", "--", pathwick_executable().string()});
    ASSERT_TRUE(wait_until([&] {
        return !docked_tray_icons(session.x(), "pathwick", app.pid()).empty();
    })) << app.stderr_text();
    const std::string socket_path = (session.dirs().runtime_dir() / "pathwick-control").string();
    // The tray icon can appear before the channel is open, so the socket file is waited for
    // separately.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket_path); }));

    std::vector<int> held;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and at most its size less one is copied, so the path always ends
    // in a null byte.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    // 1100 attempts exceed the 1024 descriptors the program may hold. This process needs room for
    // them as well: if its own limit is lower, socket() fails and the assertion ends the test.
    for (int i = 0; i < 1100; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // A refused connection is no failure, since turning some away is a fair answer to the
        // flood. Only those that succeeded are kept open, and they send nothing.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            held.push_back(fd);
        } else {
            close(fd);
        }
    }
    EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
    EXPECT_TRUE(wait_until([&] { return !visible_windows(session.x(), app.pid()).empty(); }));
    // The first toggle had to work with the connections still held. The second, after they are
    // closed, shows that the program recovered and still answers, and the opposite window state
    // proves that the same copy acted both times.
    for (int fd : held) close(fd);

    EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
    EXPECT_TRUE(wait_until([&] { return visible_windows(session.x(), app.pid()).empty(); }));
    EXPECT_EQ(docked_tray_icons(session.x(), "pathwick").size(), 1u);
    EXPECT_TRUE(app.running());
}

std::string hex_of(const std::string& bytes) {
    static const char* const digits = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// --note hands its paths to the running copy as the names' bytes, whatever
// they are: letters beyond ASCII and a space, bytes that are not UTF-8, a
// line break, a folder named by a lone continuation byte, a relative name
// made absolute in a folder whose name is not UTF-8 either. The copy shows
// its window and opens their notes one after another: the editor for each
// file and folder, the warning for a path where nothing is.
TEST(CommandLine, NoteOpensEachPathsNoteInTheRunningCopy) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const std::filesystem::path folder = session.dirs().root() / "files";
    const std::filesystem::path odd_folder = folder / "\x80";
    std::filesystem::create_directories(odd_folder);
    std::vector<std::string> existing;
    for (const char* name : {"Grüße plan.txt", "bad\xff\xfe.txt", "two\nlines"}) {
        existing.push_back((folder / name).string());
        std::ofstream(existing.back()) << "plan\n";
    }
    existing.push_back(odd_folder.string());
    std::ofstream(odd_folder / "caf\xe9.txt") << "plan\n";
    const std::filesystem::path gone = folder / "gone\xff.txt";

    std::vector<std::string> command{"env", "-C", odd_folder.string(),
                                     pathwick_executable().string(), "--note"};
    command.insert(command.end(), existing.begin(), existing.end());
    command.push_back("caf\xe9.txt");  // relative to the folder it runs in
    command.push_back(gone.string());
    existing.push_back((odd_folder / "caf\xe9.txt").string());
    const CommandResult sent = session.run(command);
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_TRUE(app.wait_for_main_window());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < existing.size(); ++i) {
        const std::string note = "note " + std::to_string(i);
        ASSERT_TRUE(app.save_in_note_editor(note)) << "no note editor for " << hex_of(existing[i]);
        expected.push_back(hex_of(existing[i]) + "|" + note);
    }
    const auto warning = app.wait_for_window("File Not Found");
    ASSERT_TRUE(warning) << "no warning for the path where nothing is";
    session.key("Return");

    FixtureDb db(session.dirs().db_path());
    const auto stored = [&] {
        return db.rows("SELECT hex(file_path), note_text FROM notes ORDER BY id");
    };
    EXPECT_TRUE(wait_until([&] { return stored() == expected; }))
        << "stored: " << ::testing::PrintToString(stored());
}

// --export and --import take a file whose name is not UTF-8, and a path
// that is not UTF-8 comes back from the round trip byte for byte.
TEST(CommandLine, ExportAndImportKeepTheBytesOfPathsAndFileNames) {
    SessionOptions bare;
    bare.window_manager = false;
    bare.tray_host = false;
    XDisplaySession session(bare);
    const std::string path = (session.dirs().root() / "files" / "bad\xff\xfe.txt").string();
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('kept', CAST(X'" + hex_of(path) +
                "' AS TEXT))");
        db.exec("INSERT INTO groups (name) VALUES ('G')");
        db.exec("INSERT INTO file_groups (file_path, group_id) VALUES (CAST(X'" + hex_of(path) +
                "' AS TEXT), 1)");
    }
    const auto file = session.dirs().work_dir() / "notes \xff.json";
    const CommandResult exported =
        session.run({pathwick_executable().string(), "--export", file.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_TRUE(std::filesystem::exists(file));
    {
        FixtureDb db(session.dirs().db_path());
        db.exec("DELETE FROM file_groups; DELETE FROM notes; DELETE FROM groups");
    }
    const CommandResult imported =
        session.run({pathwick_executable().string(), "--import", file.string()});
    EXPECT_EQ(imported.status, 0) << imported.err;
    FixtureDb db(session.dirs().db_path());
    EXPECT_EQ(db.rows("SELECT typeof(file_path), hex(file_path), note_text FROM notes"),
              std::vector<std::string>{"text|" + hex_of(path) + "|kept"});
    EXPECT_EQ(db.rows("SELECT hex(file_path) FROM file_groups"),
              std::vector<std::string>{hex_of(path)});
}

// What --import refuses, made in the session's temporary folder (the device
// with mknod, never the machine's /dev): each ends at once with one line
// saying why, and no database is made.
struct ImportCommand {
    // "PROGRAM" stands for pathwick's path.
    std::vector<std::string> arguments;
    std::string source;  // as the message names it
};

struct RefusedImport {
    const char* name;
    // Makes what is imported in `dir`.
    std::function<ImportCommand(const std::filesystem::path& dir)> make;
    std::string says;
};

std::string export_with_note_text(const std::string& value) {
    return R"({"format": "pathwick", "version": 1, "notes": [{"id": 1, "file_path": "/a", )"
           R"("note_text": )" +
           value + R"(}], "groups": [], "memberships": [], "current_notes": []})";
}

ImportCommand import_of(const std::filesystem::path& file) {
    return {{"PROGRAM", "--import", file.string()}, file.string()};
}

// `--import -` with standard input read from `file`.
ImportCommand import_from_stdin(const std::filesystem::path& file) {
    return {{"/bin/sh", "-c", "exec \"$0\" --import - < \"$1\"", "PROGRAM", file.string()},
            "standard input"};
}

std::filesystem::path written(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::filesystem::path zero_device(const std::filesystem::path& dir) {
    const auto device = dir / "zero";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
        throw std::runtime_error("mknod: " + std::string(std::strerror(errno)));
    return device;
}

const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');
const std::string kNestedTooDeep =
    "notes[0].note_text[0][0][0][0][0]: values nested deeper than 8 levels, where an export has 4";
const std::string kTooLarge = "larger than 64 MiB, more than any export holds";

class ImportRefuses : public ::testing::TestWithParam<RefusedImport> {};

TEST_P(ImportRefuses, WithOneLineSayingWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for mknod and another user's file";
    const RefusedImport& c = GetParam();
    SessionOptions bare;
    bare.window_manager = false;
    bare.tray_host = false;
    XDisplaySession session(bare);
    const auto dir = session.dirs().root() / "import";
    std::filesystem::create_directories(dir);
    ImportCommand command = c.make(dir);
    std::replace(command.arguments.begin(), command.arguments.end(), std::string("PROGRAM"),
                 pathwick_executable().string());

    const auto started = std::chrono::steady_clock::now();
    const CommandResult result = session.run(command.arguments, std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pathwick: cannot import " + command.source + ": " + c.says + "\n");
    EXPECT_FALSE(std::filesystem::exists(session.dirs().db_path()));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ImportRefuses,
    ::testing::Values(
        RefusedImport{"missing", [](const auto& dir) { return import_of(dir / "none.json"); },
                      "no such file"},
        RefusedImport{"folder", [](const auto& dir) { return import_of(dir); },
                      "a folder, not a file"},
        RefusedImport{"fifo",
                      [](const auto& dir) {
                          const auto fifo = dir / "fifo";
                          if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
                          return import_of(fifo);
                      },
                      "a FIFO, not a regular file (--import - reads standard input)"},
        RefusedImport{"character_device",
                      [](const auto& dir) { return import_of(zero_device(dir)); },
                      "a character device, not a regular file"},
        RefusedImport{"endless_standard_input",
                      [](const auto& dir) { return import_from_stdin(zero_device(dir)); },
                      kTooLarge},
        RefusedImport{"large_file",
                      [](const auto& dir) {
                          const auto file = written(dir / "large.json", "");
                          std::filesystem::resize_file(file, 300 * 1024 * 1024);
                          return import_of(file);
                      },
                      kTooLarge},
        // Root's file, readable by root alone, imported by nobody.
        RefusedImport{"another_users_file",
                      [](const auto& dir) {
                          const auto file =
                              written(dir / "theirs.json", export_with_note_text("\"\""));
                          chmod(file.c_str(), 0600);
                          chmod(dir.c_str(), 0711);
                          chmod(dir.parent_path().c_str(), 0711);
                          ImportCommand command = import_of(file);
                          command.arguments.insert(command.arguments.begin(),
                                                   {"/usr/bin/setpriv", "--reuid=65534",
                                                    "--regid=65534", "--clear-groups"});
                          return command;
                      },
                      "no permission to read it"},
        RefusedImport{"deep_file",
                      [](const auto& dir) {
                          return import_of(
                              written(dir / "deep.json", export_with_note_text(kDeep)));
                      },
                      kNestedTooDeep},
        RefusedImport{"deep_standard_input",
                      [](const auto& dir) {
                          return import_from_stdin(
                              written(dir / "deep.json", export_with_note_text(kDeep)));
                      },
                      kNestedTooDeep},
        RefusedImport{"number_as_path",
                      [](const auto& dir) {
                          return import_of(written(
                              dir / "number.json",
                              R"({"format": "pathwick", "version": 1, "notes": [{"id": 1, )"
                              R"("file_path": 123456789012345678901234567890, "note_text": ""}], )"
                              R"("groups": [], "memberships": [], "current_notes": []})"));
                      },
                      "notes[0].file_path: a number where text belongs"}),
    testkit::CaseName());

TEST(CommandLine, WithNoCopyRunningItStartsOneWithItsWindowShown) {
    // Each option gets a session of its own; in a shared one the second command would find the
    // first copy running and merely talk to it.
    for (const std::string option : {"--toggle", "--show"}) {
        SCOPED_TRACE(option);
        XDisplaySession session;
        // start and not run: with no copy to hand the command to, this process becomes the program
        // and does not exit.
        ChildProcess& started = session.start({pathwick_executable().string(), option});
        ASSERT_TRUE(wait_until([&] {
            return !visible_windows(session.x(), started.pid()).empty();
        })) << started.stderr_text();
        EXPECT_TRUE(started.running());
        EXPECT_FALSE(docked_tray_icons(session.x(), "pathwick", started.pid()).empty());
        // It listens now: the next --toggle hides its window.
        EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
        EXPECT_TRUE(
            wait_until([&] { return visible_windows(session.x(), started.pid()).empty(); }));
    }
}

TEST(CommandLine, TheSocketOfACopyThatDiedIsTakenOver) {
    XDisplaySession session;
    {
        PathwickProcess dead = PathwickProcess::start(session);
        ASSERT_TRUE(dead.wait_for_tray_icon());
        // It listens once start-up is through; killed, it leaves the socket behind.
        ASSERT_TRUE(wait_until([&] {
            // Killing it before the socket exists would leave nothing behind to take over, and the
            // test would pass without testing anything.
            return std::filesystem::exists(session.dirs().runtime_dir() / "pathwick-control");
        }));
        // SIGKILL cannot be handled, so the copy has no chance to remove its socket as it would on
        // a normal exit.
        dead.process().send_signal(SIGKILL);
        // Waiting for the death keeps the new copy from finding the old one still holding the
        // channel.
        ASSERT_TRUE(dead.process().wait_for_exit());
    }

    ChildProcess& next = session.start({pathwick_executable().string(), "--show"});
    ASSERT_TRUE(wait_until([&] { return !visible_windows(session.x(), next.pid()).empty(); }))
        << next.stderr_text();
    // The window showing proves only that the new copy started. That a separate command can hide
    // it proves that it now listens where the dead copy did.
    EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
    EXPECT_TRUE(wait_until([&] { return visible_windows(session.x(), next.pid()).empty(); }));
}

TEST(CommandLine, ASecondPlainCopyRunsButOnlyTheFirstListens) {
    XDisplaySession session;
    PathwickProcess first = PathwickProcess::start(session);
    ASSERT_TRUE(first.wait_for_tray_icon());
    // Started only after the first copy's icon is up, so the first has a head start on claiming
    // the channel.
    PathwickProcess second = PathwickProcess::start(session);
    ASSERT_TRUE(second.wait_for_tray_icon()) << second.process().stderr_text();

    EXPECT_EQ(run_pathwick(session, "--toggle").status, 0);
    EXPECT_TRUE(first.wait_for_main_window());
    // The command reached one copy only: the second keeps its window hidden but goes on running.
    EXPECT_FALSE(second.main_window());
    EXPECT_TRUE(second.process().running());

    // The first copy gone, the second one does not take over its socket by
    // itself: a command then starts a third copy.
    first.choose_from_tray_menu(TrayMenuItem::exit);
    ASSERT_EQ(first.process().wait_for_exit(), 0);
    // If the second copy had taken the channel over, this process would hand its command on and
    // exit, and the second window would show. Instead the new process shows a window of its own.
    ChildProcess& third = session.start({pathwick_executable().string(), "--show"});
    EXPECT_TRUE(wait_until([&] { return !visible_windows(session.x(), third.pid()).empty(); }));
    EXPECT_FALSE(second.main_window());
}

// Several commands started at once with no copy running (a file manager
// runs its entry once for each selected file, Explorer among them): one
// becomes the running copy and the others hand their paths to it; one tray
// icon, one hotkey, every note opened.
class SeveralStartsAtOnce : public ::testing::TestWithParam<int> {};

TEST_P(SeveralStartsAtOnce, LeaveOneCopyThatOpensEveryNote) {
    const int starts = GetParam();
    XDisplaySession session;
    const std::filesystem::path folder = session.dirs().root() / "files";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    std::vector<ChildProcess*> commands;
    for (int i = 0; i < starts; ++i) {
        files.push_back((folder / ("part " + std::to_string(i) + ".txt")).string());
        std::ofstream(files.back()) << "part\n";
    }
    for (const std::string& file : files) {
        commands.push_back(&session.start({pathwick_executable().string(), "--note", file}));
    }

    const auto still_running = [&] {
        std::vector<ChildProcess*> running;
        for (ChildProcess* command : commands) {
            if (command->running()) running.push_back(command);
        }
        return running;
    };
    ASSERT_TRUE(wait_until([&] { return still_running().size() == 1; }, milliseconds(40000)))
        << still_running().size() << " copies run";
    ChildProcess& resident = *still_running().front();
    for (ChildProcess* command : commands) {
        if (command == &resident) continue;
        EXPECT_EQ(command->exit_status(), 0) << command->stderr_text();
    }
    PathwickProcess app = PathwickProcess::of(session, resident);
    ASSERT_TRUE(app.wait_for_tray_icon());
    for (int i = 0; i < starts; ++i) {
        ASSERT_TRUE(app.save_in_note_editor("note " + std::to_string(i)))
            << "editor " << i + 1 << " of " << starts << " did not open";
    }
    FixtureDb db(session.dirs().db_path());
    std::vector<std::string> stored = db.rows("SELECT file_path FROM notes ORDER BY file_path");
    EXPECT_EQ(stored, files);
    EXPECT_EQ(docked_tray_icons(session.x(), "pathwick").size(), 1u);
    EXPECT_FALSE(contains(resident.stdout_text(), "is not active")) << resident.stdout_text();
    EXPECT_EQ(still_running().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SeveralStartsAtOnce, ::testing::Values(3, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_starts";
                         });

// --quit ends the copy that holds the channel and one started by hand beside
// it, which listens only on its own socket.
TEST(CommandLine, QuitEndsEveryCopy) {
    XDisplaySession session;
    PathwickProcess first = PathwickProcess::start(session);
    ASSERT_TRUE(first.wait_for_tray_icon());
    PathwickProcess second = PathwickProcess::start(session);
    ASSERT_TRUE(second.wait_for_tray_icon());

    const CommandResult quit = run_pathwick(session, "--quit");
    EXPECT_EQ(quit.status, 0) << quit.err;
    EXPECT_EQ(quit.err, "");
    EXPECT_EQ(first.process().wait_for_exit(), 0);
    EXPECT_EQ(second.process().wait_for_exit(), 0);
    EXPECT_TRUE(wait_until([&] { return docked_tray_icons(session.x(), "pathwick").empty(); }));
    // Nothing of theirs is left for the next copy to trip over.
    EXPECT_EQ(run_pathwick(session, "--quit").status, 0);
}

// A note being typed is not thrown away by a --quit that the user at the
// editor did not ask for: that copy runs on, shows the editor, and --quit
// says so. An editor with nothing typed in it is closed, as "Exit" does.
TEST(CommandLine, QuitLeavesACopyWithATypedNoteRunningAndSaysWhy) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const std::filesystem::path file = session.dirs().root() / "plan.txt";
    std::ofstream(file) << "plan\n";
    ASSERT_EQ(session.run({pathwick_executable().string(), "--note", file.string()}).status, 0);
    const auto editor = app.wait_for_window("Edit Note");
    ASSERT_TRUE(editor);
    session.click(editor->id, editor->width / 2, 60);
    session.type_text("half typed");

    const BoxedResult refused = run_answering_a_box(session, {"--quit"});
    EXPECT_TRUE(refused.box_shown);
    EXPECT_EQ(refused.result.status, 1);
    EXPECT_EQ(refused.result.err, "pathwick: the pathwick of process " + std::to_string(app.pid()) +
                                      " was not ended: text being typed in one of its windows "
                                      "would be lost; save or cancel it, then try again\n");
    EXPECT_TRUE(app.process().running());
    ASSERT_TRUE(app.save_in_note_editor(" and done"));
    FixtureDb db(session.dirs().db_path());
    EXPECT_TRUE(wait_until([&] {
        const auto notes = db.rows("SELECT note_text FROM notes");
        return notes.size() == 1 && contains(notes[0], "half typed");
    })) << ::testing::PrintToString(db.rows("SELECT note_text FROM notes"));

    // The stored note open again, untouched: nothing is lost by ending.
    ASSERT_EQ(session.run({pathwick_executable().string(), "--note", file.string()}).status, 0);
    ASSERT_TRUE(app.wait_for_window("Edit Note"));
    EXPECT_EQ(run_pathwick(session, "--quit").status, 0);
    EXPECT_EQ(app.process().wait_for_exit(), 0);
}

// An export of `notes` (path, note) in the file format, no groups.
std::string export_of(const std::vector<std::pair<std::string, std::string>>& notes) {
    std::string rows;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) rows += ",";
        rows += "{\"id\":" + std::to_string(i + 1) + ",\"file_path\":\"" + notes[i].first +
                "\",\"note_text\":\"" + notes[i].second + "\"}";
    }
    return "{\"format\":\"pathwick\",\"version\":1,\"notes\":[" + rows +
           "],\"groups\":[],\"memberships\":[],\"current_notes\":[]}";
}

struct RunningImportCase {
    const char* name;
    bool from_standard_input;
};

class ImportIntoTheRunningCopy : public ::testing::TestWithParam<RunningImportCase> {};

// With a copy running, --import hands the checked file to it: the command
// prints the copy's report, and the copy's shown window takes the new rows
// at once, without a hide and show. A file that is no export is refused by
// the command, and the copy runs on untouched.
TEST_P(ImportIntoTheRunningCopy, PrintsItsReportAndShowsTheRows) {
    XDisplaySession session;
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('mine', '/srv/kept.txt')");
    }
    PathwickProcess app = PathwickProcess::start_shown(session);
    std::optional<int> before;
    ASSERT_TRUE(wait_until([&] { return (before = app.shown_tree_rows()) && *before >= 3; }));

    const auto file = session.dirs().work_dir() / "notes.json";
    std::ofstream(file) << export_of(
        {{"/srv/kept.txt", "theirs"}, {"/srv/a.txt", "a"}, {"/srv/b.txt", "b"}});
    const auto import_of = [&](const std::filesystem::path& source) {
        const std::string executable = pathwick_executable().string();
        if (!GetParam().from_standard_input)
            return session.run({executable, "--import", source.string()});
        return session.run(
            {"sh", "-c", "exec \"$0\" --import - < \"$1\"", executable, source.string()});
    };
    const CommandResult imported = import_of(file);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out,
              "kept the stored note of '/srv/kept.txt', which differs from the imported one\n"
              "added 2, skipped 0, conflicting 1\n");
    EXPECT_EQ(imported.err, "");
    EXPECT_TRUE(wait_until([&] { return app.shown_tree_rows() == *before + 2; }))
        << "rows shown: " << app.shown_tree_rows().value_or(-1);
    FixtureDb db(session.dirs().db_path());
    EXPECT_EQ(db.rows("SELECT file_path, note_text FROM notes ORDER BY id"),
              (std::vector<std::string>{"/srv/kept.txt|mine", "/srv/a.txt|a", "/srv/b.txt|b"}));

    const auto bad = session.dirs().work_dir() / "bad.json";
    std::ofstream(bad) << R"({"format":"pathwick","version":1})";
    const CommandResult refused = import_of(bad);
    EXPECT_EQ(refused.status, 1);
    const std::string named = GetParam().from_standard_input ? "standard input" : bad.string();
    EXPECT_EQ(refused.err, "pathwick: cannot import " + named + ": notes: missing\n");
    EXPECT_EQ(db.rows("SELECT count(*) FROM notes"), std::vector<std::string>{"3"});
    EXPECT_TRUE(app.process().running());
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ImportIntoTheRunningCopy,
                         ::testing::Values(RunningImportCase{"named_file", false},
                                           RunningImportCase{"standard_input", true}),
                         CaseName());

struct StoreNoteCase {
    const char* name;
    bool copy_running;
    bool from_standard_input;
};

class NoteFromAScript : public ::testing::TestWithParam<StoreNoteCase> {};

// --note PATH... --text TEXT stores the note with no editor: through the
// running copy (whose window shows the rows at once) or, with none, by the
// command itself, which starts no copy. The note is in the database when the
// command has ended with 0; each path gets the text, trimmed as the editor
// trims it, a stored note is replaced, and an empty text empties it.
TEST_P(NoteFromAScript, StoresItBeforeTheCommandEnds) {
    XDisplaySession session;
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('old', '/srv/kept.txt')");
    }
    std::optional<PathwickProcess> app;
    std::optional<int> before;
    if (GetParam().copy_running) {
        app.emplace(PathwickProcess::start_shown(session));
        ASSERT_TRUE(wait_until([&] { return (before = app->shown_tree_rows()) && *before >= 3; }));
    }
    const std::string executable = pathwick_executable().string();
    const auto store = [&](const std::string& text, std::vector<std::string> paths) {
        std::vector<std::string> arguments = {executable, "--note"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        if (!GetParam().from_standard_input) {
            arguments.insert(arguments.end(), {"--text", text});
            return session.run(arguments);
        }
        // printf, so that the text is the bytes given, a line break at its end or not.
        std::string script = "printf '%s' \"$0\" | exec";
        std::vector<std::string> shell = {"sh", "-c", "", text};
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            script += " \"$" + std::to_string(i + 1) + "\"";
            shell.push_back(arguments[i]);
        }
        shell[2] = script + " --text -";
        return session.run(shell);
    };
    const auto notes = [&] {
        return FixtureDb(session.dirs().db_path())
            .rows("SELECT file_path, note_text FROM notes ORDER BY id");
    };

    const CommandResult both = store("  call Ann\nabout it\n\n", {"/srv/kept.txt", "/srv/new.txt"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(notes(), (std::vector<std::string>{"/srv/kept.txt|call Ann\nabout it",
                                                 "/srv/new.txt|call Ann\nabout it"}));
    if (app) {
        EXPECT_TRUE(wait_until([&] { return app->shown_tree_rows() == *before + 1; }))
            << "rows shown: " << app->shown_tree_rows().value_or(-1);
        EXPECT_TRUE(app->process().running());
    }
    // With none running the command stored it itself: a command that had
    // become the copy would not have ended.

    const CommandResult emptied = store("  \n ", {"/srv/kept.txt"});
    EXPECT_EQ(emptied.status, 0) << emptied.err;
    EXPECT_EQ(notes(),
              (std::vector<std::string>{"/srv/kept.txt|", "/srv/new.txt|call Ann\nabout it"}));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, NoteFromAScript,
                         ::testing::Values(StoreNoteCase{"copy_running", true, false},
                                           StoreNoteCase{"copy_running_standard_input", true, true},
                                           StoreNoteCase{"no_copy", false, false},
                                           StoreNoteCase{"no_copy_standard_input", false, true}),
                         CaseName());

// Standard input that is not UTF-8 is refused before anything is stored, with
// one line naming the path.
TEST(CommandLine, NoteFromAScriptRefusesTextThatIsNotUtf8) {
    XDisplaySession session;
    const CommandResult refused =
        session.run({"sh", "-c", "printf '\\377' | exec \"$0\" --note /srv/a.txt --text -",
                     pathwick_executable().string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "pathwick: the note of '/srv/a.txt' was not stored: the text on standard input is "
              "not UTF-8\n");
    EXPECT_FALSE(std::filesystem::exists(session.dirs().db_path()));
}

// While another program holds the database's write lock (the engine's own
// shell, in a transaction of its own), --show and --toggle are answered at
// once, and the tree takes the rows once that program has committed.
TEST(CommandLine, TheWindowAnswersWhileAnotherProgramHoldsTheLock) {
    XDisplaySession session;
    const std::string db_path = session.dirs().db_path().string();
    {
        FixtureDb db(db_path);
        db.create_schema();
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('n', '/srv/a.txt')");
    }
    PathwickProcess app = PathwickProcess::start_shown(session);
    std::optional<int> before;
    ASSERT_TRUE(wait_until([&] { return (before = app.shown_tree_rows()) && *before >= 3; }));
    ASSERT_EQ(run_pathwick(session, "--toggle").status, 0);
    ASSERT_TRUE(app.wait_until_main_window_hidden());

    // Held for longer than the engine's busy timeout of 5 seconds.
    ChildProcess& writer = session.start(
        {"sh", "-c",
         "{ echo '.timeout 10000'; echo 'BEGIN EXCLUSIVE;'; "
         "echo \"INSERT INTO notes (note_text, file_path) VALUES ('held', '/srv/held.txt');\"; "
         "sleep 8; echo 'COMMIT;'; } | sqlite3 \"$0\"",
         db_path});
    // Locked once a reader without a busy timeout is turned away.
    ASSERT_TRUE(wait_until([&] {
        return session.run({"sqlite3", db_path, "SELECT count(*) FROM notes"}).status != 0;
    }));

    const auto timed = [&](const std::string& option) {
        const auto start = std::chrono::steady_clock::now();
        const int status = run_pathwick(session, option).status;
        EXPECT_EQ(status, 0) << option;
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    };
    for (const char* option : {"--show", "--toggle", "--show"}) {
        EXPECT_LT(timed(option), milliseconds(1500)) << option;
    }
    EXPECT_TRUE(app.wait_for_main_window());
    EXPECT_TRUE(writer.running()) << "the lock went before the window was tried";
    EXPECT_EQ(writer.wait_for_exit(), 0) << writer.stderr_text();
    EXPECT_TRUE(
        wait_until([&] { return app.shown_tree_rows() == *before + 1; }, milliseconds(10000)))
        << "rows shown: " << app.shown_tree_rows().value_or(-1);
}

// An import handed to the running copy while another program holds the
// write lock for longer than the busy timeout and the command's 10 seconds
// of silence: the copy says that it works on it, tries again until the lock
// goes, and the command prints the report.
TEST(CommandLine, ImportIntoTheRunningCopyWaitsForAnotherProgramsLock) {
    XDisplaySession session;
    const std::string db_path = session.dirs().db_path().string();
    {
        FixtureDb db(db_path);
        db.create_schema();
    }
    PathwickProcess app = PathwickProcess::start_shown(session);
    std::optional<int> before;
    ASSERT_TRUE(wait_until([&] { return (before = app.shown_tree_rows()) && *before >= 2; }));
    ChildProcess& writer = session.start(
        {"sh", "-c",
         "{ echo '.timeout 10000'; echo 'BEGIN EXCLUSIVE;'; "
         "echo \"INSERT INTO notes (note_text, file_path) VALUES ('held', '/srv/held.txt');\"; "
         "sleep 12; echo 'COMMIT;'; } | sqlite3 \"$0\"",
         db_path});
    ASSERT_TRUE(wait_until([&] {
        return session.run({"sqlite3", db_path, "SELECT count(*) FROM notes"}).status != 0;
    }));

    const auto file = session.dirs().work_dir() / "notes.json";
    std::ofstream(file) << export_of({{"/srv/a.txt", "a"}});
    const auto start = std::chrono::steady_clock::now();
    const CommandResult imported = session.run(
        {pathwick_executable().string(), "--import", file.string()}, milliseconds(40000));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "added 1, skipped 0, conflicting 0\n");
    EXPECT_GT(took, std::chrono::seconds(10)) << "the lock went before the import came";
    EXPECT_EQ(writer.wait_for_exit(), 0) << writer.stderr_text();
    FixtureDb db(db_path);
    EXPECT_EQ(db.rows("SELECT file_path FROM notes ORDER BY file_path"),
              (std::vector<std::string>{"/srv/a.txt", "/srv/held.txt"}));
    EXPECT_TRUE(wait_until([&] { return app.shown_tree_rows() == *before + 2; }))
        << "rows shown: " << app.shown_tree_rows().value_or(-1);
}

// --note with 100,000 paths (the most a command line here holds, relative
// names) hands them all to the running copy, which opens them in turn.
TEST(CommandLine, NoteHandsAHundredThousandPathsToTheRunningCopy) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const std::filesystem::path folder = session.dirs().root() / "many";
    std::filesystem::create_directories(folder);
    std::vector<std::string> command{"env", "-C", folder.string(), pathwick_executable().string(),
                                     "--note"};
    constexpr int kPaths = 100000;
    for (int i = 0; i < kPaths; ++i) {
        const std::string name = std::to_string(i);
        std::ofstream(folder / name).put('x');
        command.push_back(name);
    }
    const CommandResult sent = session.run(command);
    ASSERT_EQ(sent.status, 0) << sent.err;
    ASSERT_TRUE(app.save_in_note_editor("first"));
    // The second path's editor: "Skip the rest" (Tab from the text, past
    // Save and Cancel), then save.
    const auto second = app.wait_for_window("Edit Note");
    ASSERT_TRUE(second);
    ASSERT_TRUE(app.wait_until_active(*second));
    session.type_text("second");
    session.key("Tab Tab Tab space");
    session.key("ctrl+KP_Enter");

    FixtureDb db(session.dirs().db_path());
    const std::vector<std::string> expected{(folder / "0").string() + "|first",
                                            (folder / "1").string() + "|second"};
    EXPECT_TRUE(wait_until([&] {
        return db.rows("SELECT file_path, note_text FROM notes ORDER BY id") == expected;
    })) << ::testing::PrintToString(db.rows("SELECT file_path, note_text FROM notes"));
    EXPECT_TRUE(
        wait_until([&] { return visible_windows(session.x(), app.pid(), "Edit Note").empty(); }));
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_TRUE(visible_windows(session.x(), app.pid(), "Edit Note").empty());
}

}  // namespace
}  // namespace pathwick::testkit
