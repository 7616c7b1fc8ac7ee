// Requests that fail: every action tells the user what failed with the
// engine's message, changes nothing, and a note that could not be saved
// comes back in its editor.
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "action_checks.h"
#include "app/actions/move_filepath_window.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Ids count from 1 in each table, so G is group 1 and the Current note is 1. '/gone/a' has no row
// in file_groups, which puts it under Ungrouped, while '/gone/g' and '/gone/h' are the two rows of
// G in that order. The cases below pick their rows by these names and positions.
const char kFixture[] =
    "INSERT INTO groups (name) VALUES ('G');"
    "INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a'), ('g', '/gone/g'),"
    " ('h', '/gone/h');"
    "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 1), ('/gone/h', 1);"
    "INSERT INTO Current_notes (note_text) VALUES ('c');";

// What the engine says when the disk is full, raised by a trigger on demand.
const char kEngineMessage[] = "database or disk is full";

// Makes one kind of write fail from now on. "INSERT ON notes" becomes CREATE TRIGGER refuse BEFORE
// INSERT ON notes, and RAISE(ABORT) undoes the statement and hands its text to the caller as the
// error. A trigger belongs to the database itself, so it also fires for writes made through other
// connections. It fires per row: a statement that touches no row still succeeds.
void refuse(FixtureDb& db, const QString& operation_on_table) {
    // The message sits between single quotes in the SQL, so it must not contain one itself. The
    // trigger's name is fixed, so only one refusal can be in place at a time.
    db.exec(("CREATE TRIGGER refuse BEFORE " + operation_on_table + " BEGIN SELECT RAISE(ABORT, '" +
             kEngineMessage + "'); END;")
                .toStdString());
}

void stop_refusing(FixtureDb& db) {
    db.exec("DROP TRIGGER refuse");
}

// Every table, for telling that nothing changed.
std::vector<std::string> whole_database(FixtureDb& db) {
    std::vector<std::string> all;
    // The leading literal marks each row with its table, so equal values in two tables stay
    // distinct. The ids are read too: a row deleted and inserted again under a new id counts as a
    // change.
    for (const char* sql :
         {"SELECT 'notes', id, file_path, note_text FROM notes ORDER BY id",
          "SELECT 'groups', id, name FROM groups ORDER BY id",
          "SELECT 'file_groups', id, file_path, group_id FROM file_groups ORDER BY id",
          "SELECT 'Current_notes', id, note_text FROM Current_notes ORDER BY id"}) {
        for (std::string& row : db.rows(sql)) all.push_back(std::move(row));
    }
    return all;
}

// Finds the button by its exact text and gives null when no button has it.
QPushButton* move_button_of(QWidget* window) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "Move") return button;
    }
    return nullptr;
}

// An empty first_value selects the section's own row, which is how a group is picked; otherwise
// the row with that first value inside the section is selected. It returns void because QVERIFY
// leaves the function with a plain return.
void select_row(PathWickApp& app, const QString& section, const QString& first_value) {
    const QModelIndex row = first_value.isEmpty() ? find_section(app.tree(), section)
                                                  : find_row(app.tree(), section, first_value);
    QVERIFY(row.isValid());
    select_only(row);
}

// Runs one action the way a user starts it.
void act(PathWickApp& app, const QString& action) {
    if (action == "browsed path") {
        app.file_notes().create_edit_note(QString("/gone/new"));
    } else if (action == "selected path") {
        select_row(app, "Ungrouped", "/gone/a");
        QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    } else if (action == "add Current note") {
        QVERIFY(click_button(app, "Create/Edit Current Notes"));
    } else if (action == "edit Current note") {
        select_row(app, "Current Notes", "Current Note 1");
        QVERIFY(click_button(app, "Create/Edit Current Notes"));
    } else if (action == "create group") {
        QVERIFY(click_button(app, "Create New Group"));
    } else if (action == "delete filepath") {
        select_row(app, "G", "/gone/g");
        QVERIFY(click_button(app, "Delete Filepath"));
    } else if (action == "delete Current note") {
        select_row(app, "Current Notes", "Current Note 1");
        QVERIFY(click_button(app, "Delete Filepath"));
    } else if (action == "delete group") {
        select_row(app, "G", "");
        QVERIFY(click_button(app, "Delete Group"));
    } else if (action == "move") {
        select_row(app, "G", "/gone/g");
        QVERIFY(click_button(app, "Move Filepath Btwn Groups"));
        // QPointer turns null if the window is deleted during the click, so the check after it can
        // tell a closed window from an open one without touching freed memory.
        QPointer<MoveFilepathWindow> window = app.window()->findChild<MoveFilepathWindow*>();
        QVERIFY(window);
        // The last entry of the list is the target; the expected warning of the "move" case names
        // it as 'Ungrouped'.
        window->group_list()->setCurrentIndex(window->group_list()->count() - 1);
        move_button_of(window)->click();
        QVERIFY2(window && window->isVisible(), "a failed move keeps its window open");
    } else if (action == "drag") {
        const QModelIndex group = find_section(app.tree(), "G");
        // Row 1 is the second path of G, '/gone/h', dropped at position 0 of the same group. That
        // is why the warning of the "drag" case names '/gone/h'.
        app.move(row_at(group, 1), group, 0);
    } else {
        QFAIL(qPrintable("unknown action " + action));
    }
}

// One row of failed_write_is_shown_and_changes_nothing.
struct FailedWriteCase {
    QString action{};   // as `act` knows it
    QString refused{};  // the operation and table that fail
    // Used up in order, one for each dialog that asks something; the test fails if any is left
    // over.
    QStringList answers{};
    // The dialogs expected, in order, as "kind | title | text". An input box that opens with text
    // already in it has that text at the end.
    QStringList shown{};
};

}  // namespace

// Lets QVariant hold the struct, which addColumn and QFETCH need. It has to stand outside the
// unnamed namespace, since it specialises a Qt template.
Q_DECLARE_METATYPE(FailedWriteCase)

class FailedRequestsTest : public QObject {
    Q_OBJECT

  private slots:
    void failed_write_is_shown_and_changes_nothing_data();
    void failed_write_is_shown_and_changes_nothing();
    void note_saved_on_a_retry();
    void failed_refresh_is_shown_and_keeps_the_tree();
};

void FailedRequestsTest::failed_write_is_shown_and_changes_nothing_data() {
    QTest::addColumn<FailedWriteCase>("c");

    const QString error = QString(":\n") + kEngineMessage;
    // The line break checks that text of several lines comes back in the editor unchanged.
    const QString typed = "typed, with a\nsecond line";
    // Three dialogs for two answers: the empty editor takes the typed text, the warning needs no
    // answer, and the editor that comes back is cancelled, which ends the retries.
    QTest::newRow("note for a browsed path; the editor comes back with the typed text")
        << FailedWriteCase{
               .action = "browsed path",
               .refused = "INSERT ON notes",
               .answers = {typed, "cancel"},
               .shown = {"note | Edit Note | ",
                         "warning | Error | Could not save the note for '/gone/new'" + error,
                         "note | Edit Note | " + typed},
           };
    // '/gone/a' already has the note 'a', so saving it is an UPDATE and the editor opens with the
    // old text.
    QTest::newRow("note of a stored path") << FailedWriteCase{
        .action = "selected path",
        .refused = "UPDATE ON notes",
        .answers = {typed, "cancel"},
        .shown = {"note | Edit Note | a",
                  "warning | Error | Could not save the note for '/gone/a'" + error,
                  "note | Edit Note | " + typed},
    };
    QTest::newRow("new Current note") << FailedWriteCase{
        .action = "add Current note",
        .refused = "INSERT ON Current_notes",
        .answers = {typed, "cancel"},
        .shown = {"note | Add Current Note | ",
                  "warning | Error | Could not add the Current note" + error,
                  "note | Add Current Note | " + typed},
    };
    QTest::newRow("edited Current note") << FailedWriteCase{
        .action = "edit Current note",
        .refused = "UPDATE ON Current_notes",
        .answers = {typed, "cancel"},
        .shown = {"note | Edit Current Note | c",
                  "warning | Error | Could not save Current Note 1" + error,
                  "note | Edit Current Note | " + typed},
    };
    QTest::newRow("new group") << FailedWriteCase{
        .action = "create group",
        .refused = "INSERT ON groups",
        .answers = {"Work", "cancel"},
        .shown = {"prompt | New Group | Enter the name for the new group:",
                  "warning | Error | Could not create the group 'Work'" + error,
                  "prompt | New Group | Enter the name for the new group: | Work"},
    };
    // The refusal hits the membership, not the note: if the note's own row were gone afterwards,
    // the comparison of the whole database would show it.
    QTest::newRow("delete a grouped path: its note stays with its membership") << FailedWriteCase{
        .action = "delete filepath",
        .refused = "DELETE ON file_groups",
        .answers = {"yes"},
        .shown = {"question | Confirm | Are you sure you want to delete all notes for "
                  "'/gone/g'?",
                  "warning | Error | Could not delete the notes for '/gone/g'" + error},
    };
    QTest::newRow("delete a Current note") << FailedWriteCase{
        .action = "delete Current note",
        .refused = "DELETE ON Current_notes",
        .answers = {"yes"},
        .shown = {"question | Confirm | Are you sure you want to delete this Current note?",
                  "warning | Error | Could not delete Current Note 1" + error},
    };
    QTest::newRow("delete a group: its memberships stay with it") << FailedWriteCase{
        .action = "delete group",
        .refused = "DELETE ON groups",
        .answers = {"yes"},
        .shown = {"question | Confirm | Are you sure you want to delete the group 'G'?",
                  "warning | Error | Could not delete the group 'G'" + error},
    };
    // Ungrouped is the absence of a file_groups row, so moving there is a DELETE. No question is
    // asked, hence no answers.
    QTest::newRow("move to Ungrouped: the old membership stays") << FailedWriteCase{
        .action = "move",
        .refused = "DELETE ON file_groups",
        .answers = {},
        .shown = {"warning | Error | Could not move '/gone/g' to 'Ungrouped'" + error},
    };
    QTest::newRow("drag write-back") << FailedWriteCase{
        .action = "drag",
        .refused = "UPDATE ON file_groups",
        .answers = {},
        .shown = {"warning | Error | Could not store the group of '/gone/h'" + error},
    };
}

void FailedRequestsTest::failed_write_is_shown_and_changes_nothing() {
    QFETCH(FailedWriteCase, c);

    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    // Adds a group behind the app's back, after the tree was filled. It must come before refuse,
    // which in the "create group" case would block this insert too, and before the snapshot, so
    // that it counts as already there.
    sneak_in_group(harness);
    refuse(harness.db(), c.refused);
    const std::vector<std::string> before = whole_database(harness.db());
    const QStringList tree_before = tree_lines(app.tree());
    // Answers are queued before the action, because its dialogs are answered while it runs.
    script(harness.dialogs(), c.answers);

    act(app, c.action);

    QCOMPARE(shown_lines(harness.dialogs()), c.shown);
    // Shows that the editor or prompt really came back: the last answer would otherwise remain
    // unused.
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(whole_database(harness.db()), before);
    // Not refreshed (the sneaked-in group would show); a drag moved its row in the view.
    if (c.action != "drag") QCOMPARE(tree_lines(app.tree()), tree_before);
}

void FailedRequestsTest::note_saved_on_a_retry() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    refuse(harness.db(), "INSERT ON notes");
    harness.dialogs().answer_text("first try");
    // The user fixes the cause while the editor is open again, then saves.
    harness.dialogs().answer_text("second try", [&] { stop_refusing(harness.db()); });

    app.file_notes().create_edit_note(QString("/gone/new"));
    // A refill that the rows alone could not show comes from the database thread.
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());

    QCOMPARE(shown_lines(harness.dialogs()),
             (QStringList{"note | Edit Note | ",
                          "warning | Error | Could not save the note for '/gone/new':\n" +
                              QString(kEngineMessage),
                          "note | Edit Note | first try"}));
    // A single row: the refused first try left nothing behind.
    QCOMPARE(harness.db().rows("SELECT file_path, note_text FROM notes"),
             std::vector<std::string>{"/gone/new|second try"});
    QCOMPARE(
        tree_lines(app.tree()),
        (QStringList{"[Ungrouped]", "  /gone/new | second try | directory", "[Current Notes]"}));
}

void FailedRequestsTest::failed_refresh_is_shown_and_keeps_the_tree() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    const QStringList tree_before = tree_lines(app.tree());
    // The last request of a refresh fails: the tree must not be left half built.
    harness.db().exec("ALTER TABLE Current_notes RENAME TO moved_away");
    harness.dialogs().answer_text("Work");

    QVERIFY(click_button(app, "Create New Group"));
    // A refill that the rows alone could not show comes from the database thread.
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());

    QCOMPARE(shown_lines(harness.dialogs()),
             (QStringList{"prompt | New Group | Enter the name for the new group:",
                          "warning | Error | Could not read the notes from the database:\n"
                          "no such table: Current_notes"}));
    // The old tree stays whole and does not show "Work", though the group is stored: a failed
    // refresh does not undo the write before it.
    QCOMPARE(tree_lines(app.tree()), tree_before);
    QCOMPARE(harness.db().rows("SELECT name FROM groups ORDER BY id"),
             (std::vector<std::string>{"G", "Work"}));
}

QTEST_MAIN(FailedRequestsTest)
#include "test_failed_requests.moc"
