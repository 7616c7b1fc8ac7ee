// The tree as the database fills it, and drag reordering of its rows.
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <iostream>

#include "action_checks.h"
#include "support/app_harness.h"
#include "support/stream_capture.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;
using namespace Qt::StringLiterals;

namespace {

// The button argument names what changed and buttons what is held, so a move carries NoButton as
// its cause while the left button may still be in the held set. Positions are relative to the
// viewport, because that is the widget the event goes to.
void send_mouse(DragDropTreeview* tree, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, tree->viewport()->mapToGlobal(pos), button, buttons,
                      Qt::NoModifier);
    // sendEvent runs the handlers before it returns and does not take ownership, so the event can
    // live on the stack and the tree's state can be checked right after the call.
    QApplication::sendEvent(tree->viewport(), &event);
}

QPoint centre_of(DragDropTreeview* tree, const QModelIndex& row) {
    return centre_of_row(tree, row);
}

}  // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot of the same name, which then runs once per row. Each run builds its own
// AppHarness, so no test sees rows written by another.
class TreeTest : public QObject {
    Q_OBJECT

  private slots:
    void fills_from_database_data();
    void fills_from_database();
    void same_rows_in_the_same_order_as_without_indexes();
    void drag_moves_rows_data();
    void drag_moves_rows();
    void press_on_empty_space_keeps_the_selection();
    void drag_in_group_writes_membership_back();
    void long_note_is_whole_in_the_editor_and_the_database();
    void dragged_section_writes_and_reports_nothing();
};

void TreeTest::fills_from_database_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("expected");

    // The two fixed sections show even when there is nothing to put under them.
    QTest::newRow("empty database") << "" << QStringList{"[Ungrouped]", "[Current Notes]"};
    // The inserts go in with Work first, but Home has id 1 and Work id 2, so Home is expected
    // first. Each file follows its own group, whatever order the notes were written in.
    QTest::newRow("groups in engine order, files under them")
        << "INSERT INTO groups (id, name) VALUES (2, 'Work'), (1, 'Home');"
           "INSERT INTO notes (note_text, file_path) VALUES ('w', '/gone/w'), ('h', '/gone/h');"
           "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/w', 2), ('/gone/h', 1);"
        << QStringList{"[Ungrouped]",
                       "[Home]",
                       "  /gone/h | h | directory",
                       "[Work]",
                       "  /gone/w | w | directory",
                       "[Current Notes]"};
    // The same path and group pair is stored twice. A plain join would yield the row twice, so the
    // expected single line depends on duplicates being dropped.
    QTest::newRow("two memberships in one group show once")
        << "INSERT INTO groups (name) VALUES ('G');"
           "INSERT INTO notes (note_text, file_path) VALUES ('n', '/x');"
           "INSERT INTO file_groups (file_path, group_id) VALUES ('/x', 1), ('/x', 1);"
        << QStringList{"[Ungrouped]", "[G]", "  /x | n | directory", "[Current Notes]"};
    // A group without any file that has a note still gets its heading, so G stands empty here.
    // Only a note can produce a file row; a membership alone cannot.
    QTest::newRow("ungrouped rows; membership without a note adds nothing")
        << "INSERT INTO groups (name) VALUES ('G');"
           "INSERT INTO notes (note_text, file_path) VALUES ('a', '/a'), ('b', '/b');"
           "INSERT INTO file_groups (file_path, group_id) VALUES ('/no-note', 1);"
        << QStringList{"[Ungrouped]", "  /a | a | directory", "  /b | b | directory", "[G]",
                       "[Current Notes]"};
    const QString ellipsis(QChar(0x2026));
    // Both a bare line feed and a carriage return with line feed end the first line, and neither
    // may leave a trace in the cell. The ellipsis marks that text was left out.
    QTest::newRow("a note of several lines shows its first")
        << "INSERT INTO notes (note_text, file_path) VALUES ('first' || char(10) || 'second', "
           "'/a');"
           "INSERT INTO Current_notes (note_text) VALUES ('one' || char(13, 10) || 'two');"
        << QStringList{"[Ungrouped]", "  /a | first" + ellipsis + " | directory", "[Current Notes]",
                       "  Current Note 1 | one" + ellipsis + " | -"};
    // QString counts UTF-16 units. Exactly 300 units stay whole without an ellipsis. 299 plus two
    // euro signs makes 301, so one sign is kept and the ellipsis follows. The emoji takes two
    // units, 299 and 300, and a cut at 300 would split the pair, so the text stops at 299.
    QTest::newRow("a long line is cut at 300 characters, never inside a character")
        << "INSERT INTO notes (note_text, file_path) VALUES (printf('%.300c', 'x'), '/exact'),"
           " (printf('%.299c', 'x') || '€€', '/euro'), (printf('%.299c', 'x') || '😀', '/emoji');"
        << QStringList{"[Ungrouped]", "  /exact | " + QString(300, 'x') + " | directory",
                       "  /euro | " + QString(299, 'x') + u"€"_s + ellipsis + " | directory",
                       "  /emoji | " + QString(299, 'x') + ellipsis + " | directory",
                       "[Current Notes]"};
    // Having any membership takes a path out of Ungrouped, and group 99 has no section to show it
    // in, so the path appears nowhere.
    QTest::newRow("membership of a missing group hides the path")
        << "INSERT INTO notes (note_text, file_path) VALUES ('a', '/a');"
           "INSERT INTO file_groups (file_path, group_id) VALUES ('/a', 99);"
        << QStringList{"[Ungrouped]", "[Current Notes]"};
    // Sections with equal headings must stay separate: the fixed Ungrouped comes first, the fixed
    // Current Notes last, and the user's groups of the same names stand between them.
    QTest::newRow("group named like the fixed sections")
        << "INSERT INTO groups (name) VALUES ('Ungrouped'), ('Current Notes');"
        << QStringList{"[Ungrouped]", "[Ungrouped]", "[Current Notes]", "[Current Notes]"};
    // The number in the label is the row's id, not its position, so after a gap in the ids the
    // second row is still called 3.
    QTest::newRow("current notes keep their numbers")
        << "INSERT INTO Current_notes (id, note_text) VALUES (1, 'one'), (3, 'three');"
        << QStringList{"[Ungrouped]", "[Current Notes]", "  Current Note 1 | one | -",
                       "  Current Note 3 | three | -"};
}

void TreeTest::fills_from_database() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, expected);
    AppHarness harness;
    // The fixture has to be in the database before start(), because the tree under test is the one
    // filled at start-up.
    harness.db().exec(fixture.toStdString());
    PathWickApp& app = harness.start();
    QCOMPARE(tree_lines(app.tree()), expected);
}

namespace {

// Paths stored out of path order, several memberships of one path, paths with
// several notes (NULL, empty and repeated texts among them), memberships
// without notes, of missing groups and of no group, groups out of id order.
std::string mixed_fixture() {
    // Groups 1 and 5 share the name A and must give two sections, which a lookup by name would
    // merge.
    std::string sql =
        "INSERT INTO groups (id, name) VALUES (3, 'C'), (1, 'A'), (2, 'B'), (5, 'A');"
        "INSERT INTO Current_notes (note_text) VALUES ('one'), (NULL);";
    for (int i = 0; i < 120; ++i) {
        // 37 and 120 have no common factor, so the 120 steps give 120 different paths in scattered
        // order: 0, 37, 74, 111, 28 and so on.
        const std::string path = "'/gone/" + std::to_string((i * 37) % 120) + "'";
        const std::string note = i % 11 == 0 ? "NULL" : "'note " + std::to_string(i % 7) + "'";
        sql += "INSERT INTO notes (note_text, file_path) VALUES (" + note + ", " + path + ");";
        // A second note with empty text must stay a row of its own beside the first. For i = 0 the
        // first note is NULL, so NULL and empty text have to count as different values.
        if (i % 9 == 0)
            sql += "INSERT INTO notes (note_text, file_path) VALUES ('', " + path + ");";
        // This repeats the first note exactly, so the two must show as one row.
        if (i % 13 == 0) {
            sql += "INSERT INTO notes (note_text, file_path) VALUES (" + note + ", " + path + ");";
        }
        if (i % 6 == 0) continue;     // ungrouped
        // The result runs from 1 to 5. For example, i = 3 gives 4, and that path shows in no
        // section at all.
        const int group = i % 5 + 1;  // 4 names no group
        sql += "INSERT INTO file_groups (file_path, group_id) VALUES (" + path + ", " +
               std::to_string(group) + ");";
        // The same membership is stored again: i = 16 puts its path into group 2 twice, and it
        // must still show once.
        if (i % 8 == 0) {
            sql += "INSERT INTO file_groups (file_path, group_id) VALUES (" + path + ", " +
                   std::to_string(group) + ");";
        }
    }
    return sql + "INSERT INTO file_groups (file_path, group_id) VALUES ('/no-note', 1);";
}

// Result rows arrive as text, with the word NULL standing for an SQL NULL, which the tree shows as
// an empty cell. A note whose text is really that word would be misread, so fixtures must not use
// one.
QString text_of(const std::string& value) {
    return value == "NULL" ? QString() : QString::fromStdString(value);
}

// The tree as the refresh's statements gave it on a database without
// indexes, each group's rows asked for on their own (tree_lines' format).
QStringList lines_from_plain_statements(FixtureDb& db) {
    const auto file_lines = [&](const std::string& sql) {
        QStringList lines;
        for (const std::string& row : db.rows(sql)) {
            // The columns come joined by a bar, so this split holds only while no path or note in
            // the fixture contains one.
            const QStringList values = QString::fromStdString(row).split('|');
            lines << "  " + values[0] + " | " + text_of(values[1].toStdString()) + " | directory";
        }
        return lines;
    };
    QStringList lines{"[Ungrouped]"};
    lines << file_lines(
        "SELECT DISTINCT file_path, note_text FROM notes WHERE file_path NOT IN (SELECT "
        "file_path FROM file_groups)");
    // There is deliberately no ORDER BY here or in the other statements: the order the engine
    // gives by itself is what the tree is compared with. Asking for each group by id keeps the two
    // groups named A apart.
    for (const std::string& group : db.rows("SELECT id, name FROM groups")) {
        const QStringList id_and_name = QString::fromStdString(group).split('|');
        lines << "[" + id_and_name[1] + "]";
        lines << file_lines(
            "SELECT DISTINCT n.file_path, n.note_text FROM notes n JOIN file_groups fg ON "
            "n.file_path = fg.file_path WHERE fg.group_id = " +
            id_and_name[0].toStdString());
    }
    lines << "[Current Notes]";
    for (const std::string& row : db.rows("SELECT id, note_text FROM Current_notes")) {
        const QStringList values = QString::fromStdString(row).split('|');
        lines << "  Current Note " + values[0] + " | " + text_of(values[1].toStdString()) + " | -";
    }
    return lines;
}

}  // namespace

void TreeTest::same_rows_in_the_same_order_as_without_indexes() {
    AppHarness harness;
    // The expected lines must come from a database without indexes, since an index can change the
    // order in which unsorted rows are returned.
    harness.db().drop_indexes();
    harness.db().exec(mixed_fixture());
    // This has to run before start(), which adds the indexes and so would change the conditions
    // the expected order is taken under.
    const QStringList expected = lines_from_plain_statements(harness.db());
    // Guards against comparing two nearly empty lists. Twenty of the 120 paths belong only to
    // group 4 and show nowhere; the other hundred and the six headings already exceed the limit.
    QVERIFY(expected.size() > 100);
    PathWickApp& app = harness.start();  // adds the indexes
    // Confirms that the database holds indexes by now; without them the comparison below would say
    // nothing about their effect on the order.
    QVERIFY(!harness.db().rows("SELECT name FROM sqlite_master WHERE type = 'index'").empty());
    QCOMPARE(tree_lines(app.tree()), expected);
}

void TreeTest::drag_moves_rows_data() {
    QTest::addColumn<QString>("press");    // first value of the pressed row, "" for empty space
    QTest::addColumn<QString>("release");  // first value of the row released over
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("selected");  // afterwards, in tree order

    // The order in which the notes are inserted, expected wherever a gesture must not move
    // anything.
    const QStringList unchanged{"/A", "/B", "/C", "/D"};
    QTest::newRow("A onto C") << "/A"
                              << "/C" << QStringList{"/B", "/C", "/A", "/D"} << QStringList{"/A"};
    // The dragged row takes the place of the row it is released over. D lands at index 1, where B
    // stood, and B and C each move down one.
    QTest::newRow("D onto B, over C")
        << "/D"
        << "/B" << QStringList{"/A", "/D", "/B", "/C"} << QStringList{"/D"};
    QTest::newRow("onto itself") << "/B"
                                 << "/B" << unchanged << QStringList{"/B"};
    // The pointer crosses B, C and D on its way down to the row in G, yet the order stays as it
    // was, so rows merely passed over must not leave a lasting move. The press still selects A.
    QTest::newRow("across sections") << "/A"
                                     << "/other" << unchanged << QStringList{"/A"};
    // No row was pressed, so releasing over C moves nothing and B, selected beforehand, stays
    // selected.
    QTest::newRow("press on empty space") << ""
                                          << "/C" << unchanged << QStringList{"/B"};
}

void TreeTest::drag_moves_rows() {
    QFETCH(QString, press);
    QFETCH(QString, release);
    QFETCH(QStringList, order);
    QFETCH(QStringList, selected);

    AppHarness harness;
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('', '/A'), ('', '/B'), ('', '/C'),"
        " ('', '/D'), ('', '/other');"
        "INSERT INTO groups (name) VALUES ('G');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/other', 1);");
    PathWickApp& app = harness.start();
    app.window()->show();
    // Row positions are needed for the mouse events, so the gesture waits until the window is
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    DragDropTreeview* tree = app.tree();

    auto row = [&](const QString& value) {
        const QModelIndex found = find_row(tree, "Ungrouped", value);
        return found.isValid() ? found : find_row(tree, "G", value);
    };
    // Selected before the gesture: a press on a row replaces it, one elsewhere keeps it.
    select_only(row("/B"));
    const QPoint below_rows(5, tree->viewport()->height() - 2);
    // If the rows filled the viewport, the point would hit one of them and the empty-space case
    // would press a row after all.
    QVERIFY(!tree->indexAt(below_rows).isValid());
    const QPoint from = press.isEmpty() ? below_rows : centre_of(tree, row(press));
    const QPoint to = centre_of(tree, row(release));

    // The pointer passes over every row between the two, as a hand moves it.
    send_mouse(tree, QEvent::MouseButtonPress, from, Qt::LeftButton);
    const int step = from.y() < to.y() ? 4 : -4;
    // Steps of four pixels stop short of the target, and the move after the loop lands on it
    // exactly. When both points are equal, the loop runs zero times and that one move remains.
    for (int y = from.y(); (step > 0) ? y < to.y() : y > to.y(); y += step) {
        send_mouse(tree, QEvent::MouseMove, QPoint(to.x(), y), Qt::LeftButton);
    }
    send_mouse(tree, QEvent::MouseMove, to, Qt::LeftButton);
    send_mouse(tree, QEvent::MouseButtonRelease, to, Qt::NoButton);

    QStringList actual;
    const QModelIndex ungrouped = find_section(tree, "Ungrouped");
    for (int i = 0; i < row_count(ungrouped); ++i) {
        actual << text(row_at(ungrouped, i), kFilepathColumn);
    }
    QCOMPARE(actual, order);
    QCOMPARE(selected_first_values(tree), selected);
    // A finished gesture must leave no start row and no pointer override behind, including when it
    // moved nothing, or the next press would begin from stale state.
    QVERIFY(!tree->drag_start().isValid());
    QVERIFY(!tree->move_cursor().has_value());
}

void TreeTest::press_on_empty_space_keeps_the_selection() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('', '/gone/a'), ('', '/gone/b')");
    PathWickApp& app = harness.start();
    app.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    DragDropTreeview* tree = app.tree();
    select_only(find_row(tree, "Ungrouped", "/gone/b"));
    const QPoint below_rows(5, tree->viewport()->height() - 2);
    QVERIFY(!tree->indexAt(below_rows).isValid());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, below_rows);
    // The count is checked before the value, so a selection that grew to several rows fails too,
    // even if the first one is right.
    QCOMPARE(tree->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(text(first_selected_row(tree), kFilepathColumn), QString("/gone/b"));

    // A double-click there acts on the row that is still selected.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, below_rows);
    // The check whether the path exists finishes after the double-click returns, so the dialogs
    // may only be read once it is done.
    wait_for_path_lookups(tree);
    QCOMPARE(
        shown_lines(harness.dialogs()),
        QStringList{"warning | File Not Found | The file or directory does not exist:\n/gone/b"});
}

void TreeTest::long_note_is_whole_in_the_editor_and_the_database() {
    // Ten megabytes on one line, and a Current note as long.
    const QString whole = "start " + QString(10'000'000, 'n');
    AppHarness harness;
    // The text is built inside the database to avoid sending ten megabytes as a literal: 6
    // characters of "start " and 10,000,000 of n. The Current note is then copied from it.
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('start ' || printf('%." +
                      std::to_string(10'000'000) +
                      "c', 'n'), '/big'); INSERT INTO Current_notes (note_text) SELECT note_text "
                      "FROM notes;");
    PathWickApp& app = harness.start();
    const QModelIndex row = find_row(app.tree(), "Ungrouped", "/big");
    QVERIFY(row.isValid());
    // The tree holds only the shortened text, 300 characters and the ellipsis. An editor filled
    // from this cell would therefore lose the rest of the note on saving.
    QCOMPARE(text(row, kNotesColumn).size(), 301);

    select_only(row);
    harness.dialogs().answer_text(whole + " end");
    app.file_notes().create_edit_note();
    select_only(row_at(find_section(app.tree(), "Current Notes"), 0));
    harness.dialogs().answer_text(whole + " end");
    app.current_notes().create_edit_Current_note();

    QCOMPARE(harness.dialogs().shown().size(), std::size_t{2});
    // Sizes are compared first because a mismatch then prints two numbers. The full texts use
    // QVERIFY, which does not print the ten megabytes when it fails.
    QCOMPARE(harness.dialogs().shown()[0].text.size(), whole.size());
    QVERIFY(harness.dialogs().shown()[0].text == whole);
    QVERIFY(harness.dialogs().shown()[1].text == whole);
    // 6 + 10,000,000 + 4 characters of " end" make 10,000,010. Length and tail together show that
    // neither save cut the text.
    QCOMPARE(harness.db().rows("SELECT length(note_text), substr(note_text, -10) FROM notes "
                               "UNION ALL SELECT length(note_text), substr(note_text, -10) "
                               "FROM Current_notes"),
             (std::vector<std::string>{"10000010|nnnnnn end", "10000010|nnnnnn end"}));
}

void TreeTest::drag_in_group_writes_membership_back() {
    AppHarness harness;
    // Two groups named "G": the write-back assigns the first one the engine finds.
    harness.db().exec(
        "INSERT INTO groups (id, name) VALUES (1, 'G'), (2, 'G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('', '/a'), ('', '/b'), ('', '/u1'),"
        " ('', '/u2');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/a', 2), ('/b', 2);");
    PathWickApp& app = harness.start();
    // Index 0 is Ungrouped and index 1 the first G. The position is needed here because a search
    // by name could not tell the two groups apart.
    const QModelIndex second_g = section_at(app.tree(), 2);
    QCOMPARE(text(second_g, kTreeColumn), QString("G"));

    // Inside "Ungrouped" the view changes and no statement is sent.
    harness.db().exec(
        "CREATE TRIGGER count_updates AFTER UPDATE ON file_groups BEGIN "
        "INSERT INTO Current_notes (note_text) VALUES ('updated'); END;");
    const QModelIndex ungrouped = section_at(app.tree(), 0);
    app.move(row_at(ungrouped, 1), ungrouped, 0);
    QCOMPARE(text(row_at(ungrouped, 0), kFilepathColumn), QString("/u2"));
    // The trigger adds a Current note for each membership row updated, so a count of zero means
    // the move changed no membership.
    QCOMPARE(harness.db().rows("SELECT count(*) FROM Current_notes"),
             std::vector<std::string>{"0"});

    app.move(row_at(second_g, 1), second_g, 0);
    QCOMPARE(text(row_at(second_g, 0), kFilepathColumn), QString("/b"));
    // Only the dragged row is written. /b had group 2, but its group is looked up by the name G,
    // which finds id 1, while /a keeps 2.
    QCOMPARE(harness.db().rows("SELECT file_path, group_id FROM file_groups ORDER BY file_path"),
             (std::vector<std::string>{"/a|2", "/b|1"}));

    // The next refresh shows the database's order again.
    app.shown_tree().populate_tree();
    // Only the first three lines are compared, because the trigger has by now added Current notes
    // further down. /u1 is first again, as a move inside Ungrouped is never stored.
    QCOMPARE(tree_lines(app.tree()).mid(0, 3),
             (QStringList{"[Ungrouped]", "  /u1 |  | directory", "  /u2 |  | directory"}));
}

void TreeTest::dragged_section_writes_and_reports_nothing() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO groups (name) VALUES ('G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('', '/a');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/a', 1);");
    PathWickApp& app = harness.start();
    StreamCapture out(std::cout);
    // An invalid parent means the top level, so this moves the whole section G from index 1 to 2,
    // past Current Notes. The capture is already in place, so output written during the move is
    // caught.
    app.move(section_at(app.tree(), 1), QModelIndex(), 2);

    QCOMPARE(text(section_at(app.tree(), 2), kTreeColumn), QString("G"));
    // A moved section is a new position for the view, and its open state has to be carried along
    // with it.
    QVERIFY(app.tree()->isExpanded(section_at(app.tree(), 2)));
    // A section is no file row: nothing is written back, so nothing failed.
    QCOMPARE(out.text(), QString());
    QVERIFY(harness.dialogs().shown().empty());
    QCOMPARE(harness.db().rows("SELECT file_path, group_id FROM file_groups"),
             std::vector<std::string>{"/a|1"});
}

// The macro supplies main() with a QApplication, which widgets need. The moc file is included
// below it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TreeTest)
#include "test_tree.moc"
