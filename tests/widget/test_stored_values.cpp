// What the actions read back from the tree: the fixed sections by what they
// are, wherever a drag put them, and stored paths and group names exactly as
// stored, whatever their bytes; and a note saved for a new path while
// another copy of the program saved one too.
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

// Runs the application's actions on rows whose position or stored bytes are unusual, then compares
// the database with the expected rows. The two table-driven tests load a fixture before start(),
// select a row by its shown text, queue the answers and then press a button or drag. The third
// writes to the database from inside a dialog's answer, to imitate a second program. click_move_to
// finishes the move that a button press has begun, so the move window must already be open. A
// failed QVERIFY in it returns from this helper alone, not from the calling test.
void click_move_to(PathWickApp& app, int target) {
    QPointer<MoveFilepathWindow> window = app.window()->findChild<MoveFilepathWindow*>();
    QVERIFY(window);
    window->group_list()->setCurrentIndex(target);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "Move") button->click();
    }
}

QStringList rows_of(FixtureDb& db, const QString& sql) {
    return to_qt(db.rows(sql.toStdString()));
}

// One row of sections_are_known_wherever_they_are.
struct SectionCase {
    // Both are counted among the top-level rows, and `to` is where the row ends up: from 1 to 2
    // puts G last of the three.
    int from = 0;  // a top-level row dragged ...
    int to = 0;    // ... to this position
    QString section{};
    QString row{};  // the row then selected under `section`
    QString button{};
    QStringList answers{};
    // The complete list of dialogs, so an extra one fails the case as well.
    QStringList shown{};
    QStringList stored{};  // notes, then Current notes
};

// One row of odd_stored_values_are_written_back_exactly.
struct OddValueCase {
    // SQL run before the application starts.
    QString fixture{};
    QString section{};
    // Empty for a NULL path, which is shown as an empty text, and unused by "Delete Group", which
    // selects the heading.
    QString row{};     // the shown path
    QString action{};  // a button's text, "move to ...", or "drag to the top"
    QStringList answers{};
    QString check{};  // SQL whose rows tell what was stored
    QStringList stored{};
};

}  // namespace

// addColumn and QFETCH need the type known to Qt's meta-type system, and the macro has to stand
// outside any namespace, after the full struct.
Q_DECLARE_METATYPE(SectionCase)
Q_DECLARE_METATYPE(OddValueCase)

class StoredValuesTest : public QObject {
    Q_OBJECT

  private slots:
    void sections_are_known_wherever_they_are_data();
    void sections_are_known_wherever_they_are();
    void odd_stored_values_are_written_back_exactly_data();
    void odd_stored_values_are_written_back_exactly();
    void new_path_saved_meanwhile_by_another_copy_is_updated();
};

void StoredValuesTest::sections_are_known_wherever_they_are_data() {
    // QFETCH looks the column up by this name and type, so both must match there.
    QTest::addColumn<SectionCase>("c");

    // Top level: 0 Ungrouped, 1 G, 2 Current Notes.
    QTest::newRow("group dragged last: Delete Filepath deletes its path, not Current Note 2")
        << SectionCase{
               .from = 1,
               .to = 2,
               .section = "G",
               .row = "/home/u/Scan 2",
               .button = "Delete Filepath",
               .answers = {"yes"},
               .shown = {"question | Confirm | Are you sure you want to delete all notes for "
                         "'/home/u/Scan 2'?"},
               .stored = {"Current_notes|1|one", "Current_notes|2|two"},
           };
    // The selected row is a path, so the button adds a note instead of editing one: the dialog
    // starts empty and the note gets id 3.
    QTest::newRow("group dragged last: Create/Edit Current Notes adds a note") << SectionCase{
        .from = 1,
        .to = 2,
        .section = "G",
        .row = "/home/u/Scan 2",
        .button = "Create/Edit Current Notes",
        .answers = {"three"},
        .shown = {"note | Add Current Note | "},
        .stored = {"notes|/home/u/Scan 2|scan", "Current_notes|1|one", "Current_notes|2|two",
                   "Current_notes|3|three"},
    };
    QTest::newRow("group dragged last: Create/Edit Filepath Note edits its path") << SectionCase{
        .from = 1,
        .to = 2,
        .section = "G",
        .row = "/home/u/Scan 2",
        .button = "Create/Edit Filepath Note",
        .answers = {"rescanned"},
        .shown = {"note | Edit Note | scan"},
        .stored = {"notes|/home/u/Scan 2|rescanned", "Current_notes|1|one", "Current_notes|2|two"},
    };
    // The row now lies under position 0, where Ungrouped was. The question must still speak of a
    // Current note, and the path's note must survive.
    QTest::newRow("Current Notes dragged first: its row is still a Current note") << SectionCase{
        .from = 2,
        .to = 0,
        .section = "Current Notes",
        .row = "Current Note 2",
        .button = "Delete Filepath",
        .answers = {"yes"},
        .shown = {"question | Confirm | Are you sure you want to delete this Current note?"},
        .stored = {"notes|/home/u/Scan 2|scan", "Current_notes|1|one"},
    };
    QTest::newRow("Current Notes dragged first: its row is edited as a Current note")
        << SectionCase{
               .from = 2,
               .to = 0,
               .section = "Current Notes",
               .row = "Current Note 1",
               .button = "Create/Edit Current Notes",
               .answers = {"uno"},
               .shown = {"note | Edit Current Note | one"},
               .stored = {"notes|/home/u/Scan 2|scan", "Current_notes|1|uno",
                          "Current_notes|2|two"},
           };
}

void StoredValuesTest::sections_are_known_wherever_they_are() {
    QFETCH(SectionCase, c);

    AppHarness harness;
    // The ids follow the order of insertion: group 1, and Current notes 1 and 2, as the expected
    // rows have them.
    harness.db().exec(
        "INSERT INTO groups (name) VALUES ('G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('scan', '/home/u/Scan 2');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/home/u/Scan 2', 1);"
        "INSERT INTO Current_notes (note_text) VALUES ('one'), ('two');");
    PathWickApp& app = harness.start();
    // Read before the move, since afterwards another row is at c.from.
    const QString dragged = text(section_at(app.tree(), c.from), kTreeColumn);
    // The invalid parent index stands for the top level.
    app.move(section_at(app.tree(), c.from), QModelIndex(), c.to);
    // Without this check a drag that did nothing would let the case pass for the wrong reason.
    QCOMPARE(text(section_at(app.tree(), c.to), kTreeColumn), dragged);
    // Looked up after the drag, because an index taken earlier may no longer point at the same
    // row.
    select_only(find_row(app.tree(), c.section, c.row));
    script(harness.dialogs(), c.answers);

    QVERIFY(click_button(app, c.button));

    QCOMPARE(shown_lines(harness.dialogs()), c.shown);
    QVERIFY(harness.dialogs().all_answers_used());
    // The table's name leads each row, so a path note and a Current note cannot be mistaken for
    // each other.
    QCOMPARE(rows_of(harness.db(),
                     "SELECT 'notes', file_path, note_text FROM notes UNION ALL "
                     "SELECT 'Current_notes', id, note_text FROM Current_notes"),
             c.stored);
}

void StoredValuesTest::odd_stored_values_are_written_back_exactly_data() {
    QTest::addColumn<OddValueCase>("c");

    // A path whose bytes are not UTF-8 ("/gone/" and 0xFF), one that is NULL
    // and one stored as a BLOB; all ungrouped.
    const QString odd_paths =
        "INSERT INTO notes (note_text, file_path) VALUES"
        " ('bad', CAST(X'2F676F6E652FFF' AS TEXT)), ('null', NULL), ('blob', X'2F676F6E652F62');";
    // hex() shows the exact bytes and typeof() what they hide: a TEXT and a BLOB with equal bytes
    // have equal hex, and NULL gives an empty one, as in "null||null".
    const QString notes_sql =
        "SELECT typeof(file_path), hex(file_path), note_text FROM notes ORDER BY id";
    // A group whose name is not UTF-8 ("G" and 0xFF) holding two paths, one
    // of them not UTF-8 either.
    const QString odd_group =
        "INSERT INTO groups (id, name) VALUES (1, CAST(X'47FF' AS TEXT));"
        "INSERT INTO notes (note_text, file_path) VALUES"
        " ('m', CAST(X'2F6DFF' AS TEXT)), ('n', '/n'), ('u', '/u');"
        "INSERT INTO file_groups (file_path, group_id) VALUES"
        " (CAST(X'2F6DFF' AS TEXT), 1), ('/n', 1);";
    // Sorted by path, so the result does not depend on the order in which memberships were
    // written.
    const QString memberships_sql =
        "SELECT hex(file_path), group_id FROM file_groups ORDER BY file_path";
    // Shown with the byte that is not UTF-8 as \xFF.
    const QString bad = "/gone/\\xFF";
    // The doubled backslash makes four shown characters, \xFF, and not the byte itself.
    const QString bad_member = "/m\\xFF";
    const QString odd_name = "G\\xFF";

    // The bytes must stay 2F676F6E652FFF. Writing back the shown text would give
    // 2F676F6E652F5C784646, a different path.
    QTest::newRow("edit a path that is not UTF-8") << OddValueCase{
        .fixture = odd_paths,
        .section = "Ungrouped",
        .row = bad,
        .action = "Create/Edit Filepath Note",
        .answers = {"changed"},
        .check = notes_sql,
        .stored = {"text|2F676F6E652FFF|changed", "null||null", "blob|2F676F6E652F62|blob"},
    };
    // In SQL, file_path = NULL matches no row, so a plain comparison would leave this note
    // unchanged.
    QTest::newRow("edit a NULL path") << OddValueCase{
        .fixture = odd_paths,
        .section = "Ungrouped",
        .row = "",
        .action = "Create/Edit Filepath Note",
        .answers = {"changed"},
        .check = notes_sql,
        .stored = {"text|2F676F6E652FFF|bad", "null||changed", "blob|2F676F6E652F62|blob"},
    };
    // SQLite never treats a BLOB as equal to a TEXT, even with the same bytes, so the path has to
    // be looked up as a BLOB.
    QTest::newRow("edit a BLOB path") << OddValueCase{
        .fixture = odd_paths,
        .section = "Ungrouped",
        .row = "/gone/b",
        .action = "Create/Edit Filepath Note",
        .answers = {"changed"},
        .check = notes_sql,
        .stored = {"text|2F676F6E652FFF|bad", "null||null", "blob|2F676F6E652F62|changed"},
    };
    QTest::newRow("delete a path that is not UTF-8") << OddValueCase{
        .fixture = odd_paths,
        .section = "Ungrouped",
        .row = bad,
        .action = "Delete Filepath",
        .answers = {"yes"},
        .check = notes_sql,
        .stored = {"null||null", "blob|2F676F6E652F62|blob"},
    };
    QTest::newRow("delete a NULL path") << OddValueCase{
        .fixture = odd_paths,
        .section = "Ungrouped",
        .row = "",
        .action = "Delete Filepath",
        .answers = {"yes"},
        .check = notes_sql,
        .stored = {"text|2F676F6E652FFF|bad", "blob|2F676F6E652F62|blob"},
    };
    QTest::newRow("delete a BLOB path") << OddValueCase{
        .fixture = odd_paths,
        .section = "Ungrouped",
        .row = "/gone/b",
        .action = "Delete Filepath",
        .answers = {"yes"},
        .check = notes_sql,
        .stored = {"text|2F676F6E652FFF|bad", "null||null"},
    };
    // 2F6E is "/n", the other member, whose membership must remain.
    QTest::newRow("delete a path that is not UTF-8 from a group: its membership goes too")
        << OddValueCase{
               .fixture = odd_group,
               .section = odd_name,
               .row = bad_member,
               .action = "Delete Filepath",
               .answers = {"yes"},
               .check = memberships_sql,
               .stored = {"2F6E|1"},
           };
    // 2F75 is "/u". No answers are queued because the target is picked in the move window.
    QTest::newRow("move a path into a group whose name is not UTF-8") << OddValueCase{
        .fixture = odd_group,
        .section = "Ungrouped",
        .row = "/u",
        .action = "move to the first group",
        .check = memberships_sql,
        .stored = {"2F6DFF|1", "2F6E|1", "2F75|1"},
    };
    // Being ungrouped means having no row in file_groups, so the membership disappears instead of
    // changing its id.
    QTest::newRow("move a path that is not UTF-8 out of its group") << OddValueCase{
        .fixture = odd_group,
        .section = odd_name,
        .row = bad_member,
        .action = "move to Ungrouped",
        .check = memberships_sql,
        .stored = {"2F6E|1"},
    };
    // Both counts must reach 0: a membership left behind would point at a group that is gone.
    QTest::newRow("delete a group whose name is not UTF-8") << OddValueCase{
        .fixture = odd_group,
        .section = odd_name,
        .row = "",
        .action = "Delete Group",
        .answers = {"yes"},
        .check =
            "SELECT 'groups', count(*) FROM groups UNION ALL "
            "SELECT 'file_groups', count(*) FROM file_groups",
        .stored = {"groups|0", "file_groups|0"},
    };
    QTest::newRow("drag inside a group whose name is not UTF-8 keeps the memberships")
        << OddValueCase{
               .fixture = odd_group,
               .section = odd_name,
               .row = "/n",
               .action = "drag to the top",
               .check = memberships_sql,
               .stored = {"2F6DFF|1", "2F6E|1"},
           };
}

void StoredValuesTest::odd_stored_values_are_written_back_exactly() {
    QFETCH(OddValueCase, c);

    AppHarness harness;
    harness.db().exec(c.fixture.toStdString());
    PathWickApp& app = harness.start();
    // Deleting a group acts on its heading, while the other actions need a path row inside the
    // section.
    const QModelIndex selected = c.action == "Delete Group"
                                     ? find_section(app.tree(), c.section)
                                     : find_row(app.tree(), c.section, c.row);
    // A wrong shown form of the odd bytes fails here, before an action runs with nothing selected.
    QVERIFY2(selected.isValid(), "the row is shown");
    select_only(selected);
    script(harness.dialogs(), c.answers);

    if (c.action == "drag to the top") {
        // Position 0 under the row's own parent keeps the drag inside its group.
        app.move(selected, selected.parent(), 0);
    } else if (c.action.startsWith("move to")) {
        // Opens the window that click_move_to looks for, so it has to come first.
        QVERIFY(click_button(app, "Move Filepath Btwn Groups"));
        // The fixture's one group, or the last entry ("Ungrouped").
        click_move_to(app, c.action == "move to Ungrouped" ? 1 : 0);
    } else {
        QVERIFY(click_button(app, c.action));
    }

    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(rows_of(harness.db(), c.check), c.stored);
    // Nothing failed on the way.
    for (const QString& line : shown_lines(harness.dialogs())) {
        // Each line starts with the dialog's kind, so the prefix is enough to spot a warning.
        QVERIFY2(!line.startsWith("warning"), qPrintable(line));
    }
}

void StoredValuesTest::new_path_saved_meanwhile_by_another_copy_is_updated() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    // Another copy of the program saves a note for the same new path while
    // this one's editor is open.
    harness.dialogs().answer_text("mine", [&] {
        // The doubled apostrophe is SQL's way of writing one inside a text. The insert runs after
        // the editor has opened for a path without a note and before "mine" is saved.
        harness.db().exec(
            "INSERT INTO notes (note_text, file_path) VALUES ('the other copy''s', '/gone/new')");
    });

    // Called directly, since a path without a note or group has no row to select.
    app.file_notes().create_edit_note(QString("/gone/new"));

    // One row, not two: the later save replaces the text of the note that appeared meanwhile, so
    // "mine" wins.
    QCOMPARE(harness.db().rows("SELECT file_path, note_text FROM notes"),
             std::vector<std::string>{"/gone/new|mine"});
}

QTEST_MAIN(StoredValuesTest)
#include "test_stored_values.moc"
