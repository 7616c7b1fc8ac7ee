// A large tree opens its sections a step at a time after a fill: what the
// view shows at every step is the read's rows with the sections not yet
// reached closed, the end is the tree a fill in one go shows, and the keys,
// the mouse, the find and a change during the steps act as on the whole tree.
#include <QApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTest>

#include "app/actions/shown_tree.h"
#include "app/desktop/window_visibility.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// More sections than the window shows rows.
constexpr int kGroups = 60;
constexpr int kRowsPerGroup = 10;
// A step opens one section of the fixture's.
constexpr int kRowsPerStep = 8;

std::string fixture() {
    std::string sql = "INSERT INTO Current_notes (note_text) VALUES ('one'), ('two');";
    for (int u = 0; u < 5; ++u) {
        sql += "INSERT INTO notes (note_text, file_path) VALUES ('u', '/gone/u" +
               std::to_string(u) + "');";
    }
    for (int g = 0; g < kGroups; ++g) {
        const std::string group = (g < 10 ? "G0" : "G") + std::to_string(g);
        sql += "INSERT INTO groups (name) VALUES ('" + group + "');";
        for (int r = 0; r < kRowsPerGroup; ++r) {
            const std::string path = "/gone/" + group + "/f" + std::to_string(r);
            sql += "INSERT INTO notes (note_text, file_path) VALUES ('n" + std::to_string(r) +
                   "', '" + path + "');";
            sql += "INSERT INTO file_groups (file_path, group_id) VALUES ('" + path + "', " +
                   std::to_string(g + 1) + ");";
        }
    }
    return sql;
}

QString line_of(const QModelIndex& row) {
    return row.parent().isValid() ? "  " + text(row, kFilepathColumn)
                                  : "[" + text(row, kTreeColumn) + "]";
}

// The rows the view has laid out, top to bottom, as it walks them.
QStringList shown_rows(QTreeView* tree) {
    QStringList lines;
    for (QModelIndex row = tree->model()->index(0, 0); row.isValid(); row = tree->indexBelow(row))
        lines << line_of(row);
    return lines;
}

// The rows of the view's model in order, below the sections the view has
// open (all of them: every section open).
QStringList model_rows(QTreeView* tree, bool all_open) {
    const QAbstractItemModel* model = tree->model();
    QStringList lines;
    for (int s = 0; s < model->rowCount(); ++s) {
        const QModelIndex section = model->index(s, 0);
        lines << line_of(section);
        if (!all_open && !tree->isExpanded(section)) continue;
        for (int r = 0; r < model->rowCount(section); ++r)
            lines << line_of(model->index(r, 0, section));
    }
    return lines;
}

// The open sections lead and the closed ones follow: the steps go in order.
bool open_sections_lead(QTreeView* tree) {
    const QAbstractItemModel* model = tree->model();
    bool closed_seen = false;
    for (int s = 0; s < model->rowCount(); ++s) {
        const bool open = tree->isExpanded(model->index(s, 0));
        if (open && closed_seen) return false;
        closed_seen = closed_seen || !open;
    }
    return true;
}

// The program with the fixture, its window shown, the tree filled again with
// small steps: on return the steps have begun and not ended.
struct SteppedTree {
    AppHarness harness;
    PathWickApp* app = nullptr;
    DragDropTreeview* tree = nullptr;
    QStringList full_lines;  // the start-up fill's, laid out in one go

    bool start() {
        harness.db().exec(fixture());
        app = &harness.start();
        app->show_window();
        tree = app->tree();
        QCoreApplication::processEvents();
        if (tree->opening_sections()) return false;
        full_lines = tree_lines(tree);
        tree->set_rows_per_step(kRowsPerStep);
        app->shown_tree().populate_tree();
        return tree->opening_sections();
    }
    // Turns the event loop until the last section is open; false if that
    // never came.
    bool finish() {
        for (int turn = 0; turn < 1000 && tree->opening_sections(); ++turn)
            QCoreApplication::processEvents();
        return !tree->opening_sections();
    }
};

}  // namespace

class OpeningStepsTest : public QObject {
    Q_OBJECT

  private slots:
    void every_step_shows_the_rows_read_and_the_end_a_whole_fill();
    void a_key_during_the_steps_acts_on_every_row_data();
    void a_key_during_the_steps_acts_on_every_row();
    void a_click_during_the_steps_selects_the_row_under_it();
    void rows_in_view_stay_while_sections_above_them_open();
    void a_find_during_the_steps_shows_its_rows_then_every_row();
    void a_hide_during_the_steps_empties_the_tree_and_a_show_fills_it_whole();
    void a_group_added_or_deleted_during_the_steps_leaves_the_rest_open_data();
    void a_group_added_or_deleted_during_the_steps_leaves_the_rest_open();
};

void OpeningStepsTest::every_step_shows_the_rows_read_and_the_end_a_whole_fill() {
    SteppedTree stepped;
    QVERIFY(stepped.start());
    DragDropTreeview* tree = stepped.tree;
    int steps = 0;
    int open_rows = 0;
    while (tree->opening_sections()) {
        // Whatever a paint shows now: the sections opened so far with all
        // their rows, in the read's order, the rest closed after them.
        QCOMPARE(shown_rows(tree), model_rows(tree, false));
        QVERIFY(open_sections_lead(tree));
        QVERIFY(shown_rows(tree).size() > open_rows);
        open_rows = static_cast<int>(shown_rows(tree).size());
        QCoreApplication::processEvents();
        QVERIFY(++steps < 1000);
    }
    QVERIFY2(steps > kGroups / 2, qPrintable(QString::number(steps)));
    QCOMPARE(shown_rows(tree), model_rows(tree, true));
    QCOMPARE(tree_lines(tree), stepped.full_lines);
}

void OpeningStepsTest::a_key_during_the_steps_acts_on_every_row_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("current");

    QTest::newRow("End goes to the last row")
        << int(Qt::Key_End) << int(Qt::NoModifier) << QStringList{"  Current Note 2"}
        << "  Current Note 2";
    // Every row, the section rows too (the selection takes whole rows).
    const int all_rows = 5 + kGroups * (kRowsPerGroup + 1) + 2 + 2;
    QTest::newRow("select all takes every row")
        << int(Qt::Key_A) << int(Qt::ControlModifier)
        << QStringList{QString::number(all_rows) + " rows"} << "";
}

void OpeningStepsTest::a_key_during_the_steps_acts_on_every_row() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, selected);
    QFETCH(QString, current);
    SteppedTree stepped;
    QVERIFY(stepped.start());
    DragDropTreeview* tree = stepped.tree;
    tree->setFocus();

    QTest::keyClick(tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    if (rows.size() == 1) {
        QCOMPARE(QStringList{line_of(rows.first())}, selected);
    } else {
        QCOMPARE(QStringList{QString::number(rows.size()) + " rows"}, selected);
    }
    if (!current.isEmpty()) QCOMPARE(line_of(tree->currentIndex()), current);
    // Every section is open at once.
    QVERIFY(!tree->opening_sections());
    QCOMPARE(shown_rows(tree), model_rows(tree, true));
}

void OpeningStepsTest::a_click_during_the_steps_selects_the_row_under_it() {
    SteppedTree stepped;
    QVERIFY(stepped.start());
    DragDropTreeview* tree = stepped.tree;
    const QModelIndex row = find_row(tree, "G00", "/gone/G00/f3");
    QVERIFY(row.isValid());
    QVERIFY(tree->visualRect(row).isValid());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre_of_row(tree, row));

    QCOMPARE(selected_first_values(tree), QStringList{"/gone/G00/f3"});
    QVERIFY(tree->opening_sections());
    QVERIFY(stepped.finish());
    // The steps left the selection as the click made it.
    QCOMPARE(selected_first_values(tree), QStringList{"/gone/G00/f3"});
    QCOMPARE(line_of(tree->currentIndex()), "  /gone/G00/f3");
    QCOMPARE(shown_rows(tree), model_rows(tree, true));
}

void OpeningStepsTest::rows_in_view_stay_while_sections_above_them_open() {
    SteppedTree stepped;
    QVERIFY(stepped.start());
    DragDropTreeview* tree = stepped.tree;
    // The user scrolls down to the sections not yet open.
    QCoreApplication::processEvents();
    QScrollBar* bar = tree->verticalScrollBar();
    bar->setValue(bar->maximum());
    const QModelIndex top = tree->indexAt(QPoint(1, 0));
    QVERIFY(top.isValid());
    QVERIFY(!top.parent().isValid());
    QVERIFY(!tree->isExpanded(top));
    // Closed sections above it, which open before it.
    QVERIFY(!tree->isExpanded(tree->indexAbove(top)));
    const QString top_line = line_of(top);
    const int top_y = tree->visualRect(top).top();

    while (tree->opening_sections()) {
        QCoreApplication::processEvents();
        const QModelIndex now = tree->indexAt(QPoint(1, 0));
        QCOMPARE(line_of(now.siblingAtColumn(0)), top_line);
        QCOMPARE(tree->visualRect(now).top(), top_y);
    }
    QCOMPARE(shown_rows(tree), model_rows(tree, true));
}

void OpeningStepsTest::a_find_during_the_steps_shows_its_rows_then_every_row() {
    SteppedTree stepped;
    QVERIFY(stepped.start());
    DragDropTreeview* tree = stepped.tree;

    // One row of each group: the find's rows, themselves opened in steps.
    tree->set_find_text("/f1");
    QVERIFY(tree->opening_sections());
    QVERIFY(stepped.finish());
    QStringList found;
    for (int g = 0; g < kGroups; ++g) {
        const QString group = QString("G%1").arg(g, 2, 10, QChar('0'));
        found << "[" + group + "]"
              << "  /gone/" + group + "/f1";
    }
    QCOMPARE(shown_rows(tree), found);

    tree->set_find_text("");
    QVERIFY(tree->opening_sections());
    QVERIFY(stepped.finish());
    QCOMPARE(shown_rows(tree), model_rows(tree, true));
    QCOMPARE(tree_lines(tree), stepped.full_lines);
}

void OpeningStepsTest::a_hide_during_the_steps_empties_the_tree_and_a_show_fills_it_whole() {
    SteppedTree stepped;
    QVERIFY(stepped.start());
    DragDropTreeview* tree = stepped.tree;
    QCoreApplication::processEvents();
    QVERIFY(tree->opening_sections());

    stepped.app->visibility().toggle_window();

    QVERIFY(!tree->opening_sections());
    QCOMPARE(tree->model()->rowCount(), 0);
    stepped.app->visibility().toggle_window();
    // The show's read comes from the database thread, and its sections open
    // in steps again.
    const QDeadlineTimer deadline(10000);
    while (tree->model()->rowCount() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents();
    QVERIFY(tree->opening_sections());
    QVERIFY(stepped.finish());
    QCOMPARE(shown_rows(tree), model_rows(tree, true));
    QCOMPARE(tree_lines(tree), stepped.full_lines);
}

void OpeningStepsTest::a_group_added_or_deleted_during_the_steps_leaves_the_rest_open_data() {
    QTest::addColumn<bool>("add");
    // Before the sections still to open: those the steps count move by one.
    QTest::newRow("a group added") << true;
    QTest::newRow("an open group deleted") << false;
}

void OpeningStepsTest::a_group_added_or_deleted_during_the_steps_leaves_the_rest_open() {
    QFETCH(bool, add);
    SteppedTree stepped;
    QVERIFY(stepped.start());
    DragDropTreeview* tree = stepped.tree;
    QCoreApplication::processEvents();
    QVERIFY(tree->isExpanded(find_section(tree, "G00")));
    QStringList expected = stepped.full_lines;
    if (add) {
        stepped.harness.dialogs().answer_text(QString("Added"));
        stepped.app->groups().create_new_group();
        expected.insert(expected.indexOf("[Current Notes]"), "[Added]");
    } else {
        select_only(find_section(tree, "G00"));
        stepped.harness.dialogs().answer_question(true);
        stepped.app->groups().delete_group();
        const auto from = expected.indexOf("[G00]");
        expected.remove(from, kRowsPerGroup + 1);
        // Its paths are in no group now: after the ungrouped ones, as stored.
        for (int r = kRowsPerGroup - 1; r >= 0; --r)
            expected.insert(from, QString("  /gone/G00/f%1 | n%1 | directory").arg(r));
    }

    QVERIFY(stepped.finish());
    QCOMPARE(shown_rows(tree), model_rows(tree, true));
    QCOMPARE(tree_lines(tree), expected);
}

QTEST_MAIN(OpeningStepsTest)
#include "test_opening_steps.moc"
