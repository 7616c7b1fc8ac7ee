// Two machines as the user sets them up: each a copy of the real program in
// a home of its own beside a Syncthing instance of its own, the two
// instances on loopback (no discovery, no relays), each device added by its
// id, sharing one folder. A note saved on one shows on the other; a
// deletion travels; changes made on both while one side's folder is paused
// keep both texts; a log that has arrived only in part is read up to its
// last whole record; a copy killed while applying applies each change once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include "support/fixture_db.h"
#include "support/pathwick_driver.h"
#include "support/waiting.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

// Syncthing's watcher waits a second, then sends; the program's pass comes
// at the file's change or within five seconds.
constexpr milliseconds kTravel{30000};

// Binding is the test, and the socket is closed at once, so the answer holds only for that moment:
// another process may take the port before Syncthing does. A failed socket() gives -1, on which
// bind fails too, so the port counts as taken.
bool port_free(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Four free loopback ports from this suite's range, from a random start so
// that tests running at once rarely meet.
std::vector<int> free_ports() {
    std::random_device device;
    const int start = 22100 + static_cast<int>(device() % 100);
    std::vector<int> ports;
    for (int i = 0; i < 100 && ports.size() < 4; ++i) {
        // The offset wraps within the hundred ports, so each is tried at most once. A start of
        // 22197 tries 22197, 22198, 22199 and then 22100.
        const int port = 22100 + (start - 22100 + i) % 100;
        if (port_free(port)) ports.push_back(port);
    }
    if (ports.size() < 4) throw std::runtime_error("no free loopback ports in 22100-22199");
    return ports;
}

// One Syncthing instance: its home and its copy of the shared folder.
struct Instance {
    fs::path home;
    fs::path folder;
    // Filled from Syncthing's own output once its home is generated; the other side's
    // configuration needs it.
    std::string device_id;
    int listen_port = 0;
    int gui_port = 0;
    // Null until both configurations are written, which is why the destructor checks it.
    std::unique_ptr<ChildProcess> process;
};

// Runs the two connected Syncthing instances, side 0 in the first session and side 1 in the
// second. The constructor works in three rounds over both sides, since each configuration needs
// the other's device id and port, and both must be written before either instance starts. It
// returns only when both logs show a connection, and throws otherwise. The sessions are borrowed
// and must outlive the pair, so the tests declare them first.
class SyncthingPair {
  public:
    SyncthingPair(XDisplaySession& one, XDisplaySession& two) : sessions_{&one, &two} {
        const std::vector<int> ports = free_ports();
        for (int side = 0; side < 2; ++side) {
            Instance& instance = instances_[side];
            instance.home = sessions_[side]->dirs().root() / "syncthing";
            instance.folder = sessions_[side]->dirs().root() / "synced";
            // Side 0 takes ports[0] and ports[1], side 1 takes ports[2] and ports[3].
            instance.listen_port = ports[side * 2];
            instance.gui_port = ports[side * 2 + 1];
            fs::create_directories(instance.folder);
            check(run({"syncthing", "generate", "--home=" + instance.home.string(),
                       "--no-default-folder"},
                      side),
                  "syncthing generate");
            const CommandResult id = run(
                {"syncthing", "serve", "--home=" + instance.home.string(), "--device-id"}, side);
            check(id, "syncthing --device-id");
            // Keeps the first line without its line end, because the id is passed on as a single
            // argument. With no line end at all, find_first_of gives npos and the whole output is
            // kept.
            instance.device_id = id.out.substr(0, id.out.find_first_of("\r\n"));
        }
        for (int side = 0; side < 2; ++side) {
            const Instance& instance = instances_[side];
            const Instance& other = instances_[1 - side];
            // Only one side dials: both at once lose the first Hello.
            const std::string address =
                side == 0 ? "tcp://127.0.0.1:" + std::to_string(other.listen_port) : "dynamic";
            check(run({"python3", PATHWICK_SYNCTHING_CONFIG, instance.home.string(),
                       std::to_string(instance.listen_port), std::to_string(instance.gui_port),
                       instance.folder.string(), instance.device_id, other.device_id, address},
                      side),
                  "syncthing_config.py");
        }
        for (int side = 0; side < 2; ++side) {
            Instance& instance = instances_[side];
            ProcessOptions options;
            options.arguments = {"syncthing",
                                 "serve",
                                 "--home=" + instance.home.string(),
                                 "--no-browser",
                                 "--no-restart",
                                 "--logfile=" + (instance.home / "syncthing.log").string()};
            options.environment = environment(side);
            options.working_directory = instance.home;
            options.stdout_file = instance.home / "stdout.txt";
            options.stderr_file = instance.home / "stderr.txt";
            instance.process = std::make_unique<ChildProcess>(options);
        }
        // Both logs must have the line, so that a test does not begin while one side still waits
        // for the connection.
        const bool connected = wait_until(
            [&] {
                for (const Instance& instance : instances_) {
                    if (read_text_file(instance.home / "syncthing.log")
                            .find("Established secure connection") == std::string::npos)
                        return false;
                }
                return true;
            },
            milliseconds(30000));
        if (!connected)
            throw std::runtime_error("the Syncthing instances did not connect:\n" +
                                     read_text_file(instances_[0].home / "syncthing.log"));
    }
    // Runs before the sessions are destroyed, so the instances stop while their homes still exist.
    ~SyncthingPair() {
        for (Instance& instance : instances_)
            if (instance.process) instance.process->stop();
    }

    const fs::path& folder(int side) const { return instances_[side].folder; }

    // Changes the setting through Syncthing's command line against the running instance, so no
    // restart is needed. The folder is named by its id, "pathwick", and not by its path. Pausing
    // one side is enough to stop the exchange both ways.
    void pause(int side, bool paused) {
        check(run({"syncthing", "cli", "--home=" + instances_[side].home.string(), "config",
                   "folders", "pathwick", "paused", "set", paused ? "true" : "false"},
                  side),
              "syncthing cli paused");
    }

  private:
    // HOME points at the instance's own directory, so that nothing is read from or written to the
    // home that the program under test uses. STNOUPGRADE keeps Syncthing from upgrading itself
    // during a test.
    std::vector<std::string> environment(int side) const {
        return with_overrides(sessions_[side]->environment(),
                              {"HOME=" + instances_[side].home.string(), "STNOUPGRADE=1"});
    }
    // The working directory is made on each call, which does nothing when it is already there. It
    // lies beside the synced folder, so files a command might drop are not shared.
    CommandResult run(const std::vector<std::string>& arguments, int side) const {
        fs::create_directories(sessions_[side]->dirs().root() / "scratch");
        return run_command(arguments, environment(side), sessions_[side]->dirs().root() / "scratch",
                           milliseconds(30000));
    }
    // Turns a failed command into an exception carrying both of its outputs, so a broken setup
    // ends the test at the step that failed.
    static void check(const CommandResult& result, const std::string& what) {
        if (result.status != 0)
            throw std::runtime_error(what + " failed: " + result.out + result.err);
    }

    // Not owned.
    XDisplaySession* sessions_[2];
    Instance instances_[2];
};

// The path goes into the JSON without escaping, so it must hold no quote or backslash. Both tests
// call this before they start the copy that is to use the folder.
void write_settings(const XDisplaySession& session, const fs::path& folder) {
    std::ofstream(session.dirs().settings_path())
        << R"({"hotkey": "ctrl+shift+f", "sync_folder": ")" << folder.string() << R"("})";
}

// A database that does not exist yet has no rows, so a wait may begin before the program has made
// it. It follows that expecting an empty result is also met by a missing file.
std::vector<std::string> rows_of(const fs::path& db, const std::string& sql) {
    if (!fs::exists(db)) return {};
    FixtureDb fixture(db);
    return fixture.rows(sql);
}

// Compares the whole list, order included, so a query that can give several rows needs an ORDER
// BY. The database is opened afresh for each try.
bool rows_become(const fs::path& db, const std::string& sql, const std::vector<std::string>& rows,
                 milliseconds timeout = kTravel) {
    return wait_until([&] { return rows_of(db, sql) == rows; }, timeout);
}

// Counts only regular files directly in the folder. Subdirectories are skipped, so Syncthing's
// marker directory adds nothing to the sum.
std::uintmax_t folder_bytes(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

// The buffer starts as zeros and its last byte is never offered to gethostname, so the name is
// terminated even when it is cut short.
std::string host_name() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// One string per note, such as "/home/x/plan.txt=Ring the plumber", so that a single comparison
// checks both path and text.
constexpr const char* kNotes = "SELECT file_path || '=' || note_text FROM notes ORDER BY file_path";
constexpr const char* kCurrents = "SELECT note_text FROM Current_notes ORDER BY note_text";

// Follows one pair of machines through a new note, a deletion and a conflict. Each stage builds on
// the rows the one before left in both databases, so the order of the stages matters.
TEST(Syncthing, NotesTravelAndChangesMadeWhilePausedKeepBothTexts) {
    XDisplaySession one;
    XDisplaySession two;
    SyncthingPair syncthing(one, two);
    write_settings(one, syncthing.folder(0));
    write_settings(two, syncthing.folder(1));
    PathwickProcess a = PathwickProcess::start_shown(one);
    PathwickProcess b = PathwickProcess::start_shown(two);
    const auto rows_before = b.shown_tree_rows();
    // The count is dereferenced further down, so the test stops here if the tree could not be
    // read.
    ASSERT_TRUE(rows_before);

    const std::string path = (one.dirs().home() / "plan.txt").string();
    std::ofstream(path) << "plan\n";
    // This second run of the program ends with status 0, and the editor is then filled in through
    // the copy already running on that screen.
    ASSERT_EQ(one.run({pathwick_executable().string(), "--note", path}).status, 0);
    ASSERT_TRUE(a.save_in_note_editor("Ring the plumber"));
    EXPECT_TRUE(rows_become(two.dirs().db_path(), kNotes, {path + "=Ring the plumber"}));
    // The row count is checked apart from the database, since the data may have arrived without
    // the open window having been refreshed.
    EXPECT_TRUE(wait_until([&] { return b.shown_tree_rows() == *rows_before + 1; }, kTravel))
        << "the other window did not show the row";

    // Written straight into the database, past the program, so the running copy has to find the
    // change by itself.
    FixtureDb(one.dirs().db_path()).exec("DELETE FROM notes");
    EXPECT_TRUE(rows_become(two.dirs().db_path(), kNotes, {}));

    // Both sides must hold this same row before the pause. Otherwise the two updates below would
    // not be rival changes to one Current note.
    FixtureDb(one.dirs().db_path()).exec("INSERT INTO Current_notes (note_text) VALUES ('list')");
    ASSERT_TRUE(rows_become(two.dirs().db_path(), kCurrents, {"list"}));

    // The second machine's folder is paused: each side's change stays home.
    syncthing.pause(1, true);
    // Growth of the folder is the sign that the first copy has written its change out. Waiting for
    // it before touching the second database makes "list: eggs" the later change, on which the
    // expected outcome rests.
    const std::uintmax_t first_before = folder_bytes(syncthing.folder(0));
    FixtureDb(one.dirs().db_path()).exec("UPDATE Current_notes SET note_text = 'list: milk'");
    ASSERT_TRUE(
        wait_until([&] { return folder_bytes(syncthing.folder(0)) > first_before; }, kTravel));
    // Taken before the update, or the growth could already be part of the starting value.
    const std::uintmax_t second_before = folder_bytes(syncthing.folder(1));
    FixtureDb(two.dirs().db_path()).exec("UPDATE Current_notes SET note_text = 'list: eggs'");
    ASSERT_TRUE(
        wait_until([&] { return folder_bytes(syncthing.folder(1)) > second_before; }, kTravel));
    // Leaves time for a change to cross over wrongly; without the wait, the two checks below could
    // pass merely by being early.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(rows_of(one.dirs().db_path(), kCurrents), std::vector<std::string>{"list: milk"});
    EXPECT_EQ(rows_of(two.dirs().db_path(), kCurrents), std::vector<std::string>{"list: eggs"});

    syncthing.pause(1, false);
    // The later change holds; the other text is a Current note on both.
    const std::vector<std::string> both = {
        "Conflict: Current note from " + host_name() + "\n\nlist: milk", "list: eggs"};
    // The conflict text sorts first, since 'C' comes before 'l' in byte order. Both machines are
    // really this host, so its name is the right one in either database.
    EXPECT_TRUE(rows_become(one.dirs().db_path(), kCurrents, both))
        << ::testing::PrintToString(rows_of(one.dirs().db_path(), kCurrents));
    EXPECT_TRUE(rows_become(two.dirs().db_path(), kCurrents, both))
        << ::testing::PrintToString(rows_of(two.dirs().db_path(), kCurrents));

    // Leaves through the tray menu so that the exit status of an ordinary end can be checked.
    a.choose_from_tray_menu(TrayMenuItem::exit);
    b.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(a.process().wait_for_exit(), 0) << a.process().stderr_text();
    EXPECT_EQ(b.process().wait_for_exit(), 0) << b.process().stderr_text();
}

// A third machine's files, written into the first machine's folder, reach
// the second's through Syncthing.
TEST(Syncthing, APartlyArrivedLogAndAKillWhileApplyingLoseNothingAndApplyNothingTwice) {
    // Only the second machine runs the program here. The first session lends its Syncthing
    // instance and folder, through which the third machine's files travel.
    XDisplaySession one;
    XDisplaySession two;
    SyncthingPair syncthing(one, two);
    const fs::path scratch = one.dirs().root() / "third";
    fs::create_directories(scratch / "files");
    // The tool puts three notes into third.db and records them in the files folder with one pass.
    ASSERT_EQ(run_command({PATHWICK_SYNC_PASS_TOOL, (scratch / "third.db").string(),
                           (scratch / "files").string(), "third", "3"},
                          {}, scratch, std::chrono::seconds(60))
                  .status,
              0);
    fs::path log;
    // Keeps the last entry seen, so this relies on the pass having left a single file.
    for (const auto& entry : fs::directory_iterator(scratch / "files")) log = entry.path();
    const std::string whole = read_text_file(log);
    // The last 20 bytes belong to the third record, so two whole records remain, which is the
    // count expected first.
    const std::size_t cut = whole.size() - 20;
    std::ofstream(syncthing.folder(0) / log.filename(), std::ios::binary) << whole.substr(0, cut);

    write_settings(two, syncthing.folder(1));
    {
        PathwickProcess b = PathwickProcess::start(two);
        ASSERT_TRUE(b.wait_for_tray_icon());
        const fs::path db = two.dirs().db_path();
        EXPECT_TRUE(rows_become(db, "SELECT count(*) FROM notes", {"2"}));
        // Appending the missing bytes makes the file equal to the original, and the third note
        // becomes readable without the first two being applied again.
        std::ofstream(syncthing.folder(0) / log.filename(), std::ios::binary | std::ios::app)
            << whole.substr(cut);
        EXPECT_TRUE(rows_become(db, "SELECT count(*) FROM notes", {"3"}));
        b.choose_from_tray_menu(TrayMenuItem::exit);
        EXPECT_EQ(b.process().wait_for_exit(), 0) << b.process().stderr_text();
    }

    // Many more changes of that machine arrive (its first three notes
    // among them, unchanged); the copy is killed while it applies them.
    constexpr int kCount = 100000;
    // The same database and machine name as before, so this continues the third machine's history.
    // The paths now run from /notes/0 to /notes/99999.
    ASSERT_EQ(run_command({PATHWICK_SYNC_PASS_TOOL, (scratch / "third.db").string(),
                           (scratch / "files").string(), "third", std::to_string(kCount)},
                          {}, scratch, std::chrono::seconds(120))
                  .status,
              0);
    // Overwrites the log sent earlier, which may have grown under the same name.
    for (const auto& entry : fs::directory_iterator(scratch / "files"))
        fs::copy_file(entry.path(), syncthing.folder(0) / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    const std::uintmax_t expected = folder_bytes(scratch / "files");
    // All bytes must be in the second folder before the program starts, so that the kill falls
    // into applying and not into a transfer.
    ASSERT_TRUE(wait_until([&] { return folder_bytes(syncthing.folder(1)) == expected; },
                           milliseconds(60000)));
    const fs::path db = two.dirs().db_path();
    const std::string all = std::to_string(kCount);
    {
        // No wait for the tray icon here, as the pass might be over by the time it shows.
        PathwickProcess b = PathwickProcess::start(two);
        // The schema is made (its last table there), then the pass applies.
        ASSERT_TRUE(wait_until(
            [&] {
                return !rows_of(db, "SELECT 1 FROM sqlite_master WHERE name = 'sync_held'").empty();
            },
            milliseconds(30000)));
        // Stops the test if no write was seen, since a kill at another moment would prove nothing
        // about a half-applied pass.
        ASSERT_TRUE(wait_for_long_write(db, milliseconds(30000))) << "no pass was seen applying";
        // SIGKILL cannot be caught, so no clean-up code runs. Waiting for the exit makes sure the
        // process is gone before its database is read.
        b.process().send_signal(SIGKILL);
        b.process().wait_for_exit();
    }
    // Killed inside the pass's transaction: it kept nothing.
    EXPECT_EQ(rows_of(db, "SELECT count(*) FROM notes"), std::vector<std::string>{"3"});
    PathwickProcess b = PathwickProcess::start(two);
    ASSERT_TRUE(b.wait_for_tray_icon());
    // The expected row is "100000|100000". The first number shows that nothing is missing or added
    // twice, the second that no path stands in for another.
    EXPECT_TRUE(rows_become(db, "SELECT count(*), count(DISTINCT file_path) FROM notes",
                            {all + "|" + all}, milliseconds(60000)))
        << ::testing::PrintToString(
               rows_of(db, "SELECT count(*), count(DISTINCT file_path) FROM notes"));
    b.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(b.process().wait_for_exit(), 0) << b.process().stderr_text();
}

}  // namespace
}  // namespace pathwick::testkit
