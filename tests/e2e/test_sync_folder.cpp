// Two copies of the real program, each in a home of its own, sharing one
// sync folder as a sync tool would keep it: a note saved in one shows in the
// other's window within seconds, a deletion travels, a change made on both
// while one was not running keeps both texts, a log that has arrived in part
// is read up to its last whole record and the rest when it comes, and a copy
// killed while applying applies every change exactly once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "support/fixture_db.h"
#include "support/pathwick_driver.h"
#include "support/waiting.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

// A change is written at the next pass here (soon after it, or at the
// periodic look for outside writers) and read at the next pass there.
constexpr milliseconds kTravel{15000};

void write_settings(const XDisplaySession& session, const fs::path& folder) {
    std::ofstream(session.dirs().settings_path())
        << R"({"hotkey": "ctrl+shift+f", "sync_folder": ")" << folder.string() << R"("})";
}

std::vector<std::string> rows_of(const fs::path& db, const std::string& sql) {
    if (!fs::exists(db)) return {};
    FixtureDb fixture(db);
    return fixture.rows(sql);
}

bool rows_become(const fs::path& db, const std::string& sql, const std::vector<std::string>& rows,
                 milliseconds timeout = kTravel) {
    return wait_until([&] { return rows_of(db, sql) == rows; }, timeout);
}

// The files of one machine's log as a pass of its own writes them.
void write_log_of_notes(const fs::path& scratch, const fs::path& folder, int count) {
    const CommandResult made =
        run_command({PATHWICK_SYNC_PASS_TOOL, (scratch / "writer.db").string(), folder.string(),
                     "writer", std::to_string(count)},
                    {}, scratch, std::chrono::seconds(120));
    ASSERT_EQ(made.status, 0) << made.err;
}

constexpr const char* kNotes = "SELECT file_path || '=' || note_text FROM notes ORDER BY file_path";
constexpr const char* kCurrents = "SELECT note_text FROM Current_notes ORDER BY note_text";

TEST(SyncFolder, TwoCopiesShareNotesDeletionsAndBothTextsOfAConflict) {
    XDisplaySession one;
    XDisplaySession two;
    const fs::path folder = one.dirs().root() / "synced";
    fs::create_directories(folder);
    write_settings(one, folder);
    write_settings(two, folder);
    PathwickProcess a = PathwickProcess::start_shown(one);
    PathwickProcess b = PathwickProcess::start_shown(two);
    const auto rows_before = b.shown_tree_rows();
    ASSERT_TRUE(rows_before);

    // A note saved in one window...
    const std::string path = (one.dirs().home() / "plan.txt").string();
    std::ofstream(path) << "plan\n";
    ASSERT_EQ(one.run({pathwick_executable().string(), "--note", path}).status, 0);
    ASSERT_TRUE(a.save_in_note_editor("Ring the plumber"));
    // ...is stored and shown in the other's.
    EXPECT_TRUE(rows_become(two.dirs().db_path(), kNotes, {path + "=Ring the plumber"}));
    EXPECT_TRUE(wait_until([&] { return b.shown_tree_rows() == *rows_before + 1; }, kTravel))
        << "the other window did not show the row";

    // A deletion travels (made here by another program on the file: the
    // copy notices that too).
    FixtureDb(one.dirs().db_path()).exec("DELETE FROM notes");
    EXPECT_TRUE(rows_become(two.dirs().db_path(), kNotes, {}));
    EXPECT_TRUE(wait_until([&] { return b.shown_tree_rows() == *rows_before; }, kTravel))
        << "the other window still shows the deleted row";

    // Both change one Current note while the second copy is not running.
    FixtureDb(one.dirs().db_path()).exec("INSERT INTO Current_notes (note_text) VALUES ('list')");
    ASSERT_TRUE(rows_become(two.dirs().db_path(), kCurrents, {"list"}));
    b.choose_from_tray_menu(TrayMenuItem::exit);
    ASSERT_EQ(b.process().wait_for_exit(), 0) << b.process().stderr_text();
    FixtureDb(two.dirs().db_path()).exec("UPDATE Current_notes SET note_text = 'list: eggs'");
    const auto logged = [&folder] {
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder)) bytes += entry.file_size();
        return bytes;
    };
    const std::uintmax_t before_edit = logged();
    FixtureDb(one.dirs().db_path()).exec("UPDATE Current_notes SET note_text = 'list: milk'");
    // The first copy has written its change before the second starts and
    // writes its own, which is then the later one.
    ASSERT_TRUE(wait_until([&] { return logged() > before_edit; }, kTravel));
    PathwickProcess b_again = PathwickProcess::start_shown(two);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::vector<std::string> both = {
        "Conflict: Current note from " + std::string(host) + "\n\nlist: milk", "list: eggs"};
    EXPECT_TRUE(rows_become(two.dirs().db_path(), kCurrents, both))
        << ::testing::PrintToString(rows_of(two.dirs().db_path(), kCurrents));
    EXPECT_TRUE(rows_become(one.dirs().db_path(), kCurrents, both))
        << ::testing::PrintToString(rows_of(one.dirs().db_path(), kCurrents));

    a.choose_from_tray_menu(TrayMenuItem::exit);
    b_again.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(a.process().wait_for_exit(), 0) << a.process().stderr_text();
    EXPECT_EQ(b_again.process().wait_for_exit(), 0) << b_again.process().stderr_text();
}

TEST(SyncFolder, ALogThatArrivedInPartIsReadToItsLastWholeRecordThenTheRest) {
    XDisplaySession session;
    const fs::path folder = session.dirs().root() / "synced";
    const fs::path scratch = session.dirs().root() / "writer";
    fs::create_directories(folder);
    fs::create_directories(scratch);
    write_log_of_notes(scratch, folder, 3);
    fs::path log;
    for (const auto& entry : fs::directory_iterator(folder)) log = entry.path();
    const std::string whole = read_text_file(log);
    const std::size_t cut = whole.size() - 20;  // inside the last record
    std::ofstream(log, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);

    write_settings(session, folder);
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    const fs::path db = session.dirs().db_path();
    EXPECT_TRUE(rows_become(db, "SELECT count(*) FROM notes", {"2"}));
    std::ofstream(log, std::ios::binary | std::ios::app) << whole.substr(cut);
    EXPECT_TRUE(rows_become(db, "SELECT count(*) FROM notes", {"3"}));
    // They came while the window was hidden: its first show has them
    // (the two sections and the three rows).
    session.key(kDefaultHotkey);
    ASSERT_TRUE(app.wait_for_main_window());
    EXPECT_TRUE(wait_until([&] { return app.shown_tree_rows() == 5; }))
        << "rows shown: " << app.shown_tree_rows().value_or(-1);
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();
}

TEST(SyncFolder, ACopyKilledWhileApplyingAppliesEveryChangeOnce) {
    constexpr int kCount = 100000;
    XDisplaySession session;
    const fs::path folder = session.dirs().root() / "synced";
    const fs::path scratch = session.dirs().root() / "writer";
    fs::create_directories(folder);
    fs::create_directories(scratch);
    write_log_of_notes(scratch, folder, kCount);
    write_settings(session, folder);
    const fs::path db = session.dirs().db_path();

    {
        PathwickProcess app = PathwickProcess::start(session);
        // The schema is made (its last table there), then the pass applies.
        ASSERT_TRUE(wait_until(
            [&] {
                return !rows_of(db, "SELECT 1 FROM sqlite_master WHERE name = 'sync_held'").empty();
            },
            milliseconds(30000)));
        ASSERT_TRUE(wait_for_long_write(db, milliseconds(30000))) << "no pass was seen applying";
        app.process().send_signal(SIGKILL);
        app.process().wait_for_exit();
    }
    // Killed inside the pass's transaction: nothing of it was kept.
    EXPECT_EQ(rows_of(db, "SELECT count(*) FROM notes"), std::vector<std::string>{"0"});
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    EXPECT_TRUE(rows_become(db, "SELECT count(*), count(DISTINCT file_path) FROM notes",
                            {std::to_string(kCount) + "|" + std::to_string(kCount)},
                            std::chrono::seconds(60)));
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();
}

}  // namespace
}  // namespace pathwick::testkit
