// Groups: create, delete, and move a path between them.
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <optional>

#include "action_checks.h"
#include "app/actions/move_filepath_window.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Both queries sort by id, so the expected lists follow the order of insertion. A membership added
// by a move therefore comes last, whatever its path or group.
const char kGroupsSql[] = "SELECT id, name FROM groups ORDER BY id";
const char kMembershipsSql[] = "SELECT file_path, group_id FROM file_groups ORDER BY id";

// The text must be exactly "Move". The button belongs to the window, and the result is null when
// there is none, so it has to be checked before use.
QPushButton* move_button_of(MoveFilepathWindow* window) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "Move") return button;
    }
    return nullptr;
}

// One row of delete_group.
struct DeleteGroupCase {
    // The rows below are written with designated initialisers, which must follow the order of
    // these fields. A field left out keeps the default given here. The fixture is SQL that runs
    // before the app starts.
    QString fixture{};
    int section = 0;  // top-level position of the selected section
    int answer = -1;  // -1: no question expected, 0: no, 1: yes
    // The dialogs in the order they appear, one line each, with the parts separated by " | ".
    QStringList shown{};
    QStringList groups{};
    QStringList memberships{};
    QStringList tree{};
    // Whether the tree was read again from the database. The test tells by a group added behind
    // the app's back.
    bool refreshed = false;
};

// One row of move_filepath.
struct MoveFilepathCase {
    QString fixture{};
    QString section{};      // where the path's row is selected
    // The groups come first in the list and "Ungrouped" last, so with three groups position 3
    // means no group.
    int target = 0;         // position in the window's list
    QString behind_back{};  // run while the window is open
    QStringList memberships{};
    QStringList tree{};
};

}  // namespace

// addColumn and QFETCH carry these structs as meta types, so both must be declared before the
// first use. The macro has to stand at global scope, which is why it comes after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(DeleteGroupCase)
Q_DECLARE_METATYPE(MoveFilepathCase)

class GroupActionsTest : public QObject {
    Q_OBJECT

  private slots:
    void create_new_group_data();
    void create_new_group();
    void a_name_stored_already_is_refused();
    void delete_group_data();
    void delete_group();
    void move_window_lists_groups();
    void move_filepath_data();
    void move_filepath();
};

void GroupActionsTest::create_new_group_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("tree");

    QTest::newRow("name stored as typed, spaces kept")
        << false << "  Work  " << QStringList{"1|  Work  "}
        << QStringList{"[Ungrouped]", "[  Work  ]", "[Current Notes]"};
    QTest::newRow("spaces only are a name")
        << false << "   " << QStringList{"1|   "}
        << QStringList{"[Ungrouped]", "[   ]", "[Current Notes]"};
    // The apostrophe would end an SQL string early if the name were pasted into the statement, so
    // it has to arrive in the table unchanged.
    QTest::newRow("quote in the name") << false << "Bob's" << QStringList{"1|Bob's"}
                                       << QStringList{"[Ungrouped]", "[Bob's]", "[Current Notes]"};
    QTest::newRow("empty text adds nothing")
        << false << "" << QStringList{} << QStringList{"[Ungrouped]", "[Current Notes]"};
    // The answer is ignored when cancel is true. It has a row of its own because cancelling and
    // confirming an empty text reach the action as different values, yet must both leave the table
    // alone.
    QTest::newRow("cancel adds nothing")
        << true << "" << QStringList{} << QStringList{"[Ungrouped]", "[Current Notes]"};
}

void GroupActionsTest::create_new_group() {
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, tree);

    AppHarness harness;
    PathWickApp& app = harness.start();
    // No value stands for a cancelled prompt, an empty string for one confirmed without text. The
    // answer is queued before the click because the prompt appears while the click is being
    // handled.
    harness.dialogs().answer_text(cancel ? std::nullopt : std::optional<QString>(answer));

    QVERIFY(click_button(app, "Create New Group"));

    // One prompt and nothing else in every case: an empty name is dropped without a warning or a
    // second prompt.
    QCOMPARE(shown_lines(harness.dialogs()),
             QStringList{"prompt | New Group | Enter the name for the new group:"});
    QCOMPARE(to_qt(harness.db().rows(kGroupsSql)), groups);
    QCOMPARE(tree_lines(app.tree()), tree);
}

void GroupActionsTest::a_name_stored_already_is_refused() {
    AppHarness harness;
    harness.db().exec("INSERT INTO groups (name) VALUES ('Work')");
    PathWickApp& app = harness.start();
    // Refused, the name comes back in the prompt; another one is taken.
    script(harness.dialogs(), {"Work", "work"});

    QVERIFY(click_button(app, "Create New Group"));

    // The second prompt ends in the refused name, offered again as its starting text; the first
    // has none. The answer "work" is then accepted beside "Work", so names that differ only in
    // case count as different.
    QCOMPARE(shown_lines(harness.dialogs()),
             (QStringList{"prompt | New Group | Enter the name for the new group:",
                          "warning | Warning | A group named 'Work' already exists.",
                          "prompt | New Group | Enter the name for the new group: | Work"}));
    QCOMPARE(to_qt(harness.db().rows(kGroupsSql)), (QStringList{"1|Work", "2|work"}));
}

void GroupActionsTest::delete_group_data() {
    QTest::addColumn<DeleteGroupCase>("c");

    const QString notes =
        "INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a'), ('b', '/gone/b'),"
        " ('c', '/gone/c');";
    // The tree shows Ungrouped at position 0, then G, Keep and G at 1 to 3, then Current Notes.
    // Each G holds one path, /gone/a in the first and /gone/b in the second, so the lists show
    // which of the two was deleted.
    const QString two_named_g =
        notes +
        "INSERT INTO groups (id, name) VALUES (1, 'G'), (2, 'Keep'), (3, 'G');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/a', 1), ('/gone/b', 3),"
        " ('/gone/c', 2);";
    // The question gives only the name, so it reads the same for either G. What tells them apart
    // is the position of the selected section.
    const QString confirm_g = "question | Confirm | Are you sure you want to delete the group 'G'?";

    // A file written elsewhere may hold two groups of one name: only the
    // selected one goes.
    QTest::newRow("yes on one of two groups named G removes that one; its path goes to Ungrouped")
        << DeleteGroupCase{
               .fixture = two_named_g,
               .section = 3,
               .answer = 1,
               .shown = {confirm_g},
               .groups = {"1|G", "2|Keep"},
               .memberships = {"/gone/a|1", "/gone/c|2"},
               .tree = {"[Ungrouped]", "  /gone/b | b | directory", "[G]",
                        "  /gone/a | a | directory", "[Keep]", "  /gone/c | c | directory",
                        "[Current Notes]"},
               .refreshed = true,
           };
    // Declining leaves every list as the fixture made it. The tree is not read again either, since
    // nothing has changed.
    QTest::newRow("no keeps the group and does not refresh") << DeleteGroupCase{
        .fixture = two_named_g,
        .section = 1,
        .answer = 0,
        .shown = {confirm_g},
        .groups = {"1|G", "2|Keep", "3|G"},
        .memberships = {"/gone/a|1", "/gone/b|3", "/gone/c|2"},
        .tree = {"[Ungrouped]", "[G]", "  /gone/a | a | directory", "[Keep]",
                 "  /gone/c | c | directory", "[G]", "  /gone/b | b | directory",
                 "[Current Notes]"},
        .refreshed = false,
    };
    // The refusal comes before any question, so no answer is queued and the warning is the only
    // dialog.
    QTest::newRow("Ungrouped cannot be deleted") << DeleteGroupCase{
        .fixture = two_named_g,
        .section = 0,
        .answer = -1,
        .shown = {"warning | Warning | Cannot delete the Ungrouped category."},
        .groups = {"1|G", "2|Keep", "3|G"},
        .memberships = {"/gone/a|1", "/gone/b|3", "/gone/c|2"},
        .tree = {"[Ungrouped]", "[G]", "  /gone/a | a | directory", "[Keep]",
                 "  /gone/c | c | directory", "[G]", "  /gone/b | b | directory",
                 "[Current Notes]"},
        .refreshed = false,
    };
    // The fixed sections are known by what they are, not by their text: a
    // group bearing one of their names is a group like any other.
    QTest::newRow("a stored group named Ungrouped is a group and can be deleted")
        << DeleteGroupCase{
               .fixture = notes +
                          "INSERT INTO groups (name) VALUES ('Ungrouped');"
                          "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/a', 1);",
               .section = 1,
               .answer = 1,
               .shown = {"question | Confirm | Are you sure you want to delete the group "
                         "'Ungrouped'?"},
               .groups = {},
               .memberships = {},
               .tree = {"[Ungrouped]", "  /gone/a | a | directory", "  /gone/b | b | directory",
                        "  /gone/c | c | directory", "[Current Notes]"},
               .refreshed = true,
           };
    // Two sections of the tree now read "Current Notes": the stored group at position 1 and the
    // fixed section at position 3, with Other between them. The next two rows select one each.
    const QString group_named_current_notes =
        notes +
        "INSERT INTO groups (name) VALUES ('Current Notes'), ('Other');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/a', 1);"
        "INSERT INTO Current_notes (note_text) VALUES ('kept');";
    QTest::newRow("a stored group named Current Notes is a group and can be deleted")
        << DeleteGroupCase{
               .fixture = group_named_current_notes,
               .section = 1,
               .answer = 1,
               .shown = {"question | Confirm | Are you sure you want to delete the group "
                         "'Current Notes'?"},
               .groups = {"2|Other"},
               .memberships = {},
               .tree = {"[Ungrouped]", "  /gone/a | a | directory", "  /gone/b | b | directory",
                        "  /gone/c | c | directory", "[Other]", "[Current Notes]",
                        "  Current Note 1 | kept | -"},
               .refreshed = true,
           };
    // Position 3 is the fixed section. Looking the group up by the section's text would delete
    // group 1 here and send /gone/a to Ungrouped.
    QTest::newRow("the Current Notes section is no group: the group of that name stays")
        << DeleteGroupCase{
               .fixture = group_named_current_notes,
               .section = 3,
               .answer = -1,
               .shown = {"warning | Warning | Cannot delete the Current Notes category."},
               .groups = {"1|Current Notes", "2|Other"},
               .memberships = {"/gone/a|1"},
               .tree = {"[Ungrouped]", "  /gone/b | b | directory", "  /gone/c | c | directory",
                        "[Current Notes]", "  /gone/a | a | directory", "[Other]",
                        "[Current Notes]", "  Current Note 1 | kept | -"},
               .refreshed = false,
           };
    // With no groups stored the fixed section moves up to position 1, where a group would
    // otherwise be, so its position does not give it away either.
    QTest::newRow("the Current Notes section with no such group cannot be deleted")
        << DeleteGroupCase{
               .fixture = "INSERT INTO Current_notes (note_text) VALUES ('kept');",
               .section = 1,
               .answer = -1,
               .shown = {"warning | Warning | Cannot delete the Current Notes category."},
               .groups = {},
               .memberships = {},
               .tree = {"[Ungrouped]", "[Current Notes]", "  Current Note 1 | kept | -"},
               .refreshed = false,
           };
}

void GroupActionsTest::delete_group() {
    QFETCH(DeleteGroupCase, c);

    AppHarness harness;
    harness.db().exec(c.fixture.toStdString());
    PathWickApp& app = harness.start();
    // Positions count from the tree as the app first built it, so the section is selected before
    // the extra group goes in. That group is added after start(), so the tree can show it only
    // once it has been read again.
    select_only(section_at(app.tree(), c.section));
    sneak_in_group(harness);
    // With -1 nothing is queued. Otherwise the check for used answers below makes sure that the
    // question was really asked.
    if (c.answer >= 0) harness.dialogs().answer_question(c.answer == 1);

    QVERIFY(click_button(app, "Delete Group"));

    QCOMPARE(shown_lines(harness.dialogs()), c.shown);
    QVERIFY(harness.dialogs().all_answers_used());
    // The extra group is left out here and in the tree lines, so the expected lists need not
    // mention it. Only the refresh check looks for it.
    const std::string groups_but_sneaked =
        std::string("SELECT id, name FROM groups WHERE name <> '") + kSneakedGroup +
        "' ORDER BY id";
    QCOMPARE(to_qt(harness.db().rows(groups_but_sneaked)), c.groups);
    QCOMPARE(to_qt(harness.db().rows(kMembershipsSql)), c.memberships);
    QCOMPARE(lines_without_sneaked(app.tree()), c.tree);
    QCOMPARE(tree_was_refreshed(app.tree()), c.refreshed);
}

void GroupActionsTest::move_window_lists_groups() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO groups (name) VALUES ('Work'), ('Home'), ('Work');"
        "INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a');");
    PathWickApp& app = harness.start();
    // The path to move is taken from the selected row, so a row must be selected before the button
    // is clicked.
    select_only(find_row(app.tree(), "Ungrouped", "/gone/a"));

    QVERIFY(click_button(app, "Move Filepath Btwn Groups"));

    auto* window = app.window()->findChild<MoveFilepathWindow*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QString("Move Filepath"));
    // The window does not block the rest of the app, so data may change while it is open.
    // move_filepath has a case for that.
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QComboBox* list = window->group_list();
    QVERIFY(!list->isEditable());
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    // The groups stand in the order they were stored, not by name, and two of the same name are
    // both listed. "Ungrouped" is added at the end although no such group is stored.
    QCOMPARE(items, (QStringList{"Work", "Home", "Work", "Ungrouped"}));
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(harness.dialogs().shown().empty());
}

// The path /gone/x is a member of H but has no note, so it is in none of the trees. Its membership
// must come through every move unchanged, which is why "/gone/x|2" is in each expected list.
void GroupActionsTest::move_filepath_data() {
    QTest::addColumn<MoveFilepathCase>("c");

    // Groups in the list: G (1), H (2), G (3), then "Ungrouped".
    const QString fixture =
        "INSERT INTO groups (id, name) VALUES (1, 'G'), (2, 'H'), (3, 'G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a'), ('h', '/gone/h');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/h', 2), ('/gone/x', 2);";

    // Position 1 is H. The path had no membership, so one is added after the two that are stored,
    // and /gone/h stays where it was.
    QTest::newRow("ungrouped path into a group") << MoveFilepathCase{
        .fixture = fixture,
        .section = "Ungrouped",
        .target = 1,
        .memberships = {"/gone/h|2", "/gone/x|2", "/gone/a|2"},
        .tree = {"[Ungrouped]", "[G]", "[H]", "  /gone/h | h | directory",
                 "  /gone/a | a | directory", "[G]", "[Current Notes]"},
    };
    // Position 3 is "Ungrouped", which has no row in groups. The membership of /gone/h goes and
    // none replaces it: a path without one is shown under Ungrouped.
    QTest::newRow("to Ungrouped only deletes the membership") << MoveFilepathCase{
        .fixture = fixture,
        .section = "H",
        .target = 3,
        .memberships = {"/gone/x|2"},
        .tree = {"[Ungrouped]", "  /gone/a | a | directory", "  /gone/h | h | directory", "[G]",
                 "[H]", "[G]", "[Current Notes]"},
    };
    // The extra statement puts /gone/h into H a second time. Moving it to H again must leave one
    // row for it, not two or three.
    QTest::newRow("into its own group leaves one membership") << MoveFilepathCase{
        .fixture = fixture + "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/h', 2);",
        .section = "H",
        .target = 1,
        .memberships = {"/gone/x|2", "/gone/h|2"},
        .tree = {"[Ungrouped]", "  /gone/a | a | directory", "[G]", "[H]",
                 "  /gone/h | h | directory", "[G]", "[Current Notes]"},
    };
    // Position 2 is the group with id 3, while the expected membership has id 1. The choice is
    // resolved by name, and the first group named G is the one taken.
    QTest::newRow("the second of two groups named G: the move goes to the first")
        << MoveFilepathCase{
               .fixture = fixture,
               .section = "H",
               .target = 2,
               .memberships = {"/gone/x|2", "/gone/h|1"},
               .tree = {"[Ungrouped]", "  /gone/a | a | directory", "[G]",
                        "  /gone/h | h | directory", "[H]", "[G]", "[Current Notes]"},
           };
    // The list was filled before the statement ran, so it still offers G when both groups of that
    // name are gone. The old membership in H is removed all the same, and the path keeps its note
    // and shows under Ungrouped.
    QTest::newRow("target deleted while the window was open: the path ends up ungrouped")
        << MoveFilepathCase{
               .fixture = fixture,
               .section = "H",
               .target = 0,
               .behind_back = "DELETE FROM groups WHERE name = 'G'",
               .memberships = {"/gone/x|2"},
               .tree = {"[Ungrouped]", "  /gone/a | a | directory", "  /gone/h | h | directory",
                        "[H]", "[Current Notes]"},
           };
}

void GroupActionsTest::move_filepath() {
    QFETCH(MoveFilepathCase, c);

    AppHarness harness;
    harness.db().exec(c.fixture.toStdString());
    PathWickApp& app = harness.start();
    // The first row of the section is the path to move: /gone/a in Ungrouped and /gone/h in H.
    const QModelIndex row = row_at(find_section(app.tree(), c.section), 0);
    select_only(row);
    QVERIFY(click_button(app, "Move Filepath Btwn Groups"));
    // The window is deleted after a move, and a QPointer turns null when that happens. A plain
    // pointer would be left dangling for the checks after the click.
    QPointer<MoveFilepathWindow> window = app.window()->findChild<MoveFilepathWindow*>();
    QVERIFY(window);
    // This has to run after the window has opened and before Move is clicked, so that the list is
    // out of step with the database.
    if (!c.behind_back.isEmpty()) harness.db().exec(c.behind_back.toStdString());

    window->group_list()->setCurrentIndex(c.target);
    QPushButton* move = move_button_of(window);
    QVERIFY(move);
    move->click();

    // The window must be out of sight as soon as the click returns, but it may be deleted later,
    // from the event loop. QTRY_VERIFY keeps that loop running until the pointer is null.
    QVERIFY(!window || !window->isVisible());
    QTRY_VERIFY(window.isNull());
    QCOMPARE(to_qt(harness.db().rows(kMembershipsSql)), c.memberships);
    // A move changes memberships only, so both notes keep their text in every case.
    QCOMPARE(to_qt(harness.db().rows("SELECT file_path, note_text FROM notes ORDER BY id")),
             (QStringList{"/gone/a|a", "/gone/h|h"}));
    QCOMPARE(tree_lines(app.tree()), c.tree);
    // No dialog appears, not even when the chosen group has vanished.
    QVERIFY(harness.dialogs().shown().empty());
}

QTEST_MAIN(GroupActionsTest)
#include "test_group_actions.moc"
