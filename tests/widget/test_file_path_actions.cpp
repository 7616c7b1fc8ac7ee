// Notes on file paths: create or edit, browse, open with a double-click, delete.
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <optional>

#include "action_checks.h"
#include "actions/browse_window.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testing;

namespace {

const char kNotesSql[] = "SELECT file_path, note_text FROM notes ORDER BY id";
const char kMembershipsSql[] = "SELECT file_path, group_id FROM file_groups ORDER BY id";

// Fixtures name real files and folders as "{work}/...": the test's working directory.
QString with_work_dir(QString text, const TempEnvironment& env) {
    return text.replace("{work}", env.work_dir());
}

QStringList with_work_dir(QStringList lines, const TempEnvironment& env) {
    for (QString& line : lines) line = with_work_dir(line, env);
    return lines;
}

void make_work_files(const TempEnvironment& env) {
    write_file(env.work_dir() + "/report.txt", "text");
    QDir().mkpath(env.work_dir() + "/photos");
}

}  // namespace

class FilePathActionsTest : public QObject {
    Q_OBJECT

  private slots:
    void edit_note_outcomes_data();
    void edit_note_outcomes();
    void unchanged_save_still_writes_and_refreshes();
    void browse_opens_a_window_each_time();
    void browse_window_picks_data();
    void browse_window_picks();
    void double_click_data();
    void double_click();
    void delete_filepath_outcomes_data();
    void delete_filepath_outcomes();
};

void FilePathActionsTest::edit_note_outcomes_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("section");  // select the path's row there and click the button
    QTest::addColumn<QString>("path");     // or, with no section, pass the path directly
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("initial");  // the text the dialog opened with
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("refreshed");

    const QString stored = "INSERT INTO notes (note_text, file_path) VALUES ('old', '/gone/a');";
    const QString grouped =
        "INSERT INTO groups (name) VALUES ('G');"
        "INSERT INTO notes (note_text, file_path) VALUES ('g note', '/gone/g');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 1);";

    QTest::newRow("empty note for a new path shows under Ungrouped")
        << ""
        << ""
        << "/gone/new" << false << ""
        << "" << QStringList{"/gone/new|"}
        << QStringList{"[Ungrouped]", "  /gone/new |  | directory", "[Current Notes]"} << true;
    QTest::newRow("cancel on a new path stores nothing")
        << ""
        << ""
        << "/gone/new" << true << ""
        << "" << QStringList{} << QStringList{"[Ungrouped]", "[Current Notes]"} << false;
    QTest::newRow("empty answer empties the selected stored note")
        << stored << "Ungrouped"
        << "/gone/a" << false << ""
        << "old" << QStringList{"/gone/a|"}
        << QStringList{"[Ungrouped]", "  /gone/a |  | directory", "[Current Notes]"} << true;
    QTest::newRow("cancel keeps the stored note")
        << stored << "Ungrouped"
        << "/gone/a" << true << ""
        << "old" << QStringList{"/gone/a|old"}
        << QStringList{"[Ungrouped]", "  /gone/a | old | directory", "[Current Notes]"} << false;
    QTest::newRow("a grouped path keeps its group")
        << grouped << "G"
        << "/gone/g" << false << "new\nsecond line"
        << "g note" << QStringList{"/gone/g|new\nsecond line"}
        << QStringList{"[Ungrouped]", "[G]", "  /gone/g | new\nsecond line | directory",
                       "[Current Notes]"}
        << true;
    QTest::newRow("quotes in the path and the note are data")
        << ""
        << ""
        << "/gone/it's \"here\"" << false << "it's"
        << "" << QStringList{"/gone/it's \"here\"|it's"}
        << QStringList{"[Ungrouped]", "  /gone/it's \"here\" | it's | directory", "[Current Notes]"}
        << true;
    QTest::newRow("a stored NULL note opens empty and is updated in place")
        << "INSERT INTO notes (note_text, file_path) VALUES (NULL, '/gone/n');"
        << ""
        << "/gone/n" << false << "filled"
        << "" << QStringList{"/gone/n|filled"}
        << QStringList{"[Ungrouped]", "  /gone/n | filled | directory", "[Current Notes]"} << true;
}

void FilePathActionsTest::edit_note_outcomes() {
    QFETCH(QString, fixture);
    QFETCH(QString, section);
    QFETCH(QString, path);
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    QFETCH(QString, initial);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, tree);
    QFETCH(bool, refreshed);

    AppHarness harness;
    harness.db().exec(fixture.toStdString());
    PathWickApp& app = harness.start();
    sneak_in_group(harness);
    harness.dialogs().answer_text(cancel ? std::nullopt : std::optional<QString>(answer));

    if (section.isEmpty()) {
        app.create_edit_note(path);
    } else {
        QTreeWidgetItem* row = find_row(app.tree, section, path);
        QVERIFY(row);
        select_only(row);
        QVERIFY(click_button(app, "Create/Edit Filepath Note"));
    }

    QCOMPARE(shown_lines(harness.dialogs()), QStringList{"note | Edit Note | " + initial});
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), notes);
    QCOMPARE(lines_without_sneaked(app.tree), tree);
    QCOMPARE(tree_was_refreshed(app.tree), refreshed);
}

void FilePathActionsTest::unchanged_save_still_writes_and_refreshes() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('same', '/gone/a');"
        "CREATE TABLE update_log (file_path TEXT);"
        "CREATE TRIGGER log_updates AFTER UPDATE ON notes BEGIN "
        "INSERT INTO update_log VALUES (new.file_path); END;");
    PathWickApp& app = harness.start();
    sneak_in_group(harness);
    harness.dialogs().answer_text(QString("same"));

    app.create_edit_note("/gone/a");

    QCOMPARE(to_qt(harness.db().rows("SELECT file_path FROM update_log")), QStringList{"/gone/a"});
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), QStringList{"/gone/a|same"});
    QVERIFY(tree_was_refreshed(app.tree));
}

void FilePathActionsTest::browse_opens_a_window_each_time() {
    AppHarness harness;
    PathWickApp& app = harness.start();

    QVERIFY(click_button(app, "Browse Filepath"));
    QVERIFY(click_button(app, "Browse Filepath"));

    const QList<BrowseWindow*> windows = app.root->findChildren<BrowseWindow*>();
    QCOMPARE(windows.size(), 2);
    for (BrowseWindow* window : windows) {
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QString("Browse Filepath"));
        QCOMPARE(window->windowModality(), Qt::NonModal);
    }
    QVERIFY(harness.dialogs().shown().empty());
}

void FilePathActionsTest::browse_window_picks_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("picked");  // empty: the picker was cancelled
    QTest::addColumn<bool>("stored");     // the picked path already has the note "old"
    QTest::addColumn<bool>("cancel_note");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("window_stays");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("tree");

    const QString file = "{work}/report.txt";
    const QString dir = "{work}/photos";
    QTest::newRow("file picked for a stored path edits that row")
        << "select_file" << file << true << false << "new" << false
        << QStringList{"file |  | ", "note | Edit Note | old"} << QStringList{file + "|new"}
        << QStringList{"[Ungrouped]", "  " + file + " | new | file", "[Current Notes]"};
    QTest::newRow("directory picked for a new path adds it")
        << "select_directory" << dir << false << false << "" << false
        << QStringList{"directory |  | ", "note | Edit Note | "} << QStringList{dir + "|"}
        << QStringList{"[Ungrouped]", "  " + dir + " |  | directory", "[Current Notes]"};
    QTest::newRow("cancelled note after a pick: the window is gone all the same")
        << "select_file" << file << false << true << "" << false
        << QStringList{"file |  | ", "note | Edit Note | "} << QStringList{}
        << QStringList{"[Ungrouped]", "[Current Notes]"};
    QTest::newRow("cancelled file picker keeps the window")
        << "select_file"
        << "" << true << false << "" << true << QStringList{"file |  | "}
        << QStringList{file + "|old"}
        << QStringList{"[Ungrouped]", "  " + file + " | old | file", "[Current Notes]"};
    QTest::newRow("cancelled directory picker keeps the window")
        << "select_directory"
        << "" << false << false << "" << true << QStringList{"directory |  | "} << QStringList{}
        << QStringList{"[Ungrouped]", "[Current Notes]"};
}

void FilePathActionsTest::browse_window_picks() {
    QFETCH(QString, button);
    QFETCH(QString, picked);
    QFETCH(bool, stored);
    QFETCH(bool, cancel_note);
    QFETCH(QString, answer);
    QFETCH(bool, window_stays);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, tree);

    AppHarness harness;
    const TempEnvironment& env = harness.env();
    make_work_files(env);
    picked = with_work_dir(picked, env);
    if (stored) {
        harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('old', '" +
                          with_work_dir("{work}/report.txt", env).toStdString() + "')");
    }
    PathWickApp& app = harness.start();
    if (picked.isEmpty()) {
        harness.dialogs().answer_text(std::nullopt);
    } else {
        harness.dialogs().answer_text(picked);
        harness.dialogs().answer_text(cancel_note ? std::nullopt : std::optional<QString>(answer));
    }

    app.browse_filepath();
    QPointer<BrowseWindow> window = app.root->findChild<BrowseWindow*>();
    QVERIFY(window);
    auto* picker_button = window->findChild<QPushButton*>(button);
    QVERIFY(picker_button);
    picker_button->click();

    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(shown_lines(harness.dialogs()), with_work_dir(shown, env));
    if (window_stays) {
        QTest::qWait(0);
        QVERIFY(window && window->isVisible());
    } else {
        QVERIFY(!window || !window->isVisible());
        QTRY_VERIFY(window.isNull());
    }
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), with_work_dir(notes, env));
    QCOMPARE(tree_lines(app.tree), with_work_dir(tree, env));
}

void FilePathActionsTest::double_click_data() {
    QTest::addColumn<QString>("section");      // empty: a blank area below the rows
    QTest::addColumn<QString>("first_value");  // empty: the section row itself
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("printed");  // the start of what goes to stdout

    const QString error = "warning | Error | Did you double-click a blank area?";
    QTest::newRow("missing path")
        << "Ungrouped"
        << "/gone/x"
        << QStringList{"warning | File Not Found | The file or directory does not exist:\n/gone/x"}
        << "";
    QTest::newRow("current-note row: its label is no path")
        << "Current Notes" << "Current Note 1"
        << QStringList{"warning | File Not Found | The file or directory does not exist:\n"
                       "Current Note 1"}
        << "";
    QTest::newRow("section row") << "G"
                                 << "" << QStringList{} << "";
    QTest::newRow("blank area") << ""
                                << "" << QStringList{} << "";
    // The offscreen platform cannot open documents, so an existing path takes the error path.
    QTest::newRow("existing file the desktop cannot open")
        << "G"
        << "{work}/report.txt" << QStringList{error} << "Error in on_double_click: ";
    QTest::newRow("existing directory the desktop cannot open")
        << "Ungrouped"
        << "{work}/photos" << QStringList{error} << "Error in on_double_click: ";
}

void FilePathActionsTest::double_click() {
    QFETCH(QString, section);
    QFETCH(QString, first_value);
    QFETCH(QStringList, shown);
    QFETCH(QString, printed);

    AppHarness harness;
    const TempEnvironment& env = harness.env();
    make_work_files(env);
    harness.db().exec(with_work_dir("INSERT INTO groups (name) VALUES ('G');"
                                    "INSERT INTO notes (note_text, file_path) VALUES "
                                    "('x', '/gone/x'), ('r', '{work}/report.txt'),"
                                    " ('p', '{work}/photos');"
                                    "INSERT INTO file_groups (file_path, group_id) VALUES "
                                    "('{work}/report.txt', 1);"
                                    "INSERT INTO Current_notes (note_text) VALUES ('c');",
                                    env)
                          .toStdString());
    PathWickApp& app = harness.start();
    app.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
    DragDropTreeview* tree = app.tree;

    QPoint where(5, tree->viewport()->height() - 2);
    if (!section.isEmpty()) {
        QTreeWidgetItem* row = first_value.isEmpty()
                                   ? find_section(tree, section)
                                   : find_row(tree, section, with_work_dir(first_value, env));
        QVERIFY(row);
        where = tree->visualItemRect(row).center();
    }
    QVERIFY(section.isEmpty() == (tree->itemAt(where) == nullptr));

    StreamCapture out(std::cout);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, where);

    QCOMPARE(shown_lines(harness.dialogs()), with_work_dir(shown, env));
    QVERIFY2(out.text().startsWith(printed), qPrintable(out.text()));
    QCOMPARE(out.text().isEmpty(), printed.isEmpty());
}

void FilePathActionsTest::delete_filepath_outcomes_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("memberships");
    QTest::addColumn<QStringList>("tree");

    const QString fixture =
        "INSERT INTO groups (name) VALUES ('G'), ('H');"
        "INSERT INTO notes (note_text, file_path) VALUES ('g', '/gone/g'), ('u', '/gone/u'),"
        " ('q', '/gone/it''s');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 1), ('/gone/u2', 2);";
    const QStringList all_memberships{"/gone/g|1", "/gone/u2|2"};

    QTest::newRow("yes in a group removes note and membership; the section stays")
        << fixture << "G"
        << "/gone/g" << true << QStringList{"/gone/u|u", "/gone/it's|q"}
        << QStringList{"/gone/u2|2"} << QStringList{"[Ungrouped]",
                                                    "  /gone/u | u | directory",
                                                    "  /gone/it's | q | directory",
                                                    "[G]",
                                                    "[H]",
                                                    "[Current Notes]"};
    QTest::newRow("a path in two groups loses both memberships")
        << fixture + "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 2);"
        << "H"
        << "/gone/g" << true << QStringList{"/gone/u|u", "/gone/it's|q"}
        << QStringList{"/gone/u2|2"} << QStringList{"[Ungrouped]",
                                                    "  /gone/u | u | directory",
                                                    "  /gone/it's | q | directory",
                                                    "[G]",
                                                    "[H]",
                                                    "[Current Notes]"};
    QTest::newRow("a quote in the path")
        << fixture << "Ungrouped"
        << "/gone/it's" << true << QStringList{"/gone/g|g", "/gone/u|u"} << all_memberships
        << QStringList{"[Ungrouped]", "  /gone/u | u | directory",
                       "[G]",         "  /gone/g | g | directory",
                       "[H]",         "[Current Notes]"};
    QTest::newRow("no keeps everything")
        << fixture << "G"
        << "/gone/g" << false << QStringList{"/gone/g|g", "/gone/u|u", "/gone/it's|q"}
        << all_memberships
        << QStringList{"[Ungrouped]",
                       "  /gone/u | u | directory",
                       "  /gone/it's | q | directory",
                       "[G]",
                       "  /gone/g | g | directory",
                       "[H]",
                       "[Current Notes]"};
}

void FilePathActionsTest::delete_filepath_outcomes() {
    QFETCH(QString, fixture);
    QFETCH(QString, section);
    QFETCH(QString, path);
    QFETCH(bool, yes);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, memberships);
    QFETCH(QStringList, tree);

    AppHarness harness;
    harness.db().exec(fixture.toStdString());
    PathWickApp& app = harness.start();
    QTreeWidgetItem* row = find_row(app.tree, section, path);
    QVERIFY(row);
    select_only(row);
    sneak_in_group(harness);
    harness.dialogs().answer_question(yes);

    QVERIFY(click_button(app, "Delete Filepath"));

    QCOMPARE(shown_lines(harness.dialogs()),
             QStringList{"question | Confirm | Are you sure you want to delete all notes for '" +
                         path + "'?"});
    QCOMPARE(to_qt(harness.db().rows(kNotesSql)), notes);
    QCOMPARE(to_qt(harness.db().rows(kMembershipsSql)), memberships);
    QCOMPARE(lines_without_sneaked(app.tree), tree);
    QVERIFY(tree_was_refreshed(app.tree));
}

QTEST_MAIN(FilePathActionsTest)
#include "test_file_path_actions.moc"
