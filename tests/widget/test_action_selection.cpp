// What the buttons do with a missing or wrong selection: a warning with its
// exact title and text, or an error on stderr for a section row; nothing is
// written either way.
#include <QTest>
#include <QTreeView>
#include <iostream>

#include "action_checks.h"
#include "app/actions/move_filepath_window.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Presses action buttons with no selection or a row of the wrong kind and checks that nothing
// changes. A data row names the button, the selection and the warning expected. The test seeds one
// group, one file in it and one current note, starts the program, takes a snapshot of the database
// and the tree, selects, clicks and compares both again. The database snapshot holds the rows of
// four tables in id order, so an added, lost or altered row makes it differ.
QStringList whole_database(FixtureDb& db) {
    QStringList rows;
    for (const char* sql :
         {"SELECT 'notes', * FROM notes ORDER BY id", "SELECT 'groups', * FROM groups ORDER BY id",
          "SELECT 'file_groups', * FROM file_groups ORDER BY id",
          "SELECT 'Current_notes', * FROM Current_notes ORDER BY id"}) {
        rows << to_qt(db.rows(sql));
    }
    return rows;
}

// Turns the selection word of a data row into a tree index. A misspelt word gives an invalid
// index, which the caller's isValid() check reports; "none" is dealt with before the call.
QModelIndex row_for(QTreeView* tree, const QString& selection) {
    if (selection == "file") return find_row(tree, "G", "/gone/g");
    if (selection == "current note") return find_row(tree, "Current Notes", "Current Note 1");
    // mid(8) cuts off "section " with its space: "section Current Notes" leaves "Current Notes".
    if (selection.startsWith("section ")) return find_section(tree, selection.mid(8));
    return {};
}

}  // namespace

class ActionSelectionTest : public QObject {
    Q_OBJECT

  private slots:
    void wrong_selection_data();
    void wrong_selection();
};

void ActionSelectionTest::wrong_selection_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("selection");  // "none", "file", "current note", "section NAME"
    QTest::addColumn<QString>("warning");    // empty: an error on stderr instead

    const QString edit = "Create/Edit Filepath Note";
    const QString remove = "Delete Filepath";
    const QString group = "Delete Group";
    const QString move = "Move Filepath Btwn Groups";
    const QString pick_group = "Please select a group to delete.";

    QTest::newRow("edit, nothing selected") << edit << "none"
                                            << "Please select a filepath or browse for a new one.";
    QTest::newRow("edit, a current note")
        << edit << "current note"
        << "Please select a filepath. Current notes are edited with \"Create/Edit Current "
           "Notes\".";
    // The empty text sends this row down the stderr branch of the test: a section row is treated
    // as an error, not as a missing selection.
    QTest::newRow("edit, a group section") << edit << "section G"
                                           << "";
    QTest::newRow("edit, the Current Notes section") << edit << "section Current Notes"
                                                     << "";
    QTest::newRow("delete filepath, nothing selected")
        << remove << "none"
        << "Please select a filepath or Current note to delete.";
    QTest::newRow("delete group, nothing selected") << group << "none" << pick_group;
    QTest::newRow("delete group, a file row") << group << "file" << pick_group;
    QTest::newRow("delete group, a current note") << group << "current note" << pick_group;
    // Ungrouped is a section like G, yet it gets a warning and not an error, with a text of its
    // own.
    QTest::newRow("delete group, Ungrouped") << group << "section Ungrouped"
                                             << "Cannot delete the Ungrouped category.";
    QTest::newRow("move, nothing selected") << move << "none"
                                            << "Please select a filepath to move.";
    QTest::newRow("move, a current note")
        << move << "current note"
        << "Please select a filepath to move. Current notes belong to no group.";
    QTest::newRow("move, a group section") << move << "section G"
                                           << "";
    QTest::newRow("move, the Ungrouped section") << move << "section Ungrouped"
                                                 << "";
}

void ActionSelectionTest::wrong_selection() {
    QFETCH(QString, button);
    QFETCH(QString, selection);
    QFETCH(QString, warning);

    AppHarness harness;
    // Seeded before start() so that the first fill shows these rows. The file's group_id of 1
    // relies on G being the first group stored.
    harness.db().exec(
        "INSERT INTO groups (name) VALUES ('G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('g', '/gone/g');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 1);"
        "INSERT INTO Current_notes (note_text) VALUES ('c');");
    PathWickApp& app = harness.start();
    // Taken after start-up, so whatever starting writes does not count as a change made by the
    // click.
    const QStringList stored = whole_database(harness.db());
    const QStringList tree = tree_lines(app.tree());
    if (selection != "none") {
        const QModelIndex row = row_for(app.tree(), selection);
        QVERIFY(row.isValid());
        select_only(row);
    }

    // Captures from here on, which keeps start-up output out of the comparison with an empty
    // string below.
    StreamCapture err(std::cerr);
    QVERIFY(click_button(app, button));

    if (warning.isEmpty()) {
        QVERIFY(harness.dialogs().shown().empty());
        // Pins the button's name at the front of the report and leaves the wording of the error
        // open.
        QVERIFY2(err.text().startsWith("pathwick: error in " + button + ": "),
                 qPrintable(err.text()));
    } else {
        // Compares the whole list, so a second dialog would fail as well as a wrong text.
        QCOMPARE(shown_lines(harness.dialogs()), QStringList{"warning | Warning | " + warning});
        QCOMPARE(err.text(), QString());
    }
    // The move action must stop before it opens its window.
    QVERIFY(!app.window()->findChild<MoveFilepathWindow*>());
    QCOMPARE(whole_database(harness.db()), stored);
    QCOMPARE(tree_lines(app.tree()), tree);
}

QTEST_MAIN(ActionSelectionTest)
#include "test_action_selection.moc"
