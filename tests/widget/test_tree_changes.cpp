// Each action shows its change by the rows it touched, and the tree it
// leaves is exactly the tree a full read shows: same rows, same order, every
// section open, nothing selected. After another program wrote, what it added
// is read on the database thread with the change's rows. Where the rows alone
// cannot show it (a drag reordered rows, a membership without a path came or
// went, another program changed or deleted rows) the action fills the tree
// whole, read on the database thread.
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Rows that a careless update would misplace: a path with two notes (two
// ungrouped rows, apart), a path in two groups, groups whose rows interleave
// with the ungrouped ones by id, two groups of one name, a membership whose
// path has no note, and Current notes.
constexpr char kFixture[] =
    "INSERT INTO groups (id, name) VALUES (1, 'G'), (2, 'H'), (3, 'G');"
    "INSERT INTO notes (id, note_text, file_path) VALUES (1, 'u1', '/gone/u1'),"
    " (2, 'twice a', '/gone/twice'), (3, 'g1', '/gone/g1'), (4, 'u2', '/gone/u2'),"
    " (5, 'both', '/gone/both'), (6, 'twice b', '/gone/twice'), (7, 'h1', '/gone/h1'),"
    " (8, 'u3', '/gone/u3'), (9, 'g2', '/gone/g2');"
    "INSERT INTO file_groups (id, file_path, group_id) VALUES (1, '/gone/g2', 1),"
    " (2, '/gone/both', 2), (3, '/gone/g1', 1), (4, '/gone/both', 1), (5, '/gone/h1', 2),"
    " (6, '/gone/no-note', 3);"
    "INSERT INTO Current_notes (id, note_text) VALUES (1, 'c1'), (3, 'c3');";

// One test case, filled by position in the order of the fields. Empty strings mean that a step is
// skipped: without a section nothing is selected, and without written_meanwhile nobody else
// writes.
struct ChangeCase {
    QString fixture_extra;  // run after kFixture
    QString section;        // what is selected: a section, or a row below it
    QString row;
    QString action;  // a button, "note for PATH", "move PATH to GROUP" or "drag, then BUTTON"
    QStringList answers;
    // True expects the model never to be reset, false expects exactly one reset.
    bool by_rows = true;
    QString written_meanwhile = {};  // by another connection, after start-up
};

// Turns the case's action text into calls on the app. The drag comes first if there is one, then
// the selection, then the action itself, since the buttons work on the selected row.
void act(PathWickApp& app, const ChangeCase& c) {
    QString action = c.action;
    if (action.startsWith("drag, then ")) {
        const QModelIndex ungrouped = find_section(app.tree(), "Ungrouped");
        // Takes the first ungrouped row down to position 2, so the shown order no longer matches
        // the database. The prefix of 11 characters is then cut off and the rest is run as a
        // normal action.
        app.move(row_at(ungrouped, 0), ungrouped, 2);
        action = action.mid(11);
    }
    if (!c.section.isEmpty()) {
        select_only(c.row.isEmpty() ? find_section(app.tree(), c.section)
                                    : find_row(app.tree(), c.section, c.row));
    }
    if (action.startsWith("note for ")) {
        app.file_notes().create_edit_note(action.mid(9));
    } else if (action.startsWith("move ")) {
        // Splitting at spaces gives "move", the path, "to" and the group, so neither the path nor
        // the group name may contain a space.
        const QStringList words = action.split(' ');
        // No value stands for leaving all groups; otherwise the group is passed by name.
        const std::optional<SqlValue> group = words[3] == "Ungrouped"
                                                  ? std::nullopt
                                                  : std::optional<SqlValue>(words[3].toStdString());
        app.groups().move_to_group(words[1].toStdString(), group);
    } else {
        // On failure this records the error and returns from act() only. The calling test carries
        // on with its own checks.
        QVERIFY2(click_button(app, action), qPrintable(action));
    }
}

}  // namespace

// Lets QtTest store the struct in a data column and fetch it again. It must stand at global scope,
// after the type is complete.
Q_DECLARE_METATYPE(ChangeCase)

class TreeChangesTest : public QObject {
    Q_OBJECT

  private slots:
    void change_shows_as_a_full_read_would_data();
    void change_shows_as_a_full_read_would();
    void failed_write_leaves_the_rows();
};

void TreeChangesTest::change_shows_as_a_full_read_would_data() {
    QTest::addColumn<ChangeCase>("c");
    const auto add = [](const char* name, ChangeCase c) { QTest::newRow(name) << c; };

    // The path's notes have ids 2 and 6, with /gone/u2 between them in the section. Once both read
    // the same, one row must go and the other take the new text.
    add("a path's two notes become one",
        {{}, "Ungrouped", "/gone/twice", "Create/Edit Filepath Note", {"one"}});
    // The path shows under both G and H. Only the row in H is selected, but both have to change.
    add("a path in two groups",
        {{}, "H", "/gone/both", "Create/Edit Filepath Note", {"both again"}});
    add("a new path", {{}, {}, {}, "note for /gone/new", {"new"}});
    // A membership in group 3 already names this path, so its first note must appear under the
    // second G and not among the ungrouped.
    add("a new path that a membership waited for",
        {{}, {}, {}, "note for /gone/no-note", {"found"}});
    // In SQL, NOT IN is never true against a list that holds NULL. One membership without a path
    // therefore empties Ungrouped, and the new row must not be shown there either.
    add("a new path hidden by a membership without a path",
        {"INSERT INTO file_groups (file_path, group_id) VALUES (NULL, 2);",
         {},
         {},
         "note for /gone/new",
         {"new"}});
    add("moved to a group", {{}, {}, {}, "move /gone/u2 to H", {}});
    // The path leaves two sections at once. Its note has id 5, so by id the row belongs between
    // /gone/u2 (4) and the second /gone/twice (6), not at the end.
    add("moved out of two groups", {{}, {}, {}, "move /gone/both to Ungrouped", {}});
    add("a path deleted", {{}, "Ungrouped", "/gone/twice", "Delete Filepath", {"yes"}});
    // Refusing the deletion must leave the rows alone without a refill.
    add("a deletion answered no", {{}, "G", "/gone/g1", "Delete Filepath", {"no"}});
    add("a new group", {{}, {}, {}, "Create New Group", {"New"}});
    // The highest group id is 3, so the new group gets 4, the id the stored membership already
    // names. /gone/orphan must then appear under it at once.
    add("a new group that memberships waited for",
        {"INSERT INTO notes (id, note_text, file_path) VALUES (10, 'o', '/gone/orphan');"
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/orphan', 4);",
         {},
         {},
         "Create New Group",
         {"New"}});
    // /gone/g1 and /gone/g2 go back among the ungrouped, g1 between notes 2 and 4 and g2 after
    // note 8. /gone/both does not, since H still holds it.
    add("a group deleted, its rows back among the ungrouped",
        {{}, "G", {}, "Delete Group", {"yes"}});
    // Twelve rows going back among the ungrouped, each between two of them.
    add("a large group deleted, its rows among the ungrouped",
        {"WITH RECURSIVE n(i) AS (SELECT 20 UNION ALL SELECT i + 1 FROM n WHERE i < 43) "
         "INSERT INTO notes (id, note_text, file_path) SELECT i, 'n', '/gone/n' || i FROM n;"
         "INSERT INTO file_groups (file_path, group_id) SELECT file_path, 2 FROM notes "
         "WHERE id >= 20 AND id % 2 = 1;",
         "H",
         {},
         "Delete Group",
         {"yes"}});
    // The reverse of the case above: /gone/h1 becomes ungrouped, while /gone/both remains under G.
    add("a group deleted, a path kept by another", {{}, "H", {}, "Delete Group", {"yes"}});
    add("a Current note added", {{}, {}, {}, "Create/Edit Current Notes", {"c4"}});
    add("a Current note edited",
        {{}, "Current Notes", "Current Note 1", "Create/Edit Current Notes", {"c1 edited"}});
    add("a Current note deleted",
        {{}, "Current Notes", "Current Note 3", "Delete Filepath", {"yes"}});
    // Filled whole:
    add("a membership without a path deleted with its group",
        {"INSERT INTO file_groups (file_path, group_id) VALUES (NULL, 2);",
         "H",
         {},
         "Delete Group",
         {"yes"},
         false});
    // Updating single rows would keep the dragged order on screen, so only a whole fill can bring
    // back the database's order.
    add("after a drag",
        {{}, "G", "/gone/g1", "drag, then Create/Edit Filepath Note", {"g1 edited"}, false});
    // Another program wrote after the tree was read, then the user saved:
    // what it added is read with the change's rows; anything else it did
    // fills the tree whole.
    const auto after_another_program = [&](const char* name, const char* sql, bool by_rows) {
        // The user's own change is the same in each of these cases, an edit of /gone/g1, so the
        // outcome depends only on what the other program wrote.
        add(name, {{}, "G", "/gone/g1", "Create/Edit Filepath Note", {"g1 edited"}, by_rows, sql});
    };
    after_another_program("a save after another program added a note",
                          "INSERT INTO notes (id, note_text, file_path) VALUES (30, 'other', "
                          "'/gone/other')",
                          true);
    after_another_program("a save after another program added a path's second note",
                          "INSERT INTO notes (note_text, file_path) VALUES ('u1 b', '/gone/u1')",
                          true);
    // The added note belongs under the second G, where the membership was already stored, so
    // reading new notes alone is not enough to place it.
    after_another_program("a save after another program gave a note to a waiting membership",
                          "INSERT INTO notes (note_text, file_path) VALUES ('x', '/gone/no-note')",
                          true);
    // Added rows can also take a shown row away: /gone/u1 has to leave Ungrouped and appear under
    // the new group.
    after_another_program("a save after another program added a group with a member",
                          "INSERT INTO groups (id, name) VALUES (9, 'Other');"
                          "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/u1', 9)",
                          true);
    after_another_program("a save after another program added a membership",
                          "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/u2', 2)",
                          true);
    after_another_program("a save after another program added a Current note",
                          "INSERT INTO Current_notes (note_text) VALUES ('c9')", true);
    // An update adds no new row that could be picked up, so the old text would stay on screen
    // without a whole fill.
    after_another_program("a save after another program changed a note",
                          "UPDATE notes SET note_text = 'changed' WHERE file_path = '/gone/u1'",
                          false);
    after_another_program("a save after another program deleted a note",
                          "DELETE FROM notes WHERE file_path = '/gone/u3'", false);
    after_another_program("a save after another program deleted a group",
                          "DELETE FROM file_groups WHERE group_id = 2; DELETE FROM groups "
                          "WHERE id = 2",
                          false);
    after_another_program("a save after another program moved a membership",
                          "UPDATE file_groups SET group_id = 2 WHERE file_path = '/gone/g2'",
                          false);
    // Although this is an added row, its NULL path empties the whole Ungrouped section, which the
    // change's own rows cannot express.
    after_another_program("a save after another program added a membership without a path",
                          "INSERT INTO file_groups (file_path, group_id) VALUES (NULL, 2)", false);
    // by_rows is written out here only because the fields are filled by position and
    // written_meanwhile comes after it.
    add("a new path saved after another program added one",
        {{},
         {},
         {},
         "note for /gone/new",
         {"new"},
         true,
         "INSERT INTO notes (note_text, file_path) VALUES ('other', '/gone/other')"});
    add("a move after another program changed a note",
        {{},
         {},
         {},
         "move /gone/u2 to H",
         {},
         false,
         "UPDATE notes SET note_text = 'changed' WHERE file_path = '/gone/u1'"});
    // Two rows leave Ungrouped for different reasons: /gone/u3 is deleted, and /gone/u1 now
    // belongs to the new group.
    add("a deletion after another program added a group",
        {{},
         "Ungrouped",
         "/gone/u3",
         "Delete Filepath",
         {"yes"},
         true,
         "INSERT INTO groups (id, name) VALUES (9, 'Other');"
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/u1', 9)"});
    // /gone/g3 was never shown under G. When G goes, its note has no group left, so it must turn
    // up among the ungrouped in its first appearance.
    add("a group deleted after another program added a note to it",
        {{},
         "G",
         {},
         "Delete Group",
         {"yes"},
         true,
         "INSERT INTO notes (note_text, file_path) VALUES ('g3', '/gone/g3');"
         "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g3', 1)"});
}

void TreeChangesTest::change_shows_as_a_full_read_would() {
    QFETCH(ChangeCase, c);

    AppHarness harness;
    harness.db().exec(kFixture);
    harness.db().exec(c.fixture_extra.toStdString());
    PathWickApp& app = harness.start();
    // One section starts closed, because every section is meant to end open however it stood
    // before the action.
    app.tree()->collapse(find_section(app.tree(), "H"));
    // The answers are queued before the action, since the dialogs use them up while it runs.
    script(harness.dialogs(), c.answers);
    // The spy is attached after start-up, so the first fill is not counted. The other program's
    // write also comes after start-up, when the tree has already been read without it.
    QSignalSpy fills(app.tree()->model(), &QAbstractItemModel::modelReset);
    if (!c.written_meanwhile.isEmpty()) harness.db().exec(c.written_meanwhile.toStdString());

    act(app, c);

    QVERIFY(harness.dialogs().all_answers_used());
    // Reading on the database thread ends later than the action. This keeps the event loop running
    // until the result is shown; counting resets or reading lines sooner could catch the tree
    // before its change.
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());
    QCOMPARE(fills.size(), c.by_rows ? 0 : 1);
    QVERIFY(app.tree()->selectionModel()->selectedRows().isEmpty());
    // The lines are copied before populate_tree() replaces them with a full read, which then
    // serves as the expected result. No case needs its expected rows written out.
    const QStringList shown = tree_lines(app.tree());
    app.shown_tree().populate_tree();
    QCOMPARE(shown, tree_lines(app.tree()));
}

void TreeChangesTest::failed_write_leaves_the_rows() {
    AppHarness harness;
    harness.db().exec(kFixture);
    harness.db().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON notes BEGIN "
        "SELECT RAISE(ABORT, 'database or disk is full'); END;");
    // The trigger refuses updates of notes only, so start-up and reading work as usual and just
    // the save fails.
    PathWickApp& app = harness.start();
    const QStringList before = tree_lines(app.tree());
    select_only(find_row(app.tree(), "G", "/gone/g1"));
    QSignalSpy fills(app.tree()->model(), &QAbstractItemModel::modelReset);
    // Equal lines at the end would not reveal a row that was taken out and put back, so removals
    // are watched separately.
    QSignalSpy removed(app.tree()->model(), &QAbstractItemModel::rowsRemoved);
    // The first answer is the new note text, the second closes the dialog that follows the refused
    // write.
    script(harness.dialogs(), {"refused", "cancel"});

    QVERIFY(click_button(app, "Create/Edit Filepath Note"));

    // If the failure raised no dialog, "cancel" would be left over and this check would fail.
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(fills.size(), 0);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(tree_lines(app.tree()), before);
}

// As in the other test program, main() comes from the macro and the moc output is included because
// the class is defined here.
QTEST_MAIN(TreeChangesTest)
#include "test_tree_changes.moc"
