// `pathwick --note PATH...` in the running copy: the window shows, and each
// path's note opens in turn, as "Browse Filepath" opens a picked path's.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/main_window.h"

using namespace pathwick;
using namespace pathwick::testkit;

// Hands a started application several paths at once and checks that they are worked through in the
// order given. One test calls open_notes_for directly, the other sends drag and drop events to the
// main window. Both create their files and script the answers first, then poll the recorded
// dialogs and the notes table, since the notes open one after another.
class NoteCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void each_path_opens_in_turn();
    void dropped_files_open_in_turn();
};

void NoteCommandTest::each_path_opens_in_turn() {
    AppHarness harness;
    const std::filesystem::path stored = harness.env().work_dir() / "stored.txt";
    const std::filesystem::path added = harness.env().work_dir() / "new folder";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // application looks for it.
    std::ofstream(stored) << "x";
    std::filesystem::create_directories(added);
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('old note', '" +
                      stored.string() + "')");
    PathWickApp& app = harness.start();
    // Two answers serve three paths: the missing one brings up a warning, which takes none.
    script(harness.dialogs(), {"edited note", "new note"});

    // The missing path stands in the middle to show that its warning doesn't stop the paths after
    // it.
    app.open_notes_for({QString::fromStdString(stored.string()), "/gone/nothing here",
                        QString::fromStdString(added.string())});

    QTRY_VERIFY(harness.dialogs().all_answers_used());
    // The count is settled before `shown` is indexed from 0 to 2 below.
    QTRY_COMPARE(harness.dialogs().shown().size(), std::size_t{3});
    QVERIFY(app.window_visible());
    const QStringList shown = shown_lines(harness.dialogs());
    QCOMPARE(shown[0], QString("note | Edit Note | old note"));
    QCOMPARE(shown[1], QString("warning | File Not Found | The file or directory does not exist:\n"
                               "/gone/nothing here"));
    // Nothing follows the last bar because a path without a stored note opens with empty text.
    QCOMPARE(shown[2], QString("note | Edit Note | "));
    QCOMPARE(to_qt(harness.db().rows("SELECT file_path, note_text FROM notes ORDER BY id")),
             (QStringList{QString::fromStdString(stored.string()) + "|edited note",
                          QString::fromStdString(added.string()) + "|new note"}));
}

void NoteCommandTest::dropped_files_open_in_turn() {
    AppHarness harness;
    const std::filesystem::path file = harness.env().work_dir() / "dropped file.txt";
    const std::filesystem::path folder = harness.env().work_dir() / "dropped folder";
    std::ofstream(file) << "x";
    std::filesystem::create_directories(folder);
    PathWickApp& app = harness.start();
    app.show_window();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    script(harness.dialogs(), {"on the file", "on the folder"});

    // A file manager's drag: local files and folders, and a web address.
    QMimeData data;
    // The web address sits between the two local paths, so the drop has to pass over it and still
    // reach the folder.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string())),
                  QUrl("https://example.org/page"),
                  QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    const QPoint at = app.tree()->mapTo(app.window(), app.tree()->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starting from ignored means that isAccepted() below can be true only if a handler accepted
    // the event.
    enter.ignore();
    QApplication::sendEvent(app.window(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(app.window(), &drop);
    QVERIFY(drop.isAccepted());

    QTRY_VERIFY(harness.dialogs().all_answers_used());
    // Polled again, since the last answer may be used before its note is stored. The expected
    // paths use forward slashes, which matters where the native separator is a backslash.
    QTRY_COMPARE(to_qt(harness.db().rows("SELECT file_path, note_text FROM notes ORDER BY id")),
                 (QStringList{QDir::fromNativeSeparators(QString::fromStdString(file.string())) +
                                  "|on the file",
                              QDir::fromNativeSeparators(QString::fromStdString(folder.string())) +
                                  "|on the folder"}));

    // A drag of nothing local is refused.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/page")});
    QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(app.window(), &refused);
    QVERIFY(!refused.isAccepted());
}

QTEST_MAIN(NoteCommandTest)
#include "test_note_command.moc"
