// The application shell: start-up, window visibility, the hotkey bar, exit.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <thread>

#include "app/settings/settings_file.h"
#include "db/db_error.h"
#include "db/note_store.h"
#include "support/app_harness.h"
#include "support/file_bytes.h"
#ifndef _WIN32
#include "support/file_size_limit.h"
#endif
#include "ui/drag_drop_treeview.h"
#include "ui/main_window.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

struct ProgramRun {
    // Stays -1 when the program could not be started.
    int exit_code = -1;
    QString out;
    QString err;
    bool finished = false;
};

// One row of set_hotkey_outcomes.
struct SetHotkeyCase {
    QString typed{};
    QString taken{};  // a combination another program holds
    QString box{};    // "information" or "warning"
    QString file{};   // the settings file afterwards ("" = absent)
    QString active{};
};

// Starts the real program in `env` and waits up to `wait_ms` for it to end;
// a program still running then is killed and reported as not finished.
ProgramRun run_program(const TempHome& env, int wait_ms) {
    QProcess process;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert("QT_QPA_PLATFORM", "offscreen");
    // With this address and no DISPLAY the child finds neither a session bus nor an X server, so
    // it cannot claim a hotkey on the desktop that runs the tests.
    vars.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    vars.remove("DISPLAY");
    process.setProcessEnvironment(vars);
    // The settings file of a TempHome lies in its work_dir, so the child has to start there to
    // find it.
    process.setWorkingDirectory(qt_path(env.work_dir()));
    process.start(PATHWICK_BINARY, {});
    ProgramRun run;
    // Returns finished = false, the same as for a program that was killed; a caller that expects a
    // running program needs further proof that it ran.
    if (!process.waitForStarted(5000)) return run;
    run.finished = process.waitForFinished(wait_ms);
    if (!run.finished) {
        process.kill();
        // Waits for the killed process to be gone, so that the output read below is complete.
        process.waitForFinished(5000);
    }
    run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

// QFETCH carries the row in a QVariant, which needs the type declared. The macro specialises a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(SetHotkeyCase)

class AppShellTest : public QObject {
    Q_OBJECT

  private slots:
    void program_starts_hidden_and_creates_its_database();
    void program_ends_on_bad_start_files_data();
    void program_ends_on_bad_start_files();
    void toggle_and_show_keep_visibility_and_tree_in_step();
    void first_show_fills_again_only_after_a_change_data();
    void first_show_fills_again_only_after_a_change();
    void close_button_hides_and_keeps_rows();
    void show_during_the_start_up_read_waits_for_it();
    void hidden_start_builds_the_window_at_its_first_use();
    void show_on_a_shown_window_keeps_its_native_window();
    void a_show_while_another_program_writes_says_that_it_waits();
    void presses_queued_during_a_refresh_each_count_once_data();
    void presses_queued_during_a_refresh_each_count_once();
    void set_hotkey_outcomes_data();
    void set_hotkey_outcomes();
    void stored_hotkey_that_is_taken_warns_and_runs_on();
    void failed_settings_write_keeps_old_file_and_listener();
    void exit_with_a_dialog_open_closes_it_and_stops();
    void requests_after_exit_fail_at_once();
    void new_data_folders_are_private_existing_ones_keep_their_mode();
};

void AppShellTest::program_starts_hidden_and_creates_its_database() {
#ifdef _WIN32
    QSKIP(
        "the Windows program keeps its data in the prefix's own folder and shows start-up "
        "errors in a message box: the tests under wine run it as it is");
#endif
    TempHome env;
    const ProgramRun run = run_program(env, 1500);
    QVERIFY2(!run.finished, qPrintable("the program ended on its own: " + run.err));
    QVERIFY(QFileInfo(env.db_path()).isFile());
    FixtureDb db(env.db_path());
    // Beside the syncing's own tables (sync_*).
    QCOMPARE(db.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                     "'sync_%' ORDER BY name"),
             (std::vector<std::string>{"Current_notes", "file_groups", "file_identity", "groups",
                                       "note_times", "notes"}));
    QVERIFY2(!std::filesystem::exists(env.settings_path()), "start-up must not write settings");
    // The day's backup, made at start-up: one file, a whole database.
    const auto backups = env.db_path().parent_path() / "backups";
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(backups))
        copies.push_back(entry.path());
    QCOMPARE(copies.size(), std::size_t{1});
    QVERIFY2(copies[0].filename().string().starts_with("pathwick-20"),
             qPrintable(QString::fromStdString(copies[0].string())));
    QCOMPARE(FixtureDb(copies[0]).rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // A second start leaves what the first one made alone.
    db.exec("INSERT INTO groups (name) VALUES ('kept')");
    run_program(env, 1000);
    QCOMPARE(db.rows("SELECT name FROM groups"), std::vector<std::string>{"kept"});
}

// "setup" is a keyword that the test turns into a broken file or folder; the other column is a
// piece of the one error line expected, enough to show which check stopped the program.
void AppShellTest::program_ends_on_bad_start_files_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected_in_error");

    QTest::newRow("directory in place of the database") << "db-is-dir"
                                                        << "pathwick.db";
    QTest::newRow("file that is not a database") << "db-is-text"
                                                 << "file is not a database";
    QTest::newRow("data directory cannot be made") << "data-is-file"
                                                   << "data directory";
    QTest::newRow("settings not an object") << "settings-array"
                                            << "pathwick_settings.json";
    QTest::newRow("settings hotkey not text") << "settings-number"
                                              << "not text";
#ifndef _WIN32
    QTest::newRow("settings a FIFO") << "settings-fifo"
                                     << "not a regular file";
#endif
    QTest::newRow("settings nested 513 levels") << "settings-deep"
                                                << "deeper than 512 levels";
    QTest::newRow("a text id in Current_notes")
        << "current-notes-text-id"
        << "table Current_notes, column id: the text \"abc\" is not a whole number";
}

void AppShellTest::program_ends_on_bad_start_files() {
#ifdef _WIN32
    QSKIP(
        "the Windows program keeps its data in the prefix's own folder and shows start-up "
        "errors in a message box: the tests under wine run it as it is");
#endif
    QFETCH(QString, setup);
    QFETCH(QString, expected_in_error);
    TempHome env;
    if (setup == "db-is-dir") std::filesystem::create_directories(env.db_path());
    if (setup == "db-is-text") write_file(env.db_path(), QByteArray(4096, 'x'));
    // A plain file on the way to the data folder, so the folders below it cannot be made.
    if (setup == "data-is-file") write_file(env.data_home() / "Tessilune", "not a directory");
    if (setup == "settings-array") write_file(env.settings_path(), "[]");
    if (setup == "settings-number") write_file(env.settings_path(), R"({"hotkey": 5})");
#ifndef _WIN32
    if (setup == "settings-fifo") QCOMPARE(mkfifo(env.settings_path().c_str(), 0600), 0);
#endif
    if (setup == "settings-deep") {
        // The object is level 1 and the 512 arrays inside it make 513, one more than the reader
        // accepts.
        write_file(env.settings_path(),
                   "{\"a\": " + QByteArray(512, '[') + QByteArray(512, ']') + "}");
    }
    // The table is made beforehand with a TEXT id, because an INTEGER PRIMARY KEY would refuse
    // 'abc' at the insert. The fixture's connection goes out of scope before the program starts.
    if (setup == "current-notes-text-id") {
        FixtureDb db(env.db_path());
        db.exec(
            "CREATE TABLE Current_notes (id TEXT, note_text TEXT);"
            "INSERT INTO Current_notes VALUES ('abc', 'n')");
    }

    const ProgramRun run = run_program(env, 3000);
    // A read that blocks, as on the FIFO, would run into the 3 second limit and show here.
    QVERIFY2(run.finished, "the program must end, not hang");
    QCOMPARE(run.exit_code, 1);
    // Qt itself may warn on stderr about the offscreen platform; the
    // program's own report is one line.
    const QStringList lines = run.err.split('\n').filter(QRegularExpression("^pathwick: "));
    // Exactly one line: the error is neither lost nor reported twice.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(expected_in_error), qPrintable(lines[0]));
}

void AppShellTest::toggle_and_show_keep_visibility_and_tree_in_step() {
    AppHarness harness;
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('n', '/a')");
    PathWickApp& app = harness.start();
    QVERIFY(!app.window()->isVisible());
    QVERIFY(!app.window_visible());
    QCOMPARE(section_count(app.tree()), 2);  // the first fill, kept while hidden

    app.visibility().toggle_window();
    QVERIFY(app.window()->isVisible());
    QVERIFY(app.window_visible());
    QTRY_COMPARE(tree_lines(app.tree()),
                 (QStringList{"[Ungrouped]", "  /a | n | directory", "[Current Notes]"}));

    app.visibility().toggle_window();
    QVERIFY(!app.window()->isVisible());
    QVERIFY(!app.window_visible());
    QCOMPARE(section_count(app.tree()), 0);  // a hotkey hide empties the tree

    // Minimised through the title bar still counts as shown.
    app.show_window();
    app.window()->showMinimized();
    QVERIFY(app.window_visible());
    app.visibility().toggle_window();
    QVERIFY(!app.window_visible());

    // "Show" on a shown window raises it again and rebuilds the tree.
    app.show_window();
    QTRY_COMPARE(section_count(app.tree()), 2);
    harness.db().exec("INSERT INTO groups (name) VALUES ('G')");
    app.show_window();
    QVERIFY(app.window_visible());
    QTRY_COMPARE(section_count(app.tree()), 3);
}

void AppShellTest::first_show_fills_again_only_after_a_change_data() {
    QTest::addColumn<QString>("stored_before_show");  // by another connection, "" for nothing
    QTest::addColumn<bool>("filled_again");
    QTest::addColumn<int>("ungrouped_rows");
    QTest::addColumn<int>("whole_reads");  // the start-up read's among them

    QTest::newRow("nothing stored since start-up") << "" << false << 1 << 1;
    QTest::newRow("a note stored by another copy")
        << "INSERT INTO notes (note_text, file_path) VALUES ('m', '/b')" << true << 2 << 2;
    QTest::newRow("a note changed by another copy")
        << "UPDATE notes SET note_text = 'changed'" << true << 1 << 2;
}

void AppShellTest::first_show_fills_again_only_after_a_change() {
    QFETCH(QString, stored_before_show);
    QFETCH(bool, filled_again);
    QFETCH(int, ungrouped_rows);
    QFETCH(int, whole_reads);

    AppHarness harness;
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('n', '/a')");
    PathWickApp& app = harness.start();
    // Whether the tree was filled again after the start-up fill.
    QSignalSpy fills(app.tree()->model(), &QAbstractItemModel::modelReset);
    if (!stored_before_show.isEmpty()) harness.db().exec(stored_before_show.toStdString());

    app.show_window();
    QCoreApplication::processEvents();
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());
    QCoreApplication::processEvents();
    const QModelIndex ungrouped = section_at(app.tree(), 0);
    QCOMPARE(row_count(ungrouped), ungrouped_rows);
    QCOMPARE(!fills.isEmpty(), filled_again);
    QCOMPARE(app.store().whole_reads(), std::uint64_t(whole_reads));
    if (stored_before_show.startsWith("UPDATE")) {
        QCOMPARE(text(row_at(ungrouped, 0), kNotesColumn), QString("changed"));
    }

    // Every later show fills the tree again.
    app.visibility().hide_window();
    fills.clear();
    app.show_window();
    QTRY_VERIFY(!fills.isEmpty());
}

// A show, or several, while the start-up read is on its way waits for that
// read: its rows are shown, and the tree is not read a second time.
void AppShellTest::show_during_the_start_up_read_waits_for_it() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO groups (id, name) VALUES (1, 'G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('n', '/a'), ('m', '/b');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/b', 1)");
    harness.wait_for_start_up_fill = false;
    PathWickApp& app = harness.start();
    QVERIFY(app.shown_tree().start_up_fill_pending());

    app.show_window();
    // The refresh that the show schedules, run before the read has come
    // back, as when the read outlasts a turn of the event loop.
    app.shown_tree().refresh_shown_tree();
    app.show_window();
    QTRY_VERIFY(!app.shown_tree().start_up_fill_pending() &&
                !app.shown_tree().shown_fill_pending());
    QCoreApplication::processEvents();

    QCOMPARE(app.store().whole_reads(), std::uint64_t(1));
    QCOMPARE(section_count(app.tree()), 3);
    QCOMPARE(row_count(section_at(app.tree(), 0)), 1);
    QCOMPARE(row_count(section_at(app.tree(), 1)), 1);
    // The next show after a hide reads again.
    app.visibility().toggle_window();
    app.visibility().toggle_window();
    QTRY_COMPARE(section_count(app.tree()), 3);
    QCOMPARE(row_count(section_at(app.tree(), 0)), 1);
    QCOMPARE(app.store().whole_reads(), std::uint64_t(2));
}

// A start that stays in the tray lays out no window; the first time the
// window is reached it has the start-up read's rows, read once, and the
// lines that start-up had for it.
void AppShellTest::hidden_start_builds_the_window_at_its_first_use() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO groups (id, name) VALUES (1, 'G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('n', '/a'), ('m', '/b');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/b', 1)");
    write_file(harness.env().settings_path(), R"({"hotkey": "alt+j"})");
    harness.hotkeys().taken.insert("<alt>+j");
    PathWickApp& app = harness.start();
    // The start-up read is in before anything reaches the window.
    QTRY_VERIFY(!app.shown_tree().start_up_fill_pending());
    const auto trees = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (qobject_cast<DragDropTreeview*>(widget)) ++count;
        }
        return count;
    };
    QCOMPARE(trees(), 0);

    QCOMPARE(section_count(app.tree()), 3);
    QCOMPARE(trees(), 1);
    QCOMPARE(row_count(section_at(app.tree(), 0)), 1);
    QCOMPARE(row_count(section_at(app.tree(), 1)), 1);
    QCOMPARE(app.store().whole_reads(), std::uint64_t(1));
    QLabel* line = app.window()->notice_line();
    QVERIFY(line && line->isVisibleTo(app.window()));
    QVERIFY2(line->text().contains("alt+j", Qt::CaseInsensitive), qPrintable(line->text()));
    QCOMPARE(app.hotkey_entry()->text(), QString("alt+j"));

    // The first show finds the rows in place: nothing was stored since.
    app.show_window();
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());
    QCOMPARE(app.store().whole_reads(), std::uint64_t(1));
    QCOMPARE(row_count(section_at(app.tree(), 0)), 1);
}

void AppShellTest::show_on_a_shown_window_keeps_its_native_window() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    app.show_window();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    // Read once the window is exposed, so it is the id of the window on screen.
    const WId native_window = app.window()->winId();
    QSignalSpy hidden(app.window(), &MainWindow::hidden);

    // Each hide would run a light cleanup, with its round trip to the database.
    app.show_window();
    // Lets the refill of the second show end first, so a hide made on the way would already be
    // counted below.
    QTRY_COMPARE(section_count(app.tree()), 2);
    QCOMPARE(hidden.count(), 0);
    // A hide and show that made a new native window would change the id.
    QCOMPARE(app.window()->winId(), native_window);
    QVERIFY(app.window()->isVisible());
}

// Another program (the engine's shell) holds the write lock past the busy
// timeout: the shown window keeps answering, says that it waits, and takes
// the rows, that program's among them, once it has committed.
void AppShellTest::a_show_while_another_program_writes_says_that_it_waits() {
#ifdef _WIN32
    QSKIP("the engine's shell is not in the Windows prefix");
#endif
    AppHarness harness;
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('n', '/a')");
    PathWickApp& app = harness.start();
    QTRY_VERIFY(!app.shown_tree().start_up_fill_pending());
    app.finish_daily_backup();

    QProcess writer;
    const QString db_path = QString::fromStdString(harness.env().db_path().string());
    writer.start("sqlite3", {db_path});
    QVERIFY2(writer.waitForStarted(), "no sqlite3");
    // The shell waits for a reader that holds the file (the day's backup)
    // instead of failing at once.
    writer.write(
        ".timeout 10000\n"
        "BEGIN EXCLUSIVE;\n"
        "INSERT INTO notes (note_text, file_path) VALUES ('held', '/b');\n");
    // Held once a reader without a busy timeout is turned away.
    QTRY_VERIFY(QProcess::execute("sqlite3", {db_path, "SELECT count(*) FROM notes"}) != 0);

    const auto notice = [&app] {
        QLabel* line = app.window()->notice_line();
        return line && line->isVisibleTo(app.window()) ? line->text() : QString();
    };
    app.show_window();
    QTRY_COMPARE(notice(), ShownTree::lock_wait_notice());
    QVERIFY(app.shown_tree().shown_fill_pending());
    // Past the busy timeout the read is tried again, the line still there.
    const std::uint64_t first_read = app.shown_tree().fill_generation();
    QTRY_VERIFY_WITH_TIMEOUT(app.shown_tree().fill_generation() > first_read, 20000);
    QCOMPARE(notice(), ShownTree::lock_wait_notice());
    QVERIFY(harness.dialogs().shown().empty());

    writer.write("COMMIT;\n.quit\n");
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished());
    QTRY_COMPARE(notice(), QString());
    QTRY_COMPARE(row_count(section_at(app.tree(), 0)), 2);
}

// Each press toggles a window that starts hidden, so an even count ends hidden and an odd one
// shown: 200 presses leave it hidden, 201 leave it shown. One press lost or counted twice flips
// the result.
void AppShellTest::presses_queued_during_a_refresh_each_count_once_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("shown_after");

    // Each show and hide makes and ends a native window, which under wine
    // takes a while: fewer presses make the same point there.
#ifdef _WIN32
    constexpr int kPresses = 20;
#else
    constexpr int kPresses = 200;
#endif
    QTest::newRow("even") << kPresses << false;
    QTest::newRow("odd") << kPresses + 1 << true;
}

void AppShellTest::presses_queued_during_a_refresh_each_count_once() {
    QFETCH(int, presses);
    QFETCH(bool, shown_after);

    AppHarness harness;
    // Stores /srv/1 to /srv/2000 in a single statement. None has a group, so all of them land
    // under Ungrouped, which is the 2000 checked at the end.
    harness.db().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO notes (file_path, note_text) SELECT '/srv/' || i, 'note' FROM n;");
    PathWickApp& app = harness.start();
    int refreshes = 0;
    // A fill, not the emptying that a hide makes.
    QAbstractItemModel* rows = app.tree()->model();
    connect(rows, &QAbstractItemModel::modelReset, [&] {
        // Emptying resets the model too but leaves no rows, so it is not counted.
        if (rows->rowCount() > 0) ++refreshes;
    });

    // The presses come from the listener's thread while the GUI thread is
    // busy (as in a refresh): all of them wait in the queue together.
    std::thread listener([&] {
        for (int i = 0; i < presses; ++i) harness.hotkeys().press();
    });
    // Blocks the GUI thread until the last press is queued, so no toggle runs in between.
    listener.join();
    // For an even count this holds at once, since the window starts hidden. It is the wait below
    // that lets the queue drain, and the checks after it that decide.
    QTRY_COMPARE(app.window_visible(), shown_after);
    QTest::qWait(50);  // anything still queued, the refresh included, runs now

    QCOMPARE(app.window_visible(), shown_after);
    QCOMPARE(app.window()->isVisible(), shown_after);
    // One refresh, after the last press: none of the shows in between refreshes.
    QCOMPARE(refreshes, shown_after ? 1 : 0);
    QCOMPARE(section_count(app.tree()), shown_after ? 2 : 0);
    if (shown_after) QCOMPARE(row_count(section_at(app.tree(), 0)), 2000);
}

void AppShellTest::close_button_hides_and_keeps_rows() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    // What the window is after the close, read inside the main loop.
    struct AfterClose {
        // The defaults are failing values: if the timer's code never ran, the checks after run()
        // would not pass.
        bool window_shown = true;
        bool counted_as_visible = true;
        int sections = 0;
    } after;
    // Queued before run(), so it fires once the main loop is going and the close happens inside
    // that loop.
    QTimer::singleShot(0, [&] {
        app.show_window();
        // Lets the refill end before the close, so the sections counted next are settled.
        QApplication::processEvents();
        app.window()->close();  // as the window manager's close button asks
        after = {app.window()->isVisible(), app.window_visible(), section_count(app.tree())};
        QCoreApplication::exit(0);
    });
    app.run();
    QVERIFY2(!after.window_shown, "the window is still on screen");
    QVERIFY2(!after.counted_as_visible, "the program still takes the window for shown");
    // The close button keeps the rows, where a hide by hotkey leaves 0 sections.
    QCOMPARE(after.sections, 2);
}

// The file keeps the text as typed, while "active" is the parsed form with modifiers in fixed
// order and the letter in lower case: "shift+ctrl+F" is stored as typed and registered as
// "<ctrl>+<shift>+f". In the warning rows the file stays absent and the default combination stays
// registered.
void AppShellTest::set_hotkey_outcomes_data() {
    QTest::addColumn<SetHotkeyCase>("c");

    QTest::newRow("new combination") << SetHotkeyCase{
        .typed = "ctrl+alt+k",
        .taken = "",
        .box = "information",
        .file = R"({"hotkey": "ctrl+alt+k"})",
        .active = "<ctrl>+<alt>+k",
    };
    QTest::newRow("same text rewrites the file") << SetHotkeyCase{
        .typed = "ctrl+shift+f",
        .taken = "",
        .box = "information",
        .file = R"({"hotkey": "ctrl+shift+f"})",
        .active = "<ctrl>+<shift>+f",
    };
    // The combination this program holds, spelt another way: re-registered, not refused.
    QTest::newRow("current combination in another order") << SetHotkeyCase{
        .typed = "shift+ctrl+f",
        .taken = "",
        .box = "information",
        .file = R"({"hotkey": "shift+ctrl+f"})",
        .active = "<ctrl>+<shift>+f",
    };
    // The same key with its letter in upper case: the desktop grabs one key for both.
    QTest::newRow("current combination with an upper-case letter") << SetHotkeyCase{
        .typed = "ctrl+shift+F",
        .taken = "",
        .box = "information",
        .file = R"({"hotkey": "ctrl+shift+F"})",
        .active = "<ctrl>+<shift>+f",
    };
    QTest::newRow("upper-case letter and another order") << SetHotkeyCase{
        .typed = "shift+ctrl+F",
        .taken = "",
        .box = "information",
        .file = R"({"hotkey": "shift+ctrl+F"})",
        .active = "<ctrl>+<shift>+f",
    };
    // The failed registration must not cost the program the combination it already holds.
    QTest::newRow("held by another program") << SetHotkeyCase{
        .typed = "ctrl+alt+k",
        .taken = "<ctrl>+<alt>+k",
        .box = "warning",
        .file = "",
        .active = "<ctrl>+<shift>+f",
    };
    QTest::newRow("unknown key name") << SetHotkeyCase{
        .typed = "ctrl+nokey",
        .taken = "",
        .box = "warning",
        .file = "",
        .active = "<ctrl>+<shift>+f",
    };
    // Splitting "ctrl++f" at the plus signs leaves an empty part between them, which is refused
    // and not skipped.
    QTest::newRow("empty part") << SetHotkeyCase{
        .typed = "ctrl++f",
        .taken = "",
        .box = "warning",
        .file = "",
        .active = "<ctrl>+<shift>+f",
    };
}

void AppShellTest::set_hotkey_outcomes() {
    QFETCH(SetHotkeyCase, c);

    AppHarness harness;
    if (!c.taken.isEmpty()) harness.hotkeys().taken.insert(c.taken.toStdString());
    PathWickApp& app = harness.start();
    QCOMPARE(app.hotkey_entry()->text(), QString("ctrl+shift+f"));

    app.hotkey_entry()->setText(c.typed);
    app.presence().set_hotkey();

    QCOMPARE(harness.dialogs().shown().size(), std::size_t{1});
    const auto& shown = harness.dialogs().shown().front();
    QCOMPARE(shown.kind, c.box);
    if (c.box == "information") {
        QCOMPARE(shown.title, QString("Hotkey Set"));
        // The box names the file that keeps the setting, and so does the bar's tooltip.
        const QString file = QDir::toNativeSeparators(
            QString::fromStdString(harness.env().settings_path().string()));
        QCOMPARE(shown.text, "New hotkey set to: " + c.typed + "\nIt is kept in " + file);
        QCOMPARE(app.hotkey_entry()->parentWidget()->toolTip(), "The hotkey is kept in " + file);
        QCOMPARE(read_file(harness.env().settings_path()), c.file.toUtf8());
    } else {
        QCOMPARE(shown.title, QString("Error"));
        QVERIFY2(shown.text.contains(c.typed), qPrintable(shown.text));
        QVERIFY(!std::filesystem::exists(harness.env().settings_path()));
    }
    QCOMPARE(harness.hotkeys().active, std::multiset<std::string>{c.active.toStdString()});
}

void AppShellTest::stored_hotkey_that_is_taken_warns_and_runs_on() {
    AppHarness harness;
    write_file(harness.env().settings_path(), R"({"other": 1, "hotkey": "alt+j"})");
    harness.hotkeys().taken.insert("<alt>+j");
    PathWickApp& app = harness.start();
    QVERIFY(harness.hotkeys().active.empty());
    QCOMPARE(app.hotkey_entry()->text(), QString("alt+j"));

    // Setting it later, once it is free, keeps the other keys in their order.
    harness.hotkeys().taken.clear();
    app.presence().set_hotkey();
    QCOMPARE(read_file(harness.env().settings_path()),
             QByteArray(R"({"other": 1, "hotkey": "alt+j"})"));
    QCOMPARE(harness.hotkeys().active, std::multiset<std::string>{"<alt>+j"});
}

void AppShellTest::failed_settings_write_keeps_old_file_and_listener() {
#ifdef _WIN32
    QSKIP("Windows has no file-size limit to make a write fail part-way");
#else
    AppHarness harness;
    const QByteArray old_bytes =
        R"({"hotkey": "alt+j", "padding": ")" + QByteArray(8192, 'x') + "\"}";
    write_file(harness.env().settings_path(), old_bytes);
    PathWickApp& app = harness.start();
    app.hotkey_entry()->setText("ctrl+alt+k");

    {
        FileSizeLimit limit(4096);
        app.presence().set_hotkey();
    }

    QCOMPARE(harness.dialogs().shown().size(), std::size_t{1});
    QCOMPARE(harness.dialogs().shown().front().kind, QString("warning"));
    QCOMPARE(harness.dialogs().shown().front().title, QString("Error"));
    QVERIFY(harness.dialogs().shown().front().text.contains("pathwick_settings.json"));
    QCOMPARE(read_file(harness.env().settings_path()), old_bytes);
    QCOMPARE(harness.hotkeys().active, std::multiset<std::string>{"<alt>+j"});
#endif
}

void AppShellTest::exit_with_a_dialog_open_closes_it_and_stops() {
    TempHome env;
    // The real Qt dialogs: the group prompt waits in its own event loop.
    StartupOptions options;
    options.data_directory = env.db_path().parent_path().string();
    PathWickApp app(std::move(options));
    bool prompt_was_open = false;
    QTimer::singleShot(0, [&] { app.groups().create_new_group(); });
    QTimer::singleShot(200, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            prompt_was_open |= widget->isVisible() && widget->windowTitle() == "New Group";
        }
        app.quit_app();
    });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(app.run(), 0);
    QVERIFY(prompt_was_open);
    QVERIFY2(timer.elapsed() < 3000, "exit must not wait on the dialog");
    FixtureDb db(env.db_path());
    QCOMPARE(db.rows("SELECT count(*) FROM groups"), std::vector<std::string>{"0"});
}

void AppShellTest::requests_after_exit_fail_at_once() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    QTimer::singleShot(0, [&] { app.quit_app(); });
    app.run();
    // With the main loop over, a request to the store must throw instead of waiting for an answer.
    QVERIFY_THROWS_EXCEPTION(DbError, app.store().tree_contents());
}

void AppShellTest::new_data_folders_are_private_existing_ones_keep_their_mode() {
#ifdef _WIN32
    QSKIP("Windows folders have no POSIX mode bits");
#else
    const auto mode_of = [](const std::filesystem::path& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        // Drops the file type bits and keeps the permissions with setuid, setgid and sticky, so
        // the result compares directly with 0700.
        return info.st_mode & 07777;
    };
    const struct {
        const char* name;
        mode_t existing;  // of the program's own folder; 0: none yet
        mode_t expected;
    } cases[] = {{"new", 0, 0700}, {"existing 0755", 0755, 0755}};
    for (const auto& c : cases) {
        AppHarness harness;
        const std::filesystem::path own_folder = harness.env().db_path().parent_path();
        const std::filesystem::path author_folder = own_folder.parent_path();
        if (c.existing) {
            std::filesystem::create_directories(own_folder);
            // Set explicitly because the mode create_directories() gives depends on the umask.
            QVERIFY(chmod(own_folder.c_str(), c.existing) == 0);
        }
        // Read before start-up, since the data home is not the program's own and must keep
        // whatever mode it had.
        const mode_t data_home_mode = mode_of(harness.env().data_home());
        harness.start();
        QVERIFY2(mode_of(own_folder) == c.expected, c.name);
        // Checked only where the program made the folder. In the other row the test made both
        // levels, and the upper one has the umask's mode.
        if (!c.existing) QVERIFY2(mode_of(author_folder) == 0700, c.name);
        QVERIFY2(mode_of(harness.env().data_home()) == data_home_mode, c.name);
        if (!c.existing) QVERIFY2(mode_of(harness.env().db_path()) == 0600, c.name);
    }
#endif
}

QTEST_MAIN(AppShellTest)
#include "test_app_shell.moc"
