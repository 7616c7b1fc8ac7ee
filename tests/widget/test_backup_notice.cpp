// A daily backup that fails: the window's line says why, and a copy whose
// window stays hidden tries again by itself the same day; once the cause is
// gone the copy is made and the line goes.
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "support/app_harness.h"

using namespace pathwick;
using namespace pathwick::testkit;

class BackupNoticeTest : public QObject {
    Q_OBJECT

  private slots:
    void says_why_and_tries_again_while_hidden();
};

void BackupNoticeTest::says_why_and_tries_again_while_hidden() {
    AppHarness harness;
    harness.db().exec("INSERT INTO notes (file_path, note_text) VALUES ('/srv/a', 'kept')");
    const std::filesystem::path backups = harness.env().db_path().parent_path() / "backups";
    std::ofstream(backups) << "in the way\n";
    harness.backup_retry_ms = 300;
    PathWickApp& app = harness.start();
    QLabel* line = app.window()->notice_line();
    QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith("The daily backup failed: "), 10000);
    QVERIFY2(line->text().contains(QString::fromStdString(backups.string())),
             qPrintable(line->text()));
    QVERIFY2(line->text().endsWith(
                 ". It is tried again in 0.3 seconds and each time the window is shown."),
             qPrintable(line->text()));

    // While the cause stays, so does the line, through the tries again.
    QTest::qWait(1000);
    QVERIFY(line->text().startsWith("The daily backup failed: "));

    std::filesystem::remove(backups);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::filesystem::is_directory(backups) && !std::filesystem::is_empty(backups), 10000);
    QTRY_VERIFY(line->isHidden());
    QVERIFY(!app.window_visible());
    app.finish_daily_backup();
    for (const auto& entry : std::filesystem::directory_iterator(backups)) {
        QCOMPARE(FixtureDb(entry.path()).rows("SELECT note_text FROM notes"),
                 std::vector<std::string>{"kept"});
    }
}

QTEST_MAIN(BackupNoticeTest)
#include "test_backup_notice.moc"
