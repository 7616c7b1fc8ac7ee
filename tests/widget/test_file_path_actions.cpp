// Notes on file paths: create or edit, browse, open with a double-click, delete.
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <optional>

#include "action_checks.h"
#include "app/actions/browse_window.h"
#include "support/app_harness.h"
#include "support/file_bytes.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// One line per note as path|text, such as "/gone/a|old". The fixed order by id matters because the
// tests compare whole lists, so a row that was deleted and inserted again would move to the end
// instead of passing unnoticed.
const char kNotesSql[] = "SELECT file_path, note_text FROM notes ORDER BY id";
// Gives lines such as "/gone/g|1". A path in two groups gives two lines, which is how the delete
// tests see each membership by itself.
const char kMembershipsSql[] = "SELECT file_path, group_id FROM file_groups ORDER BY id";

// Fixtures name real files and folders as "{work}/...": the test's working directory.
QString with_work_dir(QString text, const TempHome& env) {
    // The text comes in by value, so the replacement changes only this copy. Text without the mark
    // passes through as it is: "/gone/x" stays the same, and an empty string stays empty, which
    // browse_window_picks relies on to tell a cancelled picker.
    return text.replace("{work}", qt_path(env.work_dir()));
}

// Each line goes through the QString overload above. The list is a copy too, so a test's expected
// rows keep their "{work}" marks.
QStringList with_work_dir(QStringList lines, const TempHome& env) {
    for (QString& line : lines) line = with_work_dir(line, env);
    return lines;
}

// The callers run this before harness.start(), so the paths already exist when the app first reads
// them. That makes the kind column meaningful: report.txt is expected as "file", while the
// "/gone/..." paths, which no test creates, are expected as "directory".
void make_work_files(const TempHome& env) {
    write_file(env.work_dir() / "report.txt", "text");
    std::filesystem::create_directory(env.work_dir() / "photos");
}

// One row of edit_note_outcomes.
struct EditNoteCase {
    // SQL run before the app starts. Rows that leave it out begin without notes of their own.
    // Every member here has a default, so a designated initializer can name just the ones its case
    // needs.
    QString fixture{};
    QString section{};                // select the path's row there and click the button
    QString path{};                   // or, with no section, pass the path directly
    std::optional<QString> answer{};  // nullopt: the dialog is cancelled
    QString initial{};                // the text the dialog opened with
    QStringList notes{};
    // The expected lines of the whole tree, sections in brackets and rows as "  path | note |
    // kind", with empty sections listed too.
    QStringList tree{};
    // True in the rows where the dialog is accepted, even with empty text, and false where it is
    // cancelled.
    bool refreshed = false;
};

// One row of browse_window_picks.
struct BrowsePickCase {
    QString button{};
    QString picked{};                 // empty: the picker was cancelled
    bool stored = false;              // the picked path already has the note "old"
    std::optional<QString> answer{};  // for the note dialog after a pick; nullopt: cancelled
    // True only when the picker itself is cancelled. Once a path is picked the window goes,
    // whatever the note dialog then answers.
    bool window_stays = false;
    // The dialogs in the order they opened, picker first. A cancelled picker must leave just its
    // own line, which shows that no note dialog followed.
    QStringList shown{};
    QStringList notes{};
    QStringList tree{};
};

// One row of delete_filepath_outcomes.
struct DeleteFilepathCase {
    QString fixture{};
    QString section{};
    QString path{};
    bool yes = false;
    QStringList notes{};
    QStringList memberships{};
    QStringList tree{};
};

}  // namespace

// addColumn and QFETCH find a column's type through Qt's meta-type system. The macro specialises a
// Qt template, so it stands at global scope, after the anonymous namespace has closed and before
// the first addColumn that uses the type.
Q_DECLARE_METATYPE(EditNoteCase)
Q_DECLARE_METATYPE(BrowsePickCase)
Q_DECLARE_METATYPE(DeleteFilepathCase)

class FilePathActionsTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs each private slot as a test and pairs it with the slot of the same name plus
    // "_data", which fills its table. The test body then runs once per table row, here with a new
    // AppHarness each time, so no row sees another's data.
    void edit_note_outcomes_data();
    void edit_note_outcomes();
    void unchanged_save_still_writes_and_refreshes();
    void browse_opens_a_window_each_time();
    void browse_window_picks_data();
    void browse_window_picks();
    void double_click_data();
    void double_click();
    void delete_filepath_outcomes_data();
    void delete_filepath_outcomes();
};

void FilePathActionsTest::edit_note_outcomes_data() {
    QTest::addColumn<EditNoteCase>("c");

    const QString stored = "INSERT INTO notes (note_text, file_path) VALUES ('old', '/gone/a');";
    // The membership names group 1, so this counts on G being the first group stored.
    const QString grouped =
        "INSERT INTO groups (name) VALUES ('G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('g note', '/gone/g');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 1);";

    // An empty answer is not a cancelled one: QString("") accepts the dialog with no text, and the
    // path is stored as "/gone/new|". The next case differs only in answering nullopt, and stores
    // nothing.
    QTest::newRow("empty note for a new path shows under Ungrouped") << EditNoteCase{
        .path = "/gone/new",
        .answer = QString(""),
        .initial = "",
        .notes = {"/gone/new|"},
        .tree = {"[Ungrouped]", "  /gone/new |  | directory", "[Current Notes]"},
        .refreshed = true,
    };
    QTest::newRow("cancel on a new path stores nothing") << EditNoteCase{
        .path = "/gone/new",
        .answer = std::nullopt,
        .initial = "",
        .notes = {},
        .tree = {"[Ungrouped]", "[Current Notes]"},
        .refreshed = false,
    };
    // Emptying a note is not deleting it. The path keeps its row in both the table and the tree,
    // only without text.
    QTest::newRow("empty answer empties the selected stored note") << EditNoteCase{
        .fixture = stored,
        .section = "Ungrouped",
        .path = "/gone/a",
        .answer = QString(""),
        .initial = "old",
        .notes = {"/gone/a|"},
        .tree = {"[Ungrouped]", "  /gone/a |  | directory", "[Current Notes]"},
        .refreshed = true,
    };
    QTest::newRow("cancel keeps the stored note") << EditNoteCase{
        .fixture = stored,
        .section = "Ungrouped",
        .path = "/gone/a",
        .answer = std::nullopt,
        .initial = "old",
        .notes = {"/gone/a|old"},
        .tree = {"[Ungrouped]", "  /gone/a | old | directory", "[Current Notes]"},
        .refreshed = false,
    };
    QTest::newRow("a grouped path keeps its group") << EditNoteCase{
        .fixture = grouped,
        .section = "G",
        .path = "/gone/g",
        .answer = QString("new\nsecond line"),
        .initial = "g note",
        .notes = {"/gone/g|new\nsecond line"},
        // The row shows the first line; the database has both.
        .tree = {"[Ungrouped]", "[G]", "  /gone/g | new\u2026 | directory", "[Current Notes]"},
        .refreshed = true,
    };
    // The path goes straight to create_edit_note without any SQL quoting. It has to come back from
    // the table character for character, both kinds of quote included.
    QTest::newRow("quotes in the path and the note are data") << EditNoteCase{
        .path = "/gone/it's \"here\"",
        .answer = QString("it's"),
        .initial = "",
        .notes = {"/gone/it's \"here\"|it's"},
        .tree = {"[Ungrouped]", "  /gone/it's \"here\" | it's | directory", "[Current Notes]"},
        .refreshed = true,
    };
    // Expecting exactly one line tells an update from an insert: a second row for the same path
    // would show up as an extra entry next to the NULL one.
    QTest::newRow("a stored NULL note opens empty and is updated in place") << EditNoteCase{
        .fixture = "INSERT INTO notes (note_text, file_path) VALUES (NULL, '/gone/n');",
        .path = "/gone/n",
        .answer = QString("filled"),
        .initial = "",
        .notes = {"/gone/n|filled"},
        .tree = {"[Ungrouped]", "  /gone/n | filled | directory", "[Current Notes]"},
        .refreshed = true,
    };
}

void FilePathActionsTest::edit_note_outcomes() {
    QFETCH(EditNoteCase, c);

    AppHarness harness;
    // The fixture goes in before start(), so the app's first fill of the tree already holds it and
    // find_row below can find the row.
    harness.db().exec(c.fixture.toStdString());
    PathWickApp& app = harness.start();
    // Has to come after start() and before the edit. The checks at the end, tree_was_refreshed and
    // lines_without_sneaked, are its counterparts.
    sneak_in_group(harness);
    // Queued ahead of the action, because the dialog takes its answer while the action is still
    // running.
    harness.dialogs().answer_text(c.answer);

    // Two ways into the same edit. Without a section the path is handed over directly, which also
    // works for a path that has no row yet. With one, the row is selected and the button has to
    // work the path out from the selection.
    if (c.section.isEmpty()) {
        app.file_notes().create_edit_note(c.path);
    } else {
        const QModelIndex row = find_row(app.tree(), c.section, c.path);
        QVERIFY(row.isValid());
        select_only(row);
        QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    }
    // A refill that the rows alone could not show comes from the database thread.
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());

    // The third part is the text the dialog opened with, so "g note" in the case gives "note |
    // Edit Note | g note". Comparing the whole list also rules out any further dialog.
    QCOMPARE(shown_lines(harness.dialogs()), QStringList{"note | Edit Note | " + c.initial});
    // Fails when the dialog never opened and its answer was left in the queue.
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), c.notes);
    QCOMPARE(lines_without_sneaked(app.tree()), c.tree);
    QCOMPARE(tree_was_refreshed(app.tree()), c.refreshed);
}

void FilePathActionsTest::unchanged_save_still_writes_and_refreshes() {
    AppHarness harness;
    // Saving "same" over "same" leaves the notes table looking untouched, so its contents cannot
    // show whether a write took place. SQLite fires an AFTER UPDATE trigger even when the new
    // value equals the old one, and update_log records that.
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('same', '/gone/a');"
        "CREATE TABLE update_log (file_path TEXT);"
        "CREATE TRIGGER log_updates AFTER UPDATE ON notes BEGIN "
        "INSERT INTO update_log VALUES (new.file_path); END;");
    PathWickApp& app = harness.start();
    sneak_in_group(harness);
    harness.dialogs().answer_text(QString("same"));

    app.file_notes().create_edit_note("/gone/a");
    // A refill that the rows alone could not show comes from the database thread.
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());

    // Exactly one entry: the save is a single UPDATE, neither skipped nor done twice.
    QCOMPARE(to_qt(harness.db().rows("SELECT file_path FROM update_log")), QStringList{"/gone/a"});
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), QStringList{"/gone/a|same"});
    QVERIFY(tree_was_refreshed(app.tree()));
}

void FilePathActionsTest::browse_opens_a_window_each_time() {
    AppHarness harness;
    PathWickApp& app = harness.start();

    QVERIFY(click_button(app, "Browse Filepath"));
    QVERIFY(click_button(app, "Browse Filepath"));

    // findChildren returns descendants only, so this also checks that each browse window is owned
    // by the main window. Two clicks must give two windows, not one that is reused.
    const QList<BrowseWindow*> windows = app.window()->findChildren<BrowseWindow*>();
    QCOMPARE(windows.size(), 2);
    for (BrowseWindow* window : windows) {
        QVERIFY(window->isVisible());
        // A widget with a parent is normally embedded in it. This makes sure the browse window is
        // a top-level window all the same.
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QString("Browse Filepath"));
        QCOMPARE(window->windowModality(), Qt::NonModal);
    }
    // Opening the window asks nothing yet; a picker appears only after one of its buttons is
    // clicked.
    QVERIFY(harness.dialogs().shown().empty());
}

void FilePathActionsTest::browse_window_picks_data() {
    QTest::addColumn<BrowsePickCase>("c");

    const QString file = "{work}/report.txt";
    const QString dir = "{work}/photos";
    // The path already holds "old", so the note dialog opens with that text and the save must
    // change the row. A single line ending in "|new" shows that no second row was added.
    QTest::newRow("file picked for a stored path edits that row") << BrowsePickCase{
        .button = "select_file",
        .picked = file,
        .stored = true,
        .answer = QString("new"),
        .window_stays = false,
        .shown = {"file |  | ", "note | Edit Note | old"},
        .notes = {file + "|new"},
        .tree = {"[Ungrouped]", "  " + file + " | new | file", "[Current Notes]"},
    };
    QTest::newRow("directory picked for a new path adds it") << BrowsePickCase{
        .button = "select_directory",
        .picked = dir,
        .stored = false,
        .answer = QString(""),
        .window_stays = false,
        .shown = {"directory |  | ", "note | Edit Note | "},
        .notes = {dir + "|"},
        .tree = {"[Ungrouped]", "  " + dir + " |  | directory", "[Current Notes]"},
    };
    QTest::newRow("cancelled note after a pick: the window is gone all the same") << BrowsePickCase{
        .button = "select_file",
        .picked = file,
        .stored = false,
        .answer = std::nullopt,
        .window_stays = false,
        .shown = {"file |  | ", "note | Edit Note | "},
        .notes = {},
        .tree = {"[Ungrouped]", "[Current Notes]"},
    };
    // No answer is given for a note dialog, since none may open. The stored note is there to show
    // that it stays "old".
    QTest::newRow("cancelled file picker keeps the window") << BrowsePickCase{
        .button = "select_file",
        .picked = "",
        .stored = true,
        .window_stays = true,
        .shown = {"file |  | "},
        .notes = {file + "|old"},
        .tree = {"[Ungrouped]", "  " + file + " | old | file", "[Current Notes]"},
    };
    QTest::newRow("cancelled directory picker keeps the window") << BrowsePickCase{
        .button = "select_directory",
        .picked = "",
        .stored = false,
        .window_stays = true,
        .shown = {"directory |  | "},
        .notes = {},
        .tree = {"[Ungrouped]", "[Current Notes]"},
    };
}

void FilePathActionsTest::browse_window_picks() {
    QFETCH(BrowsePickCase, c);

    AppHarness harness;
    const TempHome& env = harness.env();
    make_work_files(env);
    const QString picked = with_work_dir(c.picked, env);
    if (c.stored) {
        harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('old', '" +
                          with_work_dir("{work}/report.txt", env).toStdString() + "')");
    }
    PathWickApp& app = harness.start();
    // The number of queued answers follows the path the code should take: one nullopt for a
    // cancelled picker, otherwise the picked path first and the note's answer second. The order
    // counts, as the dialogs use them up in turn.
    if (picked.isEmpty()) {
        harness.dialogs().answer_text(std::nullopt);
    } else {
        harness.dialogs().answer_text(picked);
        harness.dialogs().answer_text(c.answer);
    }

    app.file_notes().browse_filepath();
    // A QPointer turns null when the window is deleted, so the checks after the click can ask
    // about it without touching a dead object.
    QPointer<BrowseWindow> window = app.window()->findChild<BrowseWindow*>();
    QVERIFY(window);
    // Looked up by object name, so the "button" values in the table must match the names the
    // window gives its buttons.
    auto* picker_button = window->findChild<QPushButton*>(c.button);
    QVERIFY(picker_button);
    picker_button->click();

    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(shown_lines(harness.dialogs()), with_work_dir(c.shown, env));
    if (c.window_stays) {
        // Lets pending events run first, a deferred deletion included. Without it a window that
        // was about to close could still pass as staying.
        QTest::qWait(0);
        QVERIFY(window && window->isVisible());
    } else {
        // Right after the click the window must be out of sight, but it may not be deleted yet.
        // The next check runs the event loop until it really is.
        QVERIFY(!window || !window->isVisible());
        QTRY_VERIFY(window.isNull());
    }
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), with_work_dir(c.notes, env));
    QCOMPARE(tree_lines(app.tree()), with_work_dir(c.tree, env));
}

void FilePathActionsTest::double_click_data() {
    QTest::addColumn<QString>("section");      // empty: a blank area below the rows
    QTest::addColumn<QString>("first_value");  // empty: the section row itself
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("printed");  // the start of what goes to stdout

    QTest::newRow("missing path")
        << "Ungrouped"
        << "/gone/x"
        << QStringList{"warning | File Not Found | The file or directory does not exist:\n/gone/x"}
        << "";
    // The label is treated like any other first value, so the warning quotes "Current Note 1"
    // where a path would stand.
    QTest::newRow("current-note row: its label is no path")
        << "Current Notes" << "Current Note 1"
        << QStringList{"warning | File Not Found | The file or directory does not exist:\n"
                       "Current Note 1"}
        << "";
    QTest::newRow("section row") << "G"
                                 << "" << QStringList{} << "";
    QTest::newRow("blank area") << ""
                                << "" << QStringList{} << "";
#ifndef _WIN32
    // The offscreen platform cannot open documents, so an existing path takes
    // the error path. (Windows opens through its shell; the tests under wine
    // cover that with files of their own.)
    // The desktop's reason, after the path it could not open.
    const auto error = [](const QString& path) {
        // The path still carries its "{work}" mark here. The test expands the whole expected list
        // later, when the directory is known.
        return "warning | Error | Could not open '" + path +
               "':\nthe desktop has no program that opens it, or could not start one (is "
               "xdg-open installed?)";
    };
    QTest::newRow("existing file the desktop cannot open")
        << "G"
        << "{work}/report.txt" << QStringList{error("{work}/report.txt")}
        << "Error in on_double_click: ";
    QTest::newRow("existing directory the desktop cannot open")
        << "Ungrouped"
        << "{work}/photos" << QStringList{error("{work}/photos")} << "Error in on_double_click: ";
#endif
}

void FilePathActionsTest::double_click() {
    QFETCH(QString, section);
    QFETCH(QString, first_value);
    QFETCH(QStringList, shown);
    QFETCH(QString, printed);

    AppHarness harness;
    const TempHome& env = harness.env();
    make_work_files(env);
    // Only report.txt gets a membership, in group 1, which is G. The photos folder and the missing
    // /gone/x therefore show under Ungrouped, where the table looks for them.
    harness.db().exec(with_work_dir("INSERT INTO groups (name) VALUES ('G');"
                                    "INSERT INTO notes (note_text, file_path) VALUES "
                                    "('x', '/gone/x'), ('r', '{work}/report.txt'),"
                                    " ('p', '{work}/photos');"
                                    "INSERT INTO file_groups (file_path, group_id) VALUES "
                                    "('{work}/report.txt', 1);"
                                    "INSERT INTO Current_notes (note_text) VALUES ('c');",
                                    env)
                          .toStdString());
    PathWickApp& app = harness.start();
    app.window()->show();
    // The click is aimed at pixels, so the window must be on screen and laid out before any row
    // position is worth reading.
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    DragDropTreeview* tree = app.tree();

    // The default target is near the bottom left corner, two pixels above the viewport's lower
    // edge. It is blank only while the few rows do not fill the view.
    QPoint where(5, tree->viewport()->height() - 2);
    if (!section.isEmpty()) {
        const QModelIndex row = first_value.isEmpty()
                                    ? find_section(tree, section)
                                    : find_row(tree, section, with_work_dir(first_value, env));
        QVERIFY(row.isValid());
        where = centre_of_row(tree, row);
    }
    // Guards the aim itself. The blank-area case must hit no row and every other case must hit
    // one, or the click would test something else.
    QVERIFY(section.isEmpty() == !tree->indexAt(where).isValid());

    // Capturing starts only now, so whatever the app printed while starting does not count.
    StreamCapture out(std::cout);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    // The outcome depends on a path lookup that may end after the click returns, so the dialogs
    // and the output are read only once it is done.
    wait_for_path_lookups(tree);

    QCOMPARE(shown_lines(harness.dialogs()), with_work_dir(shown, env));
    // Every text starts with an empty string, so this check alone would let stray output through
    // when none is expected. The comparison below closes that gap.
    QVERIFY2(out.text().startsWith(printed), qPrintable(out.text()));
    QCOMPARE(out.text().isEmpty(), printed.isEmpty());
}

void FilePathActionsTest::delete_filepath_outcomes_data() {
    QTest::addColumn<DeleteFilepathCase>("c");

    // Groups G and H get the ids 1 and 2. '/gone/u2' is a member of H but has no note, so no
    // expected tree shows it, and H looks empty while its membership is still stored. The doubled
    // quote is SQL for a single one: the path is /gone/it's.
    const QString fixture =
        "INSERT INTO groups (name) VALUES ('G'), ('H');"
        "INSERT INTO notes (note_text, file_path) VALUES ('g', '/gone/g'), ('u', '/gone/u'),"
        " ('q', '/gone/it''s');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 1), ('/gone/u2', 2);";
    const QStringList all_memberships{"/gone/g|1", "/gone/u2|2"};

    QTest::newRow("yes in a group removes note and membership; the section stays")
        << DeleteFilepathCase{
               .fixture = fixture,
               .section = "G",
               .path = "/gone/g",
               .yes = true,
               .notes = {"/gone/u|u", "/gone/it's|q"},
               .memberships = {"/gone/u2|2"},
               .tree = {"[Ungrouped]", "  /gone/u | u | directory", "  /gone/it's | q | directory",
                        "[G]", "[H]", "[Current Notes]"},
           };
    // The extra row also puts /gone/g in H. Deleting from H must remove the membership in G as
    // well, which leaves only "/gone/u2|2" of three.
    QTest::newRow("a path in two groups loses both memberships") << DeleteFilepathCase{
        .fixture = fixture + "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 2);",
        .section = "H",
        .path = "/gone/g",
        .yes = true,
        .notes = {"/gone/u|u", "/gone/it's|q"},
        .memberships = {"/gone/u2|2"},
        .tree = {"[Ungrouped]", "  /gone/u | u | directory", "  /gone/it's | q | directory", "[G]",
                 "[H]", "[Current Notes]"},
    };
    // This path has no membership, so both existing ones must survive. Deleting by anything wider
    // than the exact path would show here.
    QTest::newRow("a quote in the path") << DeleteFilepathCase{
        .fixture = fixture,
        .section = "Ungrouped",
        .path = "/gone/it's",
        .yes = true,
        .notes = {"/gone/g|g", "/gone/u|u"},
        .memberships = all_memberships,
        .tree = {"[Ungrouped]", "  /gone/u | u | directory", "[G]", "  /gone/g | g | directory",
                 "[H]", "[Current Notes]"},
    };
    QTest::newRow("no keeps everything") << DeleteFilepathCase{
        .fixture = fixture,
        .section = "G",
        .path = "/gone/g",
        .yes = false,
        .notes = {"/gone/g|g", "/gone/u|u", "/gone/it's|q"},
        .memberships = all_memberships,
        .tree = {"[Ungrouped]", "  /gone/u | u | directory", "  /gone/it's | q | directory", "[G]",
                 "  /gone/g | g | directory", "[H]", "[Current Notes]"},
    };
}

void FilePathActionsTest::delete_filepath_outcomes() {
    QFETCH(DeleteFilepathCase, c);

    AppHarness harness;
    harness.db().exec(c.fixture.toStdString());
    PathWickApp& app = harness.start();
    const QModelIndex row = find_row(app.tree(), c.section, c.path);
    QVERIFY(row.isValid());
    select_only(row);
    sneak_in_group(harness);
    // Queued before the click, as the question is asked and answered during it.
    harness.dialogs().answer_question(c.yes);

    QVERIFY(click_button(app, "Delete Filepath"));

    // The path appears in the question as stored, so /gone/it's is shown with its quote unchanged.
    QCOMPARE(shown_lines(harness.dialogs()),
             QStringList{"question | Confirm | Are you sure you want to delete all notes for '" +
                         c.path + "'?"});
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), c.notes);
    QCOMPARE(to_qt(harness.db().rows(kMembershipsSql)), c.memberships);
    QCOMPARE(lines_without_sneaked(app.tree()), c.tree);
    // Not tied to the answer: the tree is expected to be refreshed after "no" as well, although
    // nothing was deleted.
    QVERIFY(tree_was_refreshed(app.tree()));
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(FilePathActionsTest)
#include "test_file_path_actions.moc"
