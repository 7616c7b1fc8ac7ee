// `pathwick --note PATH...` in the running copy: the window shows, and each
// path's note opens in turn, as "Browse Filepath" opens a picked path's; each
// editor names its path and its place among them, and can skip the rest.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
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

// Each test scripts the answers first and then hands paths to `open_notes_for` or drops them on
// the window. The editors open one after another as the event loop runs, so the tests wait for the
// answers to be used up before they compare the dialogs shown and the notes stored.
class NoteCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void each_path_opens_in_turn();
    void dropped_files_open_in_turn();
    void editors_show_their_place_and_skip_the_rest_data();
    void editors_show_their_place_and_skip_the_rest();
    void paths_arriving_while_an_editor_is_open();
    void missing_paths_of_a_run_are_told_in_one_box();
};

namespace {

// Lets the queue of paths go on until nothing more opens: each next path is
// looked up off the GUI thread first.
void let_the_queue_run(PathWickApp& app) {
    // Each turn gives the event loop 20 ms and then waits for the lookups under way. One turn
    // would not do, as the end of a lookup can open an editor or start the next lookup. The tests
    // use this to show that nothing follows the last expected dialog.
    for (int turn = 0; turn < 3; ++turn) {
        QTest::qWait(20);
        wait_for_path_lookups(app.tree());
    }
}

// Each note editor shown, as "file name | place".
QStringList opened_editors(const ScriptedDialogs& dialogs) {
    // Warnings are passed over, so a missing path leaves no entry here. An editor without a place
    // gives "a.txt | ", with the bar and its spaces kept.
    QStringList opened;
    for (const ScriptedDialogs::Shown& shown : dialogs.shown()) {
        if (shown.kind == "note") opened << QFileInfo(shown.path).fileName() + " | " + shown.place;
    }
    return opened;
}

// A text saves, "cancel" cancels; "skip:" before either presses "Skip the
// rest" first.
void script_editors(ScriptedDialogs& dialogs, const QStringList& answers) {
    // Answers are used in the order the editors open, so a path that opens none, being missing or
    // skipped, must have no answer in the list.
    for (const QString& answer : answers) {
        if (!answer.startsWith("skip:")) {
            script(dialogs, {answer});
            continue;
        }
        // The 5 is the length of "skip:". So "skip:1" skips the rest and saves "1", while
        // "skip:cancel" passes an empty optional, which saves nothing.
        const QString text = answer.mid(5);
        dialogs.answer_note_skipping_rest(text == "cancel" ? std::nullopt
                                                           : std::optional<QString>(text));
    }
}

// A database row arrives as "path|text". The path is the part before the first bar, and
// section('|', 1) takes all that follows it, so a bar inside the note's text would survive.
// Ordering by id lists the notes in the order they were added.
QStringList stored_notes(AppHarness& harness) {
    QStringList notes;
    for (const QString& row :
         to_qt(harness.db().rows("SELECT file_path, note_text FROM notes ORDER BY id"))) {
        notes << QFileInfo(row.section('|', 0, 0)).fileName() + "|" + row.section('|', 1);
    }
    return notes;
}

}  // namespace

void NoteCommandTest::each_path_opens_in_turn() {
    AppHarness harness;
    const std::filesystem::path stored = harness.env().work_dir() / "stored.txt";
    const std::filesystem::path added = harness.env().work_dir() / "new folder";
    std::ofstream(stored) << "x";
    std::filesystem::create_directories(added);
    // This path already has a note, so its editor must open with "old note" in it and the save
    // must change that row; the folder has none and gets a new one.
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('old note', '" +
                      stored.string() + "')");
    PathWickApp& app = harness.start();
    // Two answers for three paths: the missing one in the middle opens no editor.
    script(harness.dialogs(), {"edited note", "new note"});

    app.file_notes().open_notes_for({QString::fromStdString(stored.string()), "/gone/nothing here",
                        QString::fromStdString(added.string())});

    // The paths are looked up off the GUI thread, so nothing need have opened when
    // `open_notes_for` returns. The warning comes after the last answer is used, which is why the
    // number of dialogs is waited for as well.
    QTRY_VERIFY(harness.dialogs().all_answers_used());
    QTRY_COMPARE(harness.dialogs().shown().size(), std::size_t{3});
    QVERIFY(app.window_visible());
    const QStringList shown = shown_lines(harness.dialogs());
    // The missing path is told once the notes of the others are through.
    QCOMPARE(shown[0], QString("note | Edit Note | old note"));
    QCOMPARE(shown[1], QString("note | Edit Note | "));
    QCOMPARE(shown[2], QString("warning | File Not Found | The file or directory does not exist:\n"
                               "/gone/nothing here"));
    // The edited note comes first with its old id, and there are two rows, not three: the edit
    // added none and the missing path left none.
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
    // Two answers for three dropped addresses, since the web page has no note to open.
    script(harness.dialogs(), {"on the file", "on the folder"});

    // A file manager's drag: local files and folders, and a web address.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string())),
                  QUrl("https://example.org/page"),
                  QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    QVERIFY(drag_enters(app, data));
    QVERIFY(drops(app, data));

    QTRY_VERIFY(harness.dialogs().all_answers_used());
    // A path taken from a file URL is spelled with "/" on Windows too, so the expected paths are
    // brought to that form before they are compared.
    QTRY_COMPARE(to_qt(harness.db().rows("SELECT file_path, note_text FROM notes ORDER BY id")),
                 (QStringList{QDir::fromNativeSeparators(QString::fromStdString(file.string())) +
                                  "|on the file",
                              QDir::fromNativeSeparators(QString::fromStdString(folder.string())) +
                                  "|on the folder"}));

    // A drag of nothing local is refused.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/page")});
    // The same web address was accepted above together with local files; alone it gives the window
    // nothing to open, so the drag is turned away on entry.
    QVERIFY(!drag_enters(app, remote));
}

void NoteCommandTest::editors_show_their_place_and_skip_the_rest_data() {
    QTest::addColumn<QStringList>("paths");    // files made in the work folder; "gone" is missing
    QTest::addColumn<QStringList>("answers");  // see script_editors
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QStringList>("stored");

    const QStringList three{"a.txt", "b.txt", "c.txt"};
    // The place counts within all the paths given, starting at 1.
    QTest::newRow("each in turn") << three << QStringList{"1", "2", "3"}
                                  << QStringList{"a.txt | 1 of 3", "b.txt | 2 of 3",
                                                 "c.txt | 3 of 3"}
                                  << QStringList{"a.txt|1", "b.txt|2", "c.txt|3"};
    QTest::newRow("Cancel leaves only that one")
        << three << QStringList{"cancel", "2", "3"}
        << QStringList{"a.txt | 1 of 3", "b.txt | 2 of 3", "c.txt | 3 of 3"}
        << QStringList{"b.txt|2", "c.txt|3"};
    // Skipping drops only the paths still to come; the open editor's own text is saved as usual.
    // One answer is enough for three paths.
    QTest::newRow("skip the rest at the first, then save it")
        << three << QStringList{"skip:1"} << QStringList{"a.txt | 1 of 3"}
        << QStringList{"a.txt|1"};
    QTest::newRow("skip the rest and cancel")
        << three << QStringList{"skip:cancel"} << QStringList{"a.txt | 1 of 3"} << QStringList{};
    QTest::newRow("skip the rest at the second")
        << three << QStringList{"1", "skip:2"} << QStringList{"a.txt | 1 of 3", "b.txt | 2 of 3"}
        << QStringList{"a.txt|1", "b.txt|2"};
    // The missing path still counts in both numbers: "c.txt" is 3 of 3 and not 2 of 2. Only two
    // answers are needed, and the box about the missing path is not listed by `opened_editors`.
    QTest::newRow("a missing path keeps its place")
        << QStringList{"a.txt", "gone", "c.txt"} << QStringList{"1", "3"}
        << QStringList{"a.txt | 1 of 3", "c.txt | 3 of 3"} << QStringList{"a.txt|1", "c.txt|3"};
    QTest::newRow("one path has no place") << QStringList{"a.txt"} << QStringList{"1"}
                                           << QStringList{"a.txt | "} << QStringList{"a.txt|1"};
}

void NoteCommandTest::editors_show_their_place_and_skip_the_rest() {
    QFETCH(QStringList, paths);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, stored);

    AppHarness harness;
    QStringList arguments;
    for (const QString& name : paths) {
        const std::filesystem::path path = harness.env().work_dir() / name.toStdString();
        // "gone" gets a path in the work folder like the others, but no file, which is all that
        // makes it missing.
        if (name != "gone") std::ofstream(path) << "x";
        arguments << QString::fromStdString(path.string());
    }
    PathWickApp& app = harness.start();
    script_editors(harness.dialogs(), answers);

    app.file_notes().open_notes_for(arguments);
    QTRY_VERIFY(harness.dialogs().all_answers_used());
    // The answers are used up as soon as the last expected editor closes. An editor that opens
    // wrongly after a skip would come later than that, so the queue is given time before the
    // dialogs are counted.
    let_the_queue_run(app);

    QCOMPARE(opened_editors(harness.dialogs()), opened);
    QCOMPARE(stored_notes(harness), stored);
    // The path line shows the path as given, in this system's spelling.
    QCOMPARE(harness.dialogs().shown().front().path, QDir::toNativeSeparators(arguments.front()));
}

// More --note commands while an editor waits join its run; those after a
// skip start a run of their own.
void NoteCommandTest::paths_arriving_while_an_editor_is_open() {
    AppHarness harness;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        const std::filesystem::path path = harness.env().work_dir() / name;
        std::ofstream(path) << "x";
        paths << QString::fromStdString(path.string());
    }
    PathWickApp& app = harness.start();
    // Runs while the first editor is open, so "b.txt" and "c.txt" join the run of "a.txt" and make
    // it three long. That editor opened when its path was the only one, hence no place for it,
    // while "b.txt" comes as 2 of 3.
    harness.dialogs().while_next_dialog_open([&] { app.file_notes().open_notes_for({paths[1], paths[2]}); });
    harness.dialogs().answer_text("1");
    // "c.txt" is dropped by the skip, so it has no answer here. "d.txt" arrives during the same
    // editor, yet starts a run of one: it is not skipped and has no place. Its answer is the "4"
    // below.
    harness.dialogs().answer_note_skipping_rest("2", [&] { app.file_notes().open_notes_for({paths[3]}); });
    harness.dialogs().answer_text("4");

    app.file_notes().open_notes_for({paths[0]});
    QTRY_VERIFY(harness.dialogs().all_answers_used());
    let_the_queue_run(app);

    QCOMPARE(opened_editors(harness.dialogs()),
             (QStringList{"a.txt | ", "b.txt | 2 of 3", "d.txt | "}));
    QCOMPARE(stored_notes(harness), (QStringList{"a.txt|1", "b.txt|2", "d.txt|4"}));
}

// Twelve files that are gone among two that exist: the two editors, then one
// box naming the first ten and how many more.
void NoteCommandTest::missing_paths_of_a_run_are_told_in_one_box() {
    AppHarness harness;
    const std::filesystem::path work = harness.env().work_dir();
    QStringList paths{QString::fromStdString((work / "here 1.txt").string())};
    // The twelve missing paths take the indexes 1 to 12 of the list, between the two that exist,
    // which makes 14 in all.
    for (int i = 1; i <= 12; ++i) {
        paths << QString::fromStdString((work / ("gone " + std::to_string(i))).string());
    }
    paths << QString::fromStdString((work / "here 2.txt").string());
    std::ofstream(work / "here 1.txt") << "x";
    std::ofstream(work / "here 2.txt") << "x";
    PathWickApp& app = harness.start();
    script_editors(harness.dialogs(), {"1", "2"});

    app.file_notes().open_notes_for(paths);
    // Waiting for the used answers would be too early, as the box only follows the second editor.
    // Three dialogs are two editors and one box; the count is checked again at the end, after the
    // queue has run on, so a second box would be noticed.
    QTRY_COMPARE(harness.dialogs().shown().size(), std::size_t{3});
    let_the_queue_run(app);

    QCOMPARE(opened_editors(harness.dialogs()),
             (QStringList{"here 1.txt | 1 of 14", "here 2.txt | 14 of 14"}));
    QStringList listed;
    // Only the first ten are named, in the order given: indexes 1 to 10. The remaining 12 - 10 = 2
    // are the "2 more" of the last line.
    for (int i = 1; i <= 10; ++i) listed << paths[i];
    QCOMPARE(shown_lines(harness.dialogs()).back(),
             "warning | File Not Found | 12 of these files or directories do not exist:\n" +
                 listed.join('\n') + "\nand 2 more");
    QCOMPARE(harness.dialogs().shown().size(), std::size_t{3});
    QCOMPARE(stored_notes(harness), (QStringList{"here 1.txt|1", "here 2.txt|2"}));
}

QTEST_MAIN(NoteCommandTest)
#include "test_note_command.moc"
