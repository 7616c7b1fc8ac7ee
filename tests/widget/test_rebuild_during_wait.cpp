// The tree may be rebuilt while an action waits on a dialog: the tray's
// "Show PathWick Window", or the hotkey hiding and showing the window, empty
// and refill it, and every row the action saw before the wait is gone. Each
// action must then act on what it read before the wait.
#include <QMouseEvent>
#include <QTest>
#include <QTreeView>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Several groups and paths, so that rows made by the rebuild take the place
// of the ones the action selected.
const char kFixture[] =
    "INSERT INTO groups (name) VALUES ('A'), ('B'), ('C');"
    "INSERT INTO notes (note_text, file_path) VALUES ('u', '/gone/u'), ('a', '/gone/a'),"
    " ('b1', '/gone/b1'), ('b2', '/gone/b2'), ('c', '/gone/c');"
    "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/a', 1), ('/gone/b1', 2),"
    " ('/gone/b2', 2), ('/gone/c', 3);"
    "INSERT INTO Current_notes (note_text) VALUES ('one'), ('two');";

const char kEverything[] =
    "SELECT 'g', id, name FROM groups UNION ALL "
    "SELECT 'n', file_path, note_text FROM notes UNION ALL "
    "SELECT 'm', file_path, group_id FROM file_groups UNION ALL "
    "SELECT 'c', id, note_text FROM Current_notes ORDER BY 1, 2";

// What the tray's "Show PathWick Window" after a hotkey hide does to the tree.
void rebuild_tree(PathWickApp& app) {
    app.visibility().cleanup(true);
    app.shown_tree().populate_tree();
}

struct WaitCase {
    QString section{};  // the selected row: a section, or a row below it
    QString row{};      // empty: the section itself
    QString button{};
    QStringList answers{};
    QStringList changed{};  // the rows of kEverything that differ afterwards, "-row" or "+row"
};

}  // namespace

Q_DECLARE_METATYPE(WaitCase)

class RebuildDuringWaitTest : public QObject {
    Q_OBJECT

  private slots:
    void action_uses_what_it_read_before_the_wait_data();
    void action_uses_what_it_read_before_the_wait();
    void failed_drag_write_back_with_rebuild();
};

void RebuildDuringWaitTest::action_uses_what_it_read_before_the_wait_data() {
    QTest::addColumn<WaitCase>("c");
    QTest::newRow("Delete Group") << WaitCase{
        .section = "B",
        .button = "Delete Group",
        .answers = {"yes"},
        .changed = {"-g|2|B", "-m|/gone/b1|2", "-m|/gone/b2|2"},
    };
    QTest::newRow("Delete Filepath") << WaitCase{
        .section = "B",
        .row = "/gone/b2",
        .button = "Delete Filepath",
        .answers = {"yes"},
        .changed = {"-m|/gone/b2|2", "-n|/gone/b2|b2"},
    };
    QTest::newRow("Delete Filepath on a Current note") << WaitCase{
        .section = "Current Notes",
        .row = "Current Note 2",
        .button = "Delete Filepath",
        .answers = {"yes"},
        .changed = {"-c|2|two"},
    };
    QTest::newRow("Create/Edit Filepath Note") << WaitCase{
        .section = "B",
        .row = "/gone/b1",
        .button = "Create/Edit Filepath Note",
        .answers = {"edited"},
        .changed = {"+n|/gone/b1|edited", "-n|/gone/b1|b1"},
    };
    QTest::newRow("Create/Edit Current Notes") << WaitCase{
        .section = "Current Notes",
        .row = "Current Note 1",
        .button = "Create/Edit Current Notes",
        .answers = {"edited"},
        .changed = {"+c|1|edited", "-c|1|one"},
    };
    QTest::newRow("Create New Group") << WaitCase{
        .section = "B",
        .button = "Create New Group",
        .answers = {"D"},
        .changed = {"+g|4|D"},
    };
}

QStringList difference(const QStringList& before, const QStringList& after) {
    QStringList changed;
    for (const QString& row : after)
        if (!before.contains(row)) changed << "+" + row;
    for (const QString& row : before)
        if (!after.contains(row)) changed << "-" + row;
    changed.sort();
    return changed;
}

void RebuildDuringWaitTest::action_uses_what_it_read_before_the_wait() {
    QFETCH(WaitCase, c);
    AppHarness harness;
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    const QStringList before = to_qt(harness.db().rows(kEverything));
    const QModelIndex selected = c.row.isEmpty() ? find_section(app.tree(), c.section)
                                                 : find_row(app.tree(), c.section, c.row);
    QVERIFY(selected.isValid());
    select_only(selected);
    script(harness.dialogs(), c.answers);
    harness.dialogs().while_next_dialog_open([&app] { rebuild_tree(app); });

    QVERIFY(click_button(app, c.button));

    QVERIFY(harness.dialogs().all_answers_used());
    QStringList expected = c.changed;
    expected.sort();
    QCOMPARE(difference(before, to_qt(harness.db().rows(kEverything))), expected);
}

void RebuildDuringWaitTest::failed_drag_write_back_with_rebuild() {
    AppHarness harness;
    harness.db().exec(kFixture);
    harness.db().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON file_groups BEGIN "
        "SELECT RAISE(ABORT, 'database or disk is full'); END;");
    PathWickApp& app = harness.start();
    app.window()->show();
    const QModelIndex group = find_section(app.tree(), "B");
    const auto centre_of = [&](const QModelIndex& row) {
        return QPointF(centre_of_row(app.tree(), row));
    };
    const auto mouse = [&](QEvent::Type type, const QModelIndex& row, Qt::MouseButtons buttons) {
        const QPointF at = centre_of(row);
        return QMouseEvent(type, at, app.tree()->viewport()->mapToGlobal(at), Qt::LeftButton,
                           buttons, Qt::NoModifier);
    };
    const QModelIndex dragged = row_at(group, 1);
    const QModelIndex target = row_at(group, 0);
    auto press = mouse(QEvent::MouseButtonPress, dragged, Qt::LeftButton);
    auto motion = mouse(QEvent::MouseMove, target, Qt::LeftButton);
    auto release = mouse(QEvent::MouseButtonRelease, target, Qt::NoButton);
    harness.dialogs().while_next_dialog_open([&app] { rebuild_tree(app); });

    app.tree()->on_press(&press);
    app.tree()->on_motion(&motion);
    app.tree()->on_release(&release);

    QCOMPARE(shown_lines(harness.dialogs()),
             QStringList{"warning | Error | Could not store the group of '/gone/b2':\n"
                         "database or disk is full"});
    // The rebuilt tree shows the stored order; nothing is selected in it.
    QCOMPARE(text(row_at(find_section(app.tree(), "B"), 0), kFilepathColumn), QString("/gone/b1"));
    QVERIFY(app.tree()->selectionModel()->selectedRows().isEmpty());
}

QTEST_MAIN(RebuildDuringWaitTest)
#include "test_rebuild_during_wait.moc"
