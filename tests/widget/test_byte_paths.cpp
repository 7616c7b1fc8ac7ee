// Names that are bytes, not UTF-8 (Linux): a stored path is looked up,
// opened and copied as its bytes and shown with \xHH; a path handed over by
// --note, a drop or a picker is stored as its bytes, and found when it exists.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "action_checks.h"
#include "support/app_harness.h"
#include "support/opened_urls.h"
#include "ui/drag_drop_treeview.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Checks that a path keeps its exact bytes through the app, both from the database outwards and
// from outside into the database. The first test plants rows before the app starts, then follows
// each one through the tree, the clipboard and the Open action. The second hands paths over as
// --note would and as a drop, then reads the stored column back. Both work through the same names,
// which the fixture creates on disk. Paths cross into and out of SQL as hex digits, so no text
// conversion can alter a byte, and the digits are upper case because SQLite's hex() returns them
// so.
QString hex(const std::string& bytes) {
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex().toUpper());
}

// One name below the test's folder; `exists` makes it (a folder when
// `folder`).
struct Name {
    std::string bytes;
    QString shown;
    bool exists;
    bool folder = false;
};

// The order matters: the handing-over test takes the first three as existing and index 3 as
// missing. The first and last names hold the same two invalid bytes swapped, so a lossy decoding
// that put one replacement character for each would make them look alike. The valid UTF-8 name
// must be shown unescaped.
const Name kNames[] = {
    {"bad\xff\xfe.txt", "bad\\xFF\\xFE.txt", true},
    {"\x80", "\\x80", true, true},
    {"Grüße plan.txt", "Grüße plan.txt", true},
    {"bad\xfe\xff.txt", "bad\\xFE\\xFF.txt", false},
};

// Needs a built harness, since the files go below its work folder. The root ends in a slash, so
// root plus a name's bytes is a full path.
struct Fixture {
    explicit Fixture(AppHarness& harness) : root(harness.env().work_dir().string() + "/files/") {
        std::filesystem::create_directories(root);
        for (const Name& name : kNames) {
            if (!name.exists) continue;
            if (name.folder) {
                std::filesystem::create_directories(root + name.bytes);
            } else {
                std::ofstream(root + name.bytes) << "x";
            }
        }
    }
    std::string root;
};

}  // namespace

class BytePathsTest : public QObject {
    Q_OBJECT

  private slots:
    void a_stored_path_is_found_opened_and_copied_as_its_bytes();
    void paths_handed_over_are_stored_as_their_bytes();
};

void BytePathsTest::a_stored_path_is_found_opened_and_copied_as_its_bytes() {
    AppHarness harness;
    const Fixture files(harness);
    for (const Name& name : kNames) {
        // SQLite turns a blob literal cast to TEXT into a string without checking that it is
        // UTF-8, which lets the invalid bytes in.
        harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('n', CAST(X'" +
                          hex(files.root + name.bytes).toStdString() + "' AS TEXT))");
    }
    PathWickApp& app = harness.start();
    DragDropTreeview* tree = app.tree();
    const QStringList lines = tree_lines(tree);
    OpenedUrls opened;

    for (const Name& name : kNames) {
        const QString shown = QString::fromStdString(files.root) + name.shown;
        // Each byte is encoded by itself: \x80 becomes %80 and ü becomes %C3%BC. Slashes are
        // exempted so that the path keeps its separators.
        const QByteArray url =
            "file://" + QByteArray::fromStdString(files.root + name.bytes).toPercentEncoding("/");
        // A path where nothing exists is expected to read "directory", so only an existing plain
        // file gives "file".
        const QString kind = !name.exists ? "directory" : name.folder ? "directory" : "file";
        QVERIFY2(lines.contains("  " + shown + " | n | " + kind), qPrintable(lines.join('\n')));
        const QModelIndex row = find_row(tree, "Ungrouped", shown);
        QVERIFY(row.isValid());
        // The mark of a path where nothing is, and only there.
        QCOMPARE(row.data(Qt::DecorationRole).value<QIcon>().isNull(), name.exists);

        std::unique_ptr<QMenu> menu(tree->row_menu(row));
        trigger(menu.get(), "Copy Path");
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->data("text/plain"), QByteArray::fromStdString(files.root + name.bytes));
        QCOMPARE(copied->data("text/uri-list"), url + "\r\n");

        // Dialogs and opened URLs pile up across the loop, so both are emptied before each Open.
        harness.dialogs().clear_shown();
        opened.urls.clear();
        select_only(row);
        trigger(menu.get(), "Open");
        // Both branches expect one of the lists to be empty, which would also hold if the lookup
        // had not finished yet.
        wait_for_path_lookups(tree);
        if (name.exists) {
            QCOMPARE(opened.encoded(), QList<QByteArray>{url});
            QCOMPARE(shown_lines(harness.dialogs()), QStringList());
        } else {
            QCOMPARE(opened.encoded(), QList<QByteArray>());
            QCOMPARE(shown_lines(harness.dialogs()),
                     QStringList{"warning | File Not Found | The file or directory does not "
                                 "exist:\n" +
                                 shown});
        }
    }
    // Its folder, as its bytes too.
    opened.urls.clear();
    // This row is itself a folder, yet its parent must open. The expected URL drops the root's
    // last slash, so ".../files/" becomes ".../files".
    std::unique_ptr<QMenu> menu(
        tree->row_menu(find_row(tree, "Ungrouped", QString::fromStdString(files.root) + "\\x80")));
    trigger(menu.get(), "Open Containing Folder");
    QCOMPARE(
        opened.encoded(),
        QList<QByteArray>{"file://" +
                          QByteArray::fromStdString(files.root).chopped(1).toPercentEncoding("/")});
}

void BytePathsTest::paths_handed_over_are_stored_as_their_bytes() {
    AppHarness harness;
    const Fixture files(harness);
    PathWickApp& app = harness.start();
    app.show_window();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));

    // --note's paths, as the command line and the control channel carry them.
    QStringList paths;
    for (const Name& name : kNames) paths << path_text(files.root + name.bytes);
    // Three answers serve four paths: the missing one must bring a warning and no note dialog.
    // That makes four dialogs in all, with the warning last.
    script(harness.dialogs(), {"a", "b", "c"});
    app.file_notes().open_notes_for(paths);
    QTRY_VERIFY(harness.dialogs().all_answers_used());
    QTRY_COMPARE(harness.dialogs().shown().size(), std::size_t{4});
    QCOMPARE(shown_lines(harness.dialogs()).back(),
             "warning | File Not Found | The file or directory does not exist:\n" +
                 QString::fromStdString(files.root) + kNames[3].shown);
    QStringList stored;
    // The answers pair with the names in order, so index 0 expects its path in hex followed by
    // "|a". The missing path must leave no row.
    for (int i = 0; i < 3; ++i) stored << hex(files.root + kNames[i].bytes) + "|" + QChar('a' + i);
    QCOMPARE(to_qt(harness.db().rows("SELECT hex(file_path), note_text FROM notes ORDER BY id")),
             stored);

    // A file manager's drag: the names percent-encoded in text/uri-list.
    harness.db().exec("DELETE FROM notes");
    harness.dialogs().clear_shown();
    QMimeData data;
    data.setData(
        "text/uri-list",
        "file://" + QByteArray::fromStdString(files.root + kNames[0].bytes).toPercentEncoding("/") +
            "\r\n");
    script(harness.dialogs(), {"dropped"});
    QVERIFY(drag_enters(app, data));
    QVERIFY(drops(app, data));
    QTRY_VERIFY(harness.dialogs().all_answers_used());
    // Polled, because the row may be written only after the dialog has taken its answer.
    QTRY_COMPARE(
        to_qt(harness.db().rows("SELECT hex(file_path), note_text FROM notes ORDER BY id")),
        QStringList{hex(files.root + kNames[0].bytes) + "|dropped"});
}

QTEST_MAIN(BytePathsTest)
#include "test_byte_paths.moc"
