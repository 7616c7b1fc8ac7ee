// A database file that cannot be written when the program starts: the window
// says so at once, with the reason, and once the user has made the file
// writable the next save goes through without a restart.
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "action_checks.h"
#include "support/app_harness.h"
#include "support/ordinary_user.h"

using namespace pathwick;
using namespace pathwick::testkit;

class ReadOnlyDatabaseTest : public QObject {
    Q_OBJECT

  private slots:
    void says_why_and_saves_once_the_file_is_writable();
};

void ReadOnlyDatabaseTest::says_why_and_saves_once_the_file_is_writable() {
    AppHarness harness;
    harness.db().exec("INSERT INTO Current_notes (note_text) VALUES ('kept')");
    const std::filesystem::path db = harness.env().db_path();
    QCOMPARE(chmod(db.c_str(), 0444), 0);
    std::vector<std::filesystem::path> owned;
    for (auto p = db; p != harness.env().root(); p = p.parent_path()) owned.push_back(p);
    const AsOrdinaryUser user(harness.env().root(), owned);

    PathWickApp& app = harness.start();
    const QString line = "Notes cannot be saved: the file " + QString::fromStdString(db.string()) +
                         " is read-only. Once that is fixed, saving works again.";
    QCOMPARE(app.window()->notice_line()->text(), line);
    QCOMPARE(tree_lines(app.tree()).last(), QString("  Current Note 1 | kept | -"));

    // Saving fails with the reason; the editor comes back with the text.
    harness.dialogs().answer_text("first try");
    harness.dialogs().answer_text(std::nullopt);
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    const QStringList failed = shown_lines(harness.dialogs());
    QCOMPARE(failed.size(), 3);
    QVERIFY2(failed[1].contains("attempt to write a readonly database (the file " +
                                QString::fromStdString(db.string()) + " is read-only)"),
             qPrintable(failed[1]));

    // The user fixes the file: the next save works, and the line goes.
    QCOMPARE(chmod(db.c_str(), 0644), 0);
    harness.dialogs().clear_shown();
    harness.dialogs().answer_text("second try");
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    QCOMPARE(shown_lines(harness.dialogs()), QStringList{"note | Add Current Note | "});
    QCOMPARE(to_qt(harness.db().rows("SELECT note_text FROM Current_notes ORDER BY id")),
             (QStringList{"kept", "second try"}));
    QVERIFY(app.window()->notice_line()->isHidden());
}

QTEST_MAIN(ReadOnlyDatabaseTest)
#include "test_read_only_database.moc"
