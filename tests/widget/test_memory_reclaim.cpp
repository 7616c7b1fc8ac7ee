// The memory reclaim: hiding the window with the hotkey empties the tree, and
// the memory its rows took goes back to the system instead of staying with
// the allocator. Its own executable, so that no other test's heap is measured.
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include "db/note_store.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Anonymous memory of this process (kB): its heap and the other memory it
// allocated, whichever other processes run. Not its private pages: a page of
// a shared library counts as private while no other process maps it, so those
// come and go as other programs (the tests run beside this one) start and end.
qint64 anonymous_kilobytes() {
    QFile rollup("/proc/self/smaps_rollup");
    if (!rollup.open(QIODevice::ReadOnly)) return -1;
    static const QRegularExpression field(R"(^Anonymous:\s+(\d+) kB)",
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = field.match(QString::fromLatin1(rollup.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace

class MemoryReclaimTest : public QObject {
    Q_OBJECT

  private slots:
    void hiding_gives_the_rows_memory_back();
};

void MemoryReclaimTest::hiding_gives_the_rows_memory_back() {
#ifdef _WIN32
    QSKIP("the trim is glibc's, and the memory is read from Linux's /proc");
#endif
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer holds freed memory back in its quarantine and replaces glibc's "
          "allocator: what a trim gives back cannot be seen under it");
#endif
    QVERIFY2(anonymous_kilobytes() > 0, "no /proc/self/smaps_rollup");
    AppHarness harness;
    harness.db();
    PathWickApp& app = harness.start();
    app.visibility().toggle_window();
    QTRY_COMPARE(section_count(app.tree()), 2);
    // The day's backup, started by the first fill, copies the database on a
    // thread of its own and frees what it took when it ends: measured while
    // it runs, its memory would come and go between the readings.
    app.finish_daily_backup();
    const qint64 without_rows = anonymous_kilobytes();

    // 10,000 notes of a few hundred characters, shown and then hidden.
    harness.db().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO notes (file_path, note_text) "
        "SELECT '/srv/projects/' || i || '/report.txt', printf('%.300c', 'x') FROM n;");
    app.shown_tree().populate_tree();
    QCOMPARE(row_count(section_at(app.tree(), 0)), 10000);
    const qint64 with_rows = anonymous_kilobytes();
    QVERIFY2(with_rows - without_rows > 4000,
             qPrintable(QString("the rows took only %1 kB").arg(with_rows - without_rows)));

    app.visibility().toggle_window();
    QCOMPARE(section_count(app.tree()), 0);
    // The rows are freed on the database thread, which then trims the heap:
    // a request queued after that returns once it is done.
    app.store().data_version();
    const qint64 after_hide = anonymous_kilobytes();
    // Most of what the rows took is gone; an allocator that kept the freed
    // rows would stay near `with_rows`.
    const qint64 rows_took = with_rows - without_rows;
    QVERIFY2(with_rows - after_hide > rows_took / 2,
             qPrintable(QString("anonymous memory: %1 kB without rows, %2 kB with them, %3 kB "
                                "after the hide")
                            .arg(without_rows)
                            .arg(with_rows)
                            .arg(after_hide)));
}

QTEST_MAIN(MemoryReclaimTest)
#include "test_memory_reclaim.moc"
