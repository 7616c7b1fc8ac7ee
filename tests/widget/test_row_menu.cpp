// A row's menu (right-click) and F2: what each entry does for a path and for
// a Current note.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "action_checks.h"
#include "support/app_harness.h"
#include "support/opened_urls.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Drives a row's menu entries and the F2 key against a real tree and checks what reaches the
// database, clipboard and dialogs. Each test fills the harness's database before start(), since
// the tree is built from what is stored by then. It then finds or selects a row by its section and
// shown text, queues dialog answers where a dialog expects input, and triggers the action. Results
// are read back through SQL, the tree's roles or the list of shown dialogs. texts_of turns a menu
// into its labels in order, and a null menu into an empty list.
QStringList texts_of(QMenu* menu) {
    QStringList texts;
    if (!menu) return texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
}

}  // namespace

// Qt Test runs the private slots as tests and treats a slot ending in _data as the table for the
// slot of the same name without that ending, so the two names of a pair must change together.
class RowMenuTest : public QObject {
    Q_OBJECT

  private slots:
    void path_and_current_note_entries();
    void f2_edits_the_selected_rows_note();
    void a_path_where_nothing_is_gets_a_mark();
    void relink_moves_the_note_and_its_groups_data();
    void relink_moves_the_note_and_its_groups();
    void relink_of_a_folder_takes_the_notes_under_it_data();
    void relink_of_a_folder_takes_the_notes_under_it();
};

void RowMenuTest::path_and_current_note_entries() {
    AppHarness harness;
    // The \n is a real line break inside the stored note. It lets the Copy Text check below tell
    // the whole stored text from the row's label or its first line.
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('n', '/gone/folder/file.txt');"
        "INSERT INTO Current_notes (note_text) VALUES ('first line\nsecond line');");
    PathWickApp& app = harness.start();
    DragDropTreeview* tree = app.tree();
    OpenedUrls opened;

    const QModelIndex path_row = find_row(tree, "Ungrouped", "/gone/folder/file.txt");
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(tree->row_menu(path_row));
    QCOMPARE(texts_of(menu.get()),
             (QStringList{"Open", "Open Containing Folder", "Copy Path", "Relink…"}));
    trigger(menu.get(), "Copy Path");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("/gone/folder/file.txt"));
#ifndef _WIN32
    // (Windows opens through its shell, not Qt's URL handlers: the tests
    // under wine cover it.)
    trigger(menu.get(), "Open Containing Folder");
    // The path without its last part: /gone/folder/file.txt gives /gone/folder.
    QCOMPARE(opened.local_files(), QStringList{"/gone/folder"});
#endif

    // "Open" acts as a double-click on the row the menu was opened on.
    select_only(path_row);
    trigger(menu.get(), "Open");
    // The dialog depends on the outcome of a path lookup, so pending lookups must finish before
    // the list of dialogs is compared.
    wait_for_path_lookups(tree);
    // Comparing the whole list also proves that the entries triggered earlier showed no dialog.
    QCOMPARE(shown_lines(harness.dialogs()),
             QStringList{"warning | File Not Found | The file or directory does not exist:\n"
                         "/gone/folder/file.txt"});

    std::unique_ptr<QMenu> note_menu(
        tree->row_menu(find_row(tree, "Current Notes", "Current Note 1")));
    QCOMPARE(texts_of(note_menu.get()), QStringList{"Copy Text"});
    trigger(note_menu.get(), "Copy Text");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("first line\nsecond line"));

    // A section heading has no menu, so row_menu returns null for it and its callers must allow
    // for that.
    QVERIFY(!tree->row_menu(find_section(tree, "Ungrouped")));
}

void RowMenuTest::f2_edits_the_selected_rows_note() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('path note', '/gone/a');"
        "INSERT INTO Current_notes (note_text) VALUES ('current note');");
    PathWickApp& app = harness.start();
    app.show_window();
    // Answers are used in the order given, so the path row has to be edited first and the Current
    // note second.
    script(harness.dialogs(), {"path edited", "current edited"});

    select_only(find_row(app.tree(), "Ungrouped", "/gone/a"));
    QTest::keyClick(app.tree(), Qt::Key_F2);
    select_only(find_row(app.tree(), "Current Notes", "Current Note 1"));
    QTest::keyClick(app.tree(), Qt::Key_F2);

    // An answer left over means that one of the key presses opened no editor.
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(to_qt(harness.db().rows("SELECT note_text FROM notes UNION ALL "
                                     "SELECT note_text FROM Current_notes")),
             (QStringList{"path edited", "current edited"}));
}

void RowMenuTest::a_path_where_nothing_is_gets_a_mark() {
    AppHarness harness;
    const std::filesystem::path file = harness.env().work_dir() / "here.txt";
    // The stream is a temporary, closed at the end of this statement, so the file is on disk
    // before the application starts.
    std::ofstream(file) << "x";
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('kept', '/gone/away'), "
        "('here', '" +
        file.string() + "')");
    PathWickApp& app = harness.start();
    const QStringList lines = tree_lines(app.tree());  // the rows' kinds are known
    // The mark takes nothing from the colours: a missing path stays green.
    QCOMPARE(lines.mid(1, 2),
             (QStringList{"  /gone/away | kept | directory",
                          "  " + QString::fromStdString(file.string()) + " | here | file"}));

    const QModelIndex gone = find_row(app.tree(), "Ungrouped", "/gone/away");
    const QModelIndex here =
        find_row(app.tree(), "Ungrouped", QString::fromStdString(file.string()));
    QVERIFY(!gone.data(Qt::DecorationRole).value<QIcon>().isNull());
    // The icon alone tells a screen reader nothing, so the accessible text repeats the mark in
    // words after the path.
    QCOMPARE(gone.data(Qt::AccessibleTextRole).toString(),
             QString("/gone/away \u2014 Nothing exists at this path."));
    // The tooltip of the Notes column puts the mark on a line of its own above the note.
    QCOMPARE(gone.siblingAtColumn(kNotesColumn).data(Qt::ToolTipRole).toString(),
             QString("Nothing exists at this path.\nkept"));
    // An existing path has no decoration value at all, not an empty icon, and its tooltip is the
    // bare note.
    QVERIFY(!here.data(Qt::DecorationRole).isValid());
    QCOMPARE(here.siblingAtColumn(kNotesColumn).data(Qt::ToolTipRole).toString(), QString("here"));
}

void RowMenuTest::relink_moves_the_note_and_its_groups_data() {
    QTest::addColumn<bool>("target_has_a_note");
    QTest::newRow("a path without a note takes it over") << false;
    QTest::newRow("a path with a note of its own refuses") << true;
}

void RowMenuTest::relink_moves_the_note_and_its_groups() {
    QFETCH(bool, target_has_a_note);
    AppHarness harness;
    // The file was moved away from a folder that is gone; its parent stays.
    const std::filesystem::path work = harness.env().work_dir();
    const std::string old_path = (work / "gone folder" / "report.txt").string();
    const std::filesystem::path new_path = work / "archive" / "report.txt";
    // Opening an ofstream creates the file but not its folders, so these must exist first.
    std::filesystem::create_directories(new_path.parent_path());
    std::ofstream(new_path) << "x";
    harness.db().exec(
        "INSERT INTO groups (name) VALUES ('G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('the note', '" +
        old_path +
        "');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('" +
        old_path + "', 1);");
    if (target_has_a_note) {
        harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('its own', '" +
                          new_path.string() + "')");
    }
    PathWickApp& app = harness.start();
    // Taken after start(), so that changes made while starting up would not be blamed on the
    // relink.
    const QStringList stored_before = to_qt(harness.db().rows(
        "SELECT file_path, note_text FROM notes UNION ALL SELECT file_path, group_id FROM "
        "file_groups"));
    select_only(find_row(app.tree(), "G", QString::fromStdString(old_path)));
    // Stands for the path chosen in the picker, and has to be queued before the entry is
    // triggered.
    harness.dialogs().answer_text(QString::fromStdString(new_path.string()));

    std::unique_ptr<QMenu> menu(app.tree()->row_menu(first_selected_row(app.tree())));
    trigger(menu.get(), "Relink…");

    // Retries while events are processed, because the picker may come up after trigger() has
    // returned.
    QTRY_VERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(harness.dialogs().shown().front().kind, QString("relink"));
    // The picker starts in the nearest folder that still exists: "gone folder" was never created,
    // so that is the work folder above it.
    QCOMPARE(harness.dialogs().shown().front().text,
             QDir::fromNativeSeparators(QString::fromStdString(work.string())));
    const QStringList stored = to_qt(harness.db().rows(
        "SELECT file_path, note_text FROM notes UNION ALL SELECT file_path, group_id FROM "
        "file_groups"));
    if (target_has_a_note) {
        // A refusal leaves both tables as they were; moving just the note or just the membership
        // would split them.
        QCOMPARE(stored, stored_before);
        QCOMPARE(harness.dialogs().shown().back().kind, QString("warning"));
        return;
    }
    const QString moved = QString::fromStdString(new_path.string());
    // A row's columns are joined with "|". Both the note and the membership in group 1 now carry
    // the new path.
    QCOMPARE(stored, (QStringList{moved + "|the note", moved + "|1"}));
    QVERIFY(find_row(app.tree(), "G", moved).isValid());
    QVERIFY(!find_row(app.tree(), "G", QString::fromStdString(old_path)).isValid());
}

void RowMenuTest::relink_of_a_folder_takes_the_notes_under_it_data() {
    QTest::addColumn<bool>("target_has_a_note");
    QTest::newRow("a renamed folder takes its notes along") << false;
    QTest::newRow("a folder whose new place holds notes refuses, naming them") << true;
}

// The folder was renamed: its own note and those of the files in it, in two
// groups, follow in one relink; the picker asks for a folder, though the old
// one is gone.
void RowMenuTest::relink_of_a_folder_takes_the_notes_under_it() {
    QFETCH(bool, target_has_a_note);
    AppHarness harness;
    const std::filesystem::path work = harness.env().work_dir();
    const QString old_folder = QString::fromStdString((work / "photos 2026").string());
    const std::filesystem::path renamed = work / "photos 2026 (sorted)";
    std::filesystem::create_directories(renamed / "june");
    const QString new_folder = QString::fromStdString(renamed.string());
    // Trips gets id 1 and Family id 2. "photos 2026 old/x.jpg" starts with the same characters as
    // the folder's path but does not lie under it, so matching by bare prefix would wrongly move
    // it.
    harness.db().exec(
        "INSERT INTO groups (name) VALUES ('Trips'), ('Family');"
        "INSERT INTO notes (note_text, file_path) VALUES ('the folder', '" +
        old_folder.toStdString() + "'), ('beach', '" + old_folder.toStdString() +
        "/june/beach.jpg'), ('a sibling', '" + old_folder.toStdString() +
        " old/x.jpg');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('" +
        old_folder.toStdString() + "', 2), ('" + old_folder.toStdString() +
        "/june/beach.jpg', 1);");
    // This note is at june/kept.jpg, which is not where beach.jpg would land. The relink must
    // therefore refuse for a note anywhere under the new place, not just for two equal paths.
    if (target_has_a_note) {
        harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('its own', '" +
                          new_folder.toStdString() + "/june/kept.jpg')");
    }
    const char* const kStored =
        "SELECT file_path, note_text FROM notes UNION ALL SELECT file_path, group_id FROM "
        "file_groups";
    PathWickApp& app = harness.start();
    const QStringList stored_before = to_qt(harness.db().rows(kStored));
    select_only(find_row(app.tree(), "Family", old_folder));
    harness.dialogs().answer_text(new_folder);

    std::unique_ptr<QMenu> menu(app.tree()->row_menu(first_selected_row(app.tree())));
    trigger(menu.get(), "Relink…");

    QTRY_VERIFY(harness.dialogs().all_answers_used());
    // The old folder is not on disk, so its kind cannot be learned by looking there.
    QCOMPARE(harness.dialogs().shown().front().kind, QString("relink folder"));
    if (target_has_a_note) {
        QCOMPARE(to_qt(harness.db().rows(kStored)), stored_before);
        QCOMPARE(harness.dialogs().shown().back().kind, QString("warning"));
        QVERIFY2(harness.dialogs().shown().back().text.contains(new_folder + "/june/kept.jpg"),
                 qPrintable(harness.dialogs().shown().back().text));
        return;
    }
    // The folder and the file under it keep their notes and their groups, 2 and 1, while the
    // sibling stays at its old path.
    QCOMPARE(to_qt(harness.db().rows(kStored)),
             (QStringList{new_folder + "|the folder", new_folder + "/june/beach.jpg|beach",
                          old_folder + " old/x.jpg|a sibling", new_folder + "|2",
                          new_folder + "/june/beach.jpg|1"}));
    QVERIFY(find_row(app.tree(), "Family", new_folder).isValid());
    QVERIFY(find_row(app.tree(), "Trips", new_folder + "/june/beach.jpg").isValid());
    QVERIFY(find_row(app.tree(), "Ungrouped", old_folder + " old/x.jpg").isValid());
    QVERIFY(!find_row(app.tree(), "Family", old_folder).isValid());
}

QTEST_MAIN(RowMenuTest)
#include "test_row_menu.moc"
