// Find (Ctrl+F): the field narrows the tree to the rows whose path or whole
// note holds the text, case folded; Enter opens the first match, Escape
// clears and closes the field. What is stored never changes.
#include <QApplication>
#include <QKeyEvent>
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

// A note whose match lies beyond the row's 300-character preview, a path and
// a note with non-ASCII letters, a group, and Current notes.
const std::string kFixture =
    "INSERT INTO groups (name) VALUES ('Work');"
    "INSERT INTO notes (note_text, file_path) VALUES ('plain', '/gone/Report.txt'),"
    " (printf('%.400c', 'x') || ' needle', '/gone/long'), ('Grüße', '/gone/ÜBER'),"
    " ('budget', '/gone/work/plan');"
    "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/work/plan', 1);"
    "INSERT INTO Current_notes (note_text) VALUES ('call the REPORTER'), ('other');";

// The rows the tree shows below each section, by their first value.
QStringList shown_rows(QTreeView* tree) {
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
    void tooltip_shows_the_whole_note();
};

void FindTest::typing_narrows_the_rows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");

    const QStringList sections_only{"[Ungrouped]", "[Work]", "[Current Notes]"};
    QTest::newRow("a path, any case") << "report"
                                      << QStringList{"[Ungrouped]", "/gone/Report.txt", "[Work]",
                                                     "[Current Notes]", "Current Note 1"};
    QTest::newRow("past the preview")
        << "NEEDLE" << QStringList{"[Ungrouped]", "/gone/long", "[Work]", "[Current Notes]"};
    QTest::newRow("ü finds Ü") << "über"
                               << QStringList{"[Ungrouped]", "/gone/ÜBER", "[Work]",
                                              "[Current Notes]"};
    QTest::newRow("a note beyond ASCII")
        << "GRÜ" << QStringList{"[Ungrouped]", "/gone/ÜBER", "[Work]", "[Current Notes]"};
    QTest::newRow("a grouped row")
        << "budget" << QStringList{"[Ungrouped]", "[Work]", "/gone/work/plan", "[Current Notes]"};
    QTest::newRow("nothing matches") << "absent" << sections_only;
}

void FindTest::typing_narrows_the_rows() {
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);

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
    QCOMPARE(to_qt(harness.db().rows("SELECT * FROM notes ORDER BY id")), stored);
    field->clear();
    QCOMPARE(shown_rows(app.tree()), everything);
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
                          "/gone/work/plan", "[Current Notes]"}));
    // A note saved for a shown row that no longer matches leaves the view.
    select_only(find_row(app.tree(), "Ungrouped", "/gone/long"));
    harness.dialogs().answer_text("now without it");
    QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    app.window()->find_field()->setText("needle");
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Ungrouped]", "[Current Notes]"}));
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
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Ungrouped]", "/gone/long", "[Work]",
                                                  "[Current Notes]", "Current Note 3"}));

    // A note saved during the find stays in view, matching or not: the row
    // just saved never vanishes from under the user.
    select_only(find_row(app.tree(), "Ungrouped", "/gone/long"));
    harness.dialogs().answer_text("now without it");
    QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    // A row the find hides joins it when its note comes to match.
    harness.dialogs().answer_text("a needle now");
    app.create_edit_note(QString("/gone/Report.txt"));
    // A path new to the store (as from --note), and Current notes edited and
    // added, none of them holding the text.
    harness.dialogs().answer_text("unrelated");
    app.create_edit_note(QString("/gone/new"));
    select_only(find_row(app.tree(), "Current Notes", "Current Note 3"));
    harness.dialogs().answer_text("edited");
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    app.tree()->clearSelection();
    harness.dialogs().answer_text("added");
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(shown_rows(app.tree()),
             (QStringList{"[Ungrouped]", "/gone/Report.txt", "/gone/long", "/gone/new", "[Work]",
                          "[Current Notes]", "Current Note 3", "Current Note 4"}));
    QCOMPARE(to_qt(harness.db().rows("SELECT note_text FROM notes WHERE file_path = '/gone/new'")),
             QStringList{"unrelated"});

    // A cancelled editor keeps nothing in view.
    harness.dialogs().answer_text(std::nullopt);
    app.create_edit_note(QString("/gone/ÜBER"));
    QCOMPARE(shown_rows(app.tree()).size(), 8);

    // A new text shows only what holds it again, and so does the same text
    // typed afresh.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(shown_rows(app.tree()),
             (QStringList{"[Ungrouped]", "/gone/Report.txt", "[Work]", "[Current Notes]"}));
    QTest::keyClicks(field, "e");
    QCOMPARE(shown_rows(app.tree()),
             (QStringList{"[Ungrouped]", "/gone/Report.txt", "[Work]", "[Current Notes]"}));
}

void FindTest::typing_on_keeps_the_selected_row_while_it_matches() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    QTest::keyClick(app.window(), Qt::Key_F, Qt::ControlModifier);
    FindField* field = app.window()->find_field();
    QTest::keyClicks(field, "gone/");
    select_only(find_row(app.tree(), "Ungrouped", "/gone/ÜBER"));

    type_into(field, "ü");
    QCOMPARE(selected_first_values(app.tree()), QStringList{"/gone/ÜBER"});
    QTest::keyClicks(field, "x");
    QCOMPARE(selected_first_values(app.tree()), QStringList{});
    QCOMPARE(shown_rows(app.tree()), (QStringList{"[Ungrouped]", "[Work]", "[Current Notes]"}));
}

void FindTest::tooltip_shows_the_whole_note() {
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    const QModelIndex row = find_row(app.tree(), "Ungrouped", "/gone/long");
    const QString tip = row.siblingAtColumn(kNotesColumn).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, QString(400, 'x') + " needle");
    QCOMPARE(text(row, kNotesColumn).size(), 301);  // the row itself shows the preview
}

QTEST_MAIN(FindTest)
#include "test_find.moc"
