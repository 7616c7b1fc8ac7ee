// `pathwick --note PATH...` in the running copy: the window shows, and each
// path's note opens in turn, as "Browse Filepath" opens a picked path's.
#include <QTest>
#include <filesystem>
#include <fstream>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/main_window.h"

using namespace pathwick;
using namespace pathwick::testkit;

class NoteCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void each_path_opens_in_turn();
};

void NoteCommandTest::each_path_opens_in_turn() {
    AppHarness harness;
    const std::filesystem::path stored = harness.env().work_dir() / "stored.txt";
    const std::filesystem::path added = harness.env().work_dir() / "new folder";
    std::ofstream(stored) << "x";
    std::filesystem::create_directories(added);
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('old note', '" +
                      stored.string() + "')");
    PathWickApp& app = harness.start();
    script(harness.dialogs(), {"edited note", "new note"});

    app.open_notes_for({QString::fromStdString(stored.string()), "/gone/nothing here",
                        QString::fromStdString(added.string())});

    QTRY_VERIFY(harness.dialogs().all_answers_used());
    QTRY_COMPARE(harness.dialogs().shown().size(), std::size_t{3});
    QVERIFY(app.window_visible());
    const QStringList shown = shown_lines(harness.dialogs());
    QCOMPARE(shown[0], QString("note | Edit Note | old note"));
    QCOMPARE(shown[1], QString("warning | File Not Found | The file or directory does not exist:\n"
                               "/gone/nothing here"));
    QCOMPARE(shown[2], QString("note | Edit Note | "));
    QCOMPARE(to_qt(harness.db().rows("SELECT file_path, note_text FROM notes ORDER BY id")),
             (QStringList{QString::fromStdString(stored.string()) + "|edited note",
                          QString::fromStdString(added.string()) + "|new note"}));
}

QTEST_MAIN(NoteCommandTest)
#include "test_note_command.moc"
