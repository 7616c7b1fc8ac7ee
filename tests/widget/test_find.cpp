// Find (Ctrl+F): the field narrows the tree to the rows whose path or whole
// note holds the text, case folded; Enter opens the first match, Escape
// clears and closes the field. What is stored never changes.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/find_field.h"
#include "ui/main_window.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// A note whose match lies beyond the row's 300-character preview, paths and
// notes with letters beyond ASCII (an "é" stored decomposed, a dotted
// capital I), a path that is not UTF-8, two groups, and Current notes.
const std::string kFixture =
    "INSERT INTO groups (name) VALUES ('Work'), ('Résumés');"
    "INSERT INTO notes (note_text, file_path) VALUES ('plain', '/gone/Report.txt'),"
    " (printf('%.400c', 'x') || ' needle', '/gone/long'), ('Grüße', '/gone/ÜBER'),"
    " ('budget', '/gone/work/plan'), ('draft', '/gone/Cafe\xCC\x81'),"
    " ('trip', '/gone/İstanbul.txt'), ('cv', '/gone/cv.pdf'),"
    " ('bytes', CAST(X'2F676F6E652F726177FF64617461' AS TEXT));"
    "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/work/plan', 1),"
    " ('/gone/cv.pdf', 2);"
    "INSERT INTO Current_notes (note_text) VALUES ('call the REPORTER'), ('other');";

// The rows the tree shows below each section, by their first value.
QStringList shown_rows(QTreeView* tree) {
    // Headings go in with brackets and are listed even when nothing stands below them, so a
    // comparison tells an empty section from a missing one: "[Work]" followed at once by "[Current
    // Notes]" means that Work shows no row.
    QStringList rows;
    for (int s = 0; s < section_count(tree); ++s) {
        const QModelIndex section = section_at(tree, s);
        rows << "[" + text(section, kTreeColumn) + "]";
        for (int r = 0; r < row_count(section); ++r)
            rows << text(row_at(section, r), kFilepathColumn);
    }
    return rows;
}

// Types `text` into `field` key by key, letters beyond ASCII too.
void type_into(QWidget* field, const QString& text) {
    // Each letter travels as the event's text with Key_unknown as its key, so ü needs no key code.
    // sendEvent delivers at once, which means the field has handled every letter when this
    // returns. The loop goes by QChar, so a character beyond the first plane would arrive as two
    // events.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

}  // namespace

class FindTest : public QObject {
    Q_OBJECT

  private slots:
    void typing_narrows_the_rows_data();
    void typing_narrows_the_rows();
    void enter_opens_the_first_match_and_escape_restores_the_tree();
    void a_change_while_finding_keeps_the_find();
    void a_saved_note_stays_shown_until_the_find_changes();
    void typing_on_keeps_the_selected_row_while_it_matches();
    void the_find_follows_changes_and_clearing_shows_a_full_read();
    void sections_left_out_come_back_open();
    void dragged_sections_and_rows_are_found_where_they_went();
    void tooltip_shows_the_whole_note();
    void a_find_typed_while_the_rows_are_folded_is_answered_after();
};

void FindTest::typing_narrows_the_rows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("count");

    QTest::newRow("a path, any case")
        << "report"
        << QStringList{"[Ungrouped]", "/gone/Report.txt", "[Current Notes]", "Current Note 1"}
        << "2 notes match";
    QTest::newRow("past the preview")
        << "NEEDLE" << QStringList{"[Ungrouped]", "/gone/long"} << "1 note matches";
    QTest::newRow("ü finds Ü") << "über" << QStringList{"[Ungrouped]", "/gone/ÜBER"}
                               << "1 note matches";
    QTest::newRow("a note beyond ASCII, ß as ss")
        << "GRUSSE" << QStringList{"[Ungrouped]", "/gone/ÜBER"} << "1 note matches";
    QTest::newRow("an accent typed, a decomposed name")
        << "café" << QStringList{"[Ungrouped]", "/gone/Cafe\u0301"} << "1 note matches";
    QTest::newRow("İ found without its dot")
        << "istanbul" << QStringList{"[Ungrouped]", "/gone/İstanbul.txt"} << "1 note matches";
    QTest::newRow("a grouped row")
        << "budget" << QStringList{"[Work]", "/gone/work/plan"} << "1 note matches";
    QTest::newRow("a group by its name, without accents")
        << "resume" << QStringList{"[Résumés]", "/gone/cv.pdf"} << "1 note matches";
    QTest::newRow("parts of a path")
        << "GONE/WORK/" << QStringList{"[Work]", "/gone/work/plan"} << "1 note matches";
    QTest::newRow("the UTF-8 part of a path that is not")
        << "data" << QStringList{"[Ungrouped]", "/gone/raw\\xFFdata"} << "1 note matches";
    QTest::newRow("nothing across the byte that is not UTF-8")
        << "rawdata" << QStringList{} << "No note matches";
    QTest::newRow("nothing matches") << "absent" << QStringList{} << "No note matches";
}

void FindTest::typing_narrows_the_rows() {
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    QFETCH(QString, count);

    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    const QStringList stored = to_qt(harness.db().rows("SELECT * FROM notes ORDER BY id"));
    const QStringList everything = shown_rows(app.tree());

    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    FindField* field = app.window()->find_field();
    QVERIFY(field->isVisible());
    QVERIFY(field->hasFocus());
    QCOMPARE(field->accessibleName(), QString("Find"));
    type_into(field, typed);

    QCOMPARE(shown_rows(app.tree()), rows);
    QLabel* count_line = app.window()->find_count();
    QVERIFY(count_line->isVisible());
    QCOMPARE(count_line->text(), count);
    QCOMPARE(field->accessibleDescription(), count);
    QCOMPARE(to_qt(harness.db().rows("SELECT * FROM notes ORDER BY id")), stored);
    field->clear();
    QCOMPARE(shown_rows(app.tree()), everything);
    QVERIFY(!count_line->isVisible());
}

void FindTest::enter_opens_the_first_match_and_escape_restores_the_tree() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    const QStringList everything = tree_lines(app.tree());
    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    FindField* field = app.window()->find_field();
    QTest::keyClicks(field, "plan");

    QTest::keyClick(field, Qt::Key_Return);
    wait_for_path_lookups(app.tree());
    QCOMPARE(shown_lines(harness.dialogs()),
             QStringList{"warning | File Not Found | The file or directory does not exist:\n"
                         "/gone/work/plan"});

    QTest::keyClick(field, Qt::Key_Escape);
    // The field stays, empty, and the keyboard goes back to the tree.
    QVERIFY(field->isVisible());
    QVERIFY(app.tree()->hasFocus());
    QCOMPARE(field->text(), QString());
    QCOMPARE(tree_lines(app.tree()), everything);
}

void FindTest::a_change_while_finding_keeps_the_find() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(app.window()->find_field(), "gone");
    // The matching rows' Work section holds one row; deleting the group puts
    // it back among the ungrouped, where the find still shows it.
    select_only(find_section(app.tree(), "Work"));
    harness.dialogs().answer_question(true);
    QVERIFY(click_button(app, "Delete Group"));

    QCOMPARE(shown_rows(app.tree()),
             (QStringList{"[Ungrouped]", "/gone/Report.txt", "/gone/long", "/gone/ÜBER",
                          "/gone/work/plan", "/gone/Cafe\u0301", "/gone/İstanbul.txt",
                          "/gone/raw\\xFFdata", "[Résumés]", "/gone/cv.pdf"}));
    // A note saved for a shown row that no longer matches leaves the view.
    select_only(find_row(app.tree(), "Ungrouped", "/gone/long"));
    harness.dialogs().answer_text("now without it");
    QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    app.window()->find_field()->setText("needle");
    QCOMPARE(shown_rows(app.tree()), QStringList{});
}

void FindTest::a_saved_note_stays_shown_until_the_find_changes() {
    AppHarness harness;
    harness.db().exec(kFixture);
    harness.db().exec("INSERT INTO Current_notes (note_text) VALUES ('a needle to call')");
    PathWickApp& app = harness.start();
    app.show_window();
    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    FindField* field = app.window()->find_field();
    QTest::keyClicks(field, "needle");
    QCOMPARE(shown_rows(app.tree()),
             (QStringList{"[Ungrouped]", "/gone/long", "[Current Notes]", "Current Note 3"}));

    // A note saved during the find stays in view, matching or not: the row
    // just saved never vanishes from under the user.
    select_only(find_row(app.tree(), "Ungrouped", "/gone/long"));
    harness.dialogs().answer_text("now without it");
    QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    // A row the find hides joins it when its note comes to match.
    harness.dialogs().answer_text("a needle now");
    app.file_notes().create_edit_note(QString("/gone/Report.txt"));
    // A path new to the store (as from --note), and Current notes edited and
    // added, none of them holding the text.
    harness.dialogs().answer_text("unrelated");
    app.file_notes().create_edit_note(QString("/gone/new"));
    select_only(find_row(app.tree(), "Current Notes", "Current Note 3"));
    harness.dialogs().answer_text("edited");
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    app.tree()->clearSelection();
    harness.dialogs().answer_text("added");
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(shown_rows(app.tree()),
             (QStringList{"[Ungrouped]", "/gone/Report.txt", "/gone/long", "/gone/new",
                          "[Current Notes]", "Current Note 3", "Current Note 4"}));
    QCOMPARE(to_qt(harness.db().rows("SELECT note_text FROM notes WHERE file_path = '/gone/new'")),
             QStringList{"unrelated"});

    // A cancelled editor keeps nothing in view.
    harness.dialogs().answer_text(std::nullopt);
    app.file_notes().create_edit_note(QString("/gone/ÜBER"));
    QCOMPARE(shown_rows(app.tree()).size(), 7);

    // A new text shows only what holds it again, and so does the same text
    // typed afresh.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Ungrouped]", "/gone/Report.txt"}));
    QTest::keyClicks(field, "e");
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Ungrouped]", "/gone/Report.txt"}));
}

void FindTest::typing_on_keeps_the_selected_row_while_it_matches() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    // A row selected before the find stays selected through a letter every
    // row holds, a narrower find and its clearing.
    select_only(find_row(app.tree(), "Ungrouped", "/gone/long"));
    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    FindField* field = app.window()->find_field();
    for (const char* typed : {"e", "lon", ""}) {
        field->setText(typed);
        QCOMPARE(selected_first_values(app.tree()), QStringList{"/gone/long"});
    }
    QTest::keyClicks(field, "gone/");
    select_only(find_row(app.tree(), "Ungrouped", "/gone/ÜBER"));

    type_into(field, "ü");
    QCOMPARE(selected_first_values(app.tree()), QStringList{"/gone/ÜBER"});
    QTest::keyClicks(field, "x");
    QCOMPARE(selected_first_values(app.tree()), QStringList{});
    QCOMPARE(shown_rows(app.tree()), QStringList{});
}

void FindTest::the_find_follows_changes_and_clearing_shows_a_full_read() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    // Changes before any find: what the find compares follows them.
    select_only(find_row(app.tree(), "Ungrouped", "/gone/Report.txt"));
    harness.dialogs().answer_text("zebra stripes");
    QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    harness.dialogs().answer_text("a zebra");
    app.file_notes().create_edit_note(QString("/gone/new"));
    select_only(find_section(app.tree(), "Work"));
    harness.dialogs().answer_question(true);
    QVERIFY(click_button(app, "Delete Group"));
    harness.dialogs().answer_text("Zoo");
    QVERIFY(click_button(app, "Create New Group"));
    harness.dialogs().answer_text("ZEBRA crossing");
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    QVERIFY(harness.dialogs().all_answers_used());

    FindField* field = app.window()->find_field();
    field->setText("zebra");
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Ungrouped]", "/gone/Report.txt", "/gone/new",
                                                  "[Current Notes]", "Current Note 3"}));
    QCOMPARE(app.window()->find_count()->text(), QString("3 notes match"));
    // A group found by its name shows, rows or none.
    field->setText("zoo");
    QCOMPARE(shown_rows(app.tree()), QStringList{"[Zoo]"});
    QCOMPARE(app.window()->find_count()->text(), QString("No note matches"));
    // A change during the find: the row moves to the group the find shows.
    field->setText("plan");
    app.groups().move_to_group(SqlValue(std::string("/gone/work/plan")), SqlValue(std::string("Zoo")));
    field->setText("zoo");
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Zoo]", "/gone/work/plan"}));
    QCOMPARE(app.window()->find_count()->text(), QString("1 note matches"));

    // Cleared, the tree is what a full read shows, every section open.
    QTest::keyClick(field, Qt::Key_Escape);
    const QStringList cleared = tree_lines(app.tree());
    app.shown_tree().populate_tree();
    QCOMPARE(cleared, tree_lines(app.tree()));
    QVERIFY(!app.window()->find_count()->isVisible());
}

void FindTest::sections_left_out_come_back_open() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    FindField* field = app.window()->find_field();
    field->setText("gone/w");
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Work]", "/gone/work/plan"}));
    // Wider again: the sections left out come back, open as every section is.
    field->setText("gone/");
    const QStringList lines = tree_lines(app.tree());
    QCOMPARE(lines.filter("[").join(','), QString("[Ungrouped],[Work],[Résumés]"));
}

void FindTest::dragged_sections_and_rows_are_found_where_they_went() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    // Résumés before Work, and the last ungrouped row first: the view's
    // order only, which the find follows.
    app.move(section_at(app.tree(), 2), QModelIndex(), 1);
    const QModelIndex ungrouped = section_at(app.tree(), 0);
    app.move(row_at(ungrouped, row_count(ungrouped) - 1), ungrouped, 0);
    FindField* field = app.window()->find_field();
    field->setText("budget");
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Work]", "/gone/work/plan"}));
    field->setText("gone/r");
    QCOMPARE(shown_rows(app.tree()),
             (QStringList{"[Ungrouped]", "/gone/raw\\xFFdata", "/gone/Report.txt"}));
}

void FindTest::tooltip_shows_the_whole_note() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    const QModelIndex row = find_row(app.tree(), "Ungrouped", "/gone/long");
    const QString tip = row.siblingAtColumn(kNotesColumn).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, QString(400, 'x') + " needle");
    // The preview takes 300 characters of the note plus one more, 301 in all, against the 407 of
    // the tooltip.
    QCOMPARE(text(row, kNotesColumn).size(), 301);  // the row itself shows the preview
}

void FindTest::a_find_typed_while_the_rows_are_folded_is_answered_after() {
    // Enough rows to be folded on threads after a full read shows them;
    // every thousandth note beyond ASCII.
    AppHarness harness;
    harness.db().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000)"
        " INSERT INTO notes (note_text, file_path) SELECT CASE WHEN i % 1000 = 0"
        " THEN 'Zürich' ELSE 'plain' END, '/gone/item-' || i FROM n;");
    PathWickApp& app = harness.start();
    app.show_window();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    FindField* field = app.window()->find_field();
    QLabel* count_line = app.window()->find_count();

    // Typed before the folding of a full read ends: every key kept, every
    // row shown and no count until the answer comes.
    app.shown_tree().populate_tree();
    type_into(field, "zurich");
    QCOMPARE(field->text(), QString("zurich"));
    QCOMPARE(row_count(find_section(app.tree(), "Ungrouped")), 25000);
    QVERIFY(!count_line->isVisible());
    QTRY_COMPARE(shown_rows(app.tree()).mid(0, 3),
                 (QStringList{"[Ungrouped]", "/gone/item-1000", "/gone/item-2000"}));
    QCOMPARE(count_line->text(), QString("25 notes match"));

    // Another program's note, and a full read while the find is answered:
    // the old answer goes with the old rows, and the new one comes.
    harness.db().exec("UPDATE notes SET note_text = 'ZÜRICH' WHERE file_path = '/gone/item-1'");
    app.shown_tree().populate_tree();
    QVERIFY(!count_line->isVisible());
    QTRY_COMPARE(shown_rows(app.tree()).mid(0, 3),
                 (QStringList{"[Ungrouped]", "/gone/item-1", "/gone/item-1000"}));
    QCOMPARE(count_line->text(), QString("26 notes match"));
    QVERIFY(count_line->isVisible());
    QCOMPARE(field->text(), QString("zurich"));
}

// The tests use widgets, so this main creates a QApplication. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(FindTest)
#include "test_find.moc"
