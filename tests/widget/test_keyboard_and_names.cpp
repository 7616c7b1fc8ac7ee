// The program without a mouse, and as a screen reader sees it: typing goes
// into the note editor at once, Enter and Delete work in the tree, Escape
// closes the small windows (not the note editor), every control has a name
// and every window reports itself as a frame.
#include <QAccessible>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include "action_checks.h"
#include "app/actions/browse_window.h"
#include "app/actions/move_filepath_window.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/find_field.h"
#include "ui/main_window.h"
#include "ui/note_dialog.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// The path /gone/a has no group and so shows under Ungrouped, while /gone/g shows under G. The
// group id 1 relies on G being the first row put into an empty table.
const char kFixture[] =
    "INSERT INTO groups (name) VALUES ('G');"
    "INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a'), ('g', '/gone/g');"
    "INSERT INTO file_groups (file_path, group_id) VALUES ('/gone/g', 1);"
    "INSERT INTO Current_notes (note_text) VALUES ('c');";

// The interface belongs to Qt's accessibility cache, so callers must not delete it. It can be null
// when Qt has none for the object.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The program on kFixture, its window shown.
PathWickApp& shown_on_fixture(AppHarness& harness) {
    // The rows go in before the program starts, so that it finds them when it first fills its
    // tree.
    harness.db().exec(kFixture);
    PathWickApp& app = harness.start();
    app.show_window();
    return app;
}

}  // namespace

// The tests share no state: each builds its own dialog or its own harness with a new program, so a
// row deleted in one cannot be missed in another.
class KeyboardAndNamesTest : public QObject {
    Q_OBJECT

  private slots:
    void typing_goes_into_the_note_at_once();
    void escape_keeps_the_note_editor_open();
    void keys_in_the_tree_data();
    void keys_in_the_tree();
    void escape_closes_the_small_windows_data();
    void escape_closes_the_small_windows();
    void windows_are_frames_and_controls_have_names();
    void rows_are_named_by_their_paths_data();
    void rows_are_named_by_their_paths();
    void the_window_shows_what_the_keys_do_data();
    void the_window_shows_what_the_keys_do();
};

// The keys go to whichever widget has the focus, not to the text box by name, so the test fails if
// the dialog does not focus its editor by itself. "typed" landing before "kept " shows that the
// cursor starts ahead of the existing text.
void KeyboardAndNamesTest::typing_goes_into_the_note_at_once() {
    NoteDialog dialog(nullptr, "Edit Note", "kept ", ThemeColours{});
    dialog.show();
    // Until the window is active there may be no focus widget, and the key clicks would have no
    // target.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    QCOMPARE(dialog.text_box()->toPlainText(), QString("typed") + "kept ");
}

// Escape closes an ordinary QDialog, which here would cost the user a half-written note. The text
// is compared too, since staying open is no help if the key clears it.
void KeyboardAndNamesTest::escape_keeps_the_note_editor_open() {
    NoteDialog dialog(nullptr, "Edit Note", "", ThemeColours{});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(QApplication::focusWidget(), "half a note");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.text_box()->toPlainText(), QString("half a note"));
}

// An empty row stands for the section's own line. The answers are handed to the scripted dialogs
// in advance, and shown lists the message boxes expected, each as its kind, title and text.
void KeyboardAndNamesTest::keys_in_the_tree_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("notes");  // the stored paths afterwards

    // Nothing exists at /gone/a, so opening it ends in a warning that can be compared and no other
    // program is launched. The warning needs no scripted answer.
    QTest::newRow("Enter opens a path as a double-click does")
        << "Ungrouped"
        << "/gone/a" << int(Qt::Key_Return) << QStringList{}
        << QStringList{"warning | File Not Found | The file or directory does not exist:\n/gone/a"}
        << "/gone/a /gone/g";
    QTest::newRow("Enter on a section opens nothing")
        << "G"
        << "" << int(Qt::Key_Return) << QStringList{} << QStringList{} << "/gone/a /gone/g";
    QTest::newRow("Delete deletes the path after asking")
        << "G" << "/gone/g" << int(Qt::Key_Delete) << QStringList{"yes"}
        << QStringList{"question | Confirm | Are you sure you want to delete all notes for "
                       "'/gone/g'?"}
        << "/gone/a";
    // The same question is asked as for yes, but both stored paths must remain afterwards.
    QTest::newRow("Delete answered no keeps it")
        << "Ungrouped" << "/gone/a" << int(Qt::Key_Delete) << QStringList{"no"}
        << QStringList{"question | Confirm | Are you sure you want to delete all notes for "
                       "'/gone/a'?"}
        << "/gone/a /gone/g";
}

void KeyboardAndNamesTest::keys_in_the_tree() {
    QFETCH(QString, section);
    QFETCH(QString, row);
    QFETCH(int, key);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);
    QFETCH(QString, notes);

    AppHarness harness;
    PathWickApp& app = shown_on_fixture(harness);
    const QModelIndex item =
        row.isEmpty() ? find_section(app.tree(), section) : find_row(app.tree(), section, row);
    QVERIFY(item.isValid());
    // The key acts on the current row, so the row has to be made current before the key is sent.
    app.tree()->setCurrentIndex(item);
    app.tree()->setFocus();
    // The answers must be in place before the key is pressed, because the question can come up
    // while the key press is still being handled.
    script(harness.dialogs(), answers);

    QTest::keyClick(app.tree(), Qt::Key(key));
    // Whether a path exists is looked up apart from the key press, so the test waits for the
    // lookups before it compares what was shown.
    wait_for_path_lookups(app.tree());

    QCOMPARE(shown_lines(harness.dialogs()), shown);
    // An answer left over means that an expected question was never asked.
    QVERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(to_qt(harness.db().rows("SELECT file_path FROM notes ORDER BY id")).join(' '), notes);
}

void KeyboardAndNamesTest::escape_closes_the_small_windows_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Browse Filepath") << "browse";
    QTest::newRow("Move Filepath") << "move";
}

void KeyboardAndNamesTest::escape_closes_the_small_windows() {
    QFETCH(QString, window);
    AppHarness harness;
    PathWickApp& app = harness.start();
    app.show_window();
    // The QPointer turns null when the window is destroyed, so the test can tell a deleted window
    // from one merely hidden. The cast gives both branches of the conditional a common pointer
    // type.
    QPointer<QWidget> shown = window == "browse"
                                  ? static_cast<QWidget*>(new BrowseWindow(app.file_notes(), app.dialogs(), app.theme(), app.window()))
                                  : new MoveFilepathWindow(app.groups(), app.theme(), app.window(), "/a", {"Work"});
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    // A window can be active with no child focused. The key then goes to the window itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown.data(),
                    Qt::Key_Escape);
    // The check is repeated for a while because a window that deletes itself on closing may go
    // only when the event loop next runs.
    QTRY_VERIFY(shown.isNull());
}

// The windows are built but never shown, since roles, names and relations can be read without
// that.
void KeyboardAndNamesTest::windows_are_frames_and_controls_have_names() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    auto* browse = new BrowseWindow(app.file_notes(), app.dialogs(), app.theme(), app.window());
    auto* move = new MoveFilepathWindow(app.groups(), app.theme(), app.window(), "/a", {"Work"});
    for (QWidget* window : {static_cast<QWidget*>(app.window()), static_cast<QWidget*>(browse),
                            static_cast<QWidget*>(move)}) {
        QVERIFY(accessible(window));
        // Qt reports a QDialog as a dialog by default, so the Window role has to be given to such
        // a window on purpose.
        QCOMPARE(accessible(window)->role(), QAccessible::Window);
    }
    QCOMPARE(accessible(app.tree())->text(QAccessible::Name), QString("Paths and notes"));
    // Qt's own list, with its items and its action to open it, named by its
    // label (on Linux through the label relation: its name is what it shows).
    QAccessibleInterface* list = accessible(move->group_list());
    QCOMPARE(list->role(), QAccessible::ComboBox);
    QCOMPARE(list->text(QAccessible::Value), QString("Work"));
    const auto labels = list->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), QString("Select a group:"));
    QVERIFY(list->actionInterface());
    QVERIFY(list->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    NoteDialog dialog(nullptr, "Edit Note", "", ThemeColours{});
    QCOMPARE(accessible(dialog.text_box())->text(QAccessible::Name), QString("Note"));
    // Every control of the main window is named.
    for (QWidget* control : app.window()->findChildren<QWidget*>()) {
        // Only controls that the keyboard or mouse can focus need a name here. isVisibleTo asks
        // whether a control would show if the window did; isVisible would be false for all of them
        // in this unshown window, and the loop would check nothing.
        if (!control->focusPolicy() || !control->isVisibleTo(app.window())) continue;
        QVERIFY2(
            !accessible(control)->text(QAccessible::Name).isEmpty(),
            qPrintable(control->metaObject()->className() + QString(" ") + control->objectName()));
    }
    // These windows are never closed, so they are deleted by hand while the harness and the
    // objects passed to them still exist.
    delete browse;
    delete move;
}

// Rows are counted down the open tree, section lines included: Ungrouped is 0, /gone/a is 1, G is
// 2, /gone/g is 3, Current Notes is 4 and its note is 5. A change to the fixture shifts these
// numbers.
void KeyboardAndNamesTest::rows_are_named_by_their_paths_data() {
    QTest::addColumn<int>("row");  // in the order shown, every section open
    QTest::addColumn<QString>("name");
    QTest::newRow("a section") << 0 << "Ungrouped";
    QTest::newRow("a path where nothing is") << 1 << "/gone/a \u2014 Nothing exists at this path.";
    QTest::newRow("a group's path") << 3 << "/gone/g \u2014 Nothing exists at this path.";
    QTest::newRow("a Current note") << 5 << "Current Note 1";
}

// The first cell of a row is where the keyboard lands; on a path row it shows
// no text, and a screen reader hears the path there.
void KeyboardAndNamesTest::rows_are_named_by_their_paths() {
    QFETCH(int, row);
    QFETCH(QString, name);
    AppHarness harness;
    PathWickApp& app = shown_on_fixture(harness);
    tree_lines(app.tree());  // the rows' kinds are known
    // The table interface numbers the rows as displayed, without regard to their depth in the
    // tree, which is why one row number is enough to reach a path inside a group.
    QAccessibleTableInterface* table = accessible(app.tree())->tableInterface();
    QVERIFY(table);
    QAccessibleInterface* first_cell = table->cellAt(row, kTreeColumn);
    QVERIFY(first_cell);
    QCOMPARE(first_cell->text(QAccessible::Name), name);
}

namespace {

// What the pointer resting on `point` of the tree's empty space shows.
QString tooltip_over_empty_space(QTreeView* tree) {
    // The point is five pixels above the bottom edge, where the fixture's few rows should not
    // reach.
    const QPoint point(tree->viewport()->width() / 2, tree->viewport()->height() - 5);
    // If a row does reach it, this text is returned in place of a tooltip. It holds none of the
    // expected words, so the test fails and its message says why.
    if (tree->indexAt(point).isValid()) return "(a row is there)";
    // The event is sent straight to the viewport, so there is no hover delay to wait for. It needs
    // the same point twice, in the viewport's and in the screen's coordinates.
    QHelpEvent help(QEvent::ToolTip, point, tree->viewport()->mapToGlobal(point));
    QApplication::sendEvent(tree->viewport(), &help);
    return QToolTip::text();
}

}  // namespace

void KeyboardAndNamesTest::the_window_shows_what_the_keys_do_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("told");  // each in the text shown there
    // The shortcut is asked of Qt in the platform's own spelling, because both the keys and the
    // way they are written differ between systems.
    const QString find_key = QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText);
    const QStringList row_keys{"Enter", "F2", "Delete", "right-click"};
    QTest::newRow("a path's cell, its path whole")
        << "path cell" << row_keys + QStringList{"/gone/a"};
    QTest::newRow("a path row's first cell") << "first cell" << row_keys + QStringList{"/gone/a"};
    // Enter is not among the keys expected for a Current note, unlike for a path row.
    QTest::newRow("a Current note's label")
        << "current note" << QStringList{"F2", "Delete", "right-click", "Current Note 1"};
    QTest::newRow("the tree's empty space") << "empty space" << row_keys + QStringList{find_key};
    QTest::newRow("the tree, to screen readers")
        << "description" << row_keys + QStringList{find_key};
    QTest::newRow("the find field, always there") << "find field" << QStringList{"Find", find_key};
}

// Every way to act on a row, and the find, is told somewhere in the window
// without a button of its own.
void KeyboardAndNamesTest::the_window_shows_what_the_keys_do() {
    QFETCH(QString, where);
    QFETCH(QStringList, told);
    AppHarness harness;
    PathWickApp& app = shown_on_fixture(harness);
    // The empty-space case measures the viewport, so the window must be on screen with its layout
    // done first.
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    const QModelIndex path = find_row(app.tree(), "Ungrouped", "/gone/a");
    QVERIFY(path.isValid());
    // This stays empty if no case below matches, so a misspelt place in the table fails at its
    // first expected word.
    QString shown;
    if (where == "path cell")
        shown = path.siblingAtColumn(kFilepathColumn).data(Qt::ToolTipRole).toString();
    if (where == "first cell")
        shown = path.siblingAtColumn(kTreeColumn).data(Qt::ToolTipRole).toString();
    if (where == "current note") {
        shown = find_row(app.tree(), "Current Notes", "Current Note 1")
                    .data(Qt::ToolTipRole)
                    .toString();
    }
    if (where == "empty space") shown = tooltip_over_empty_space(app.tree());
    if (where == "description") shown = accessible(app.tree())->text(QAccessible::Description);
    if (where == "find field") {
        // No find key has been pressed, so this shows that the field is there from the start.
        QVERIFY(app.window()->find_field()->isVisible());
        shown = app.window()->find_field()->placeholderText();
    }
    // Each part is looked for separately and in any case, so the wording around the keys may
    // change without breaking the test.
    for (const QString& part : told) {
        QVERIFY2(shown.contains(part, Qt::CaseInsensitive), qPrintable(part + " not in: " + shown));
    }
}

QTEST_MAIN(KeyboardAndNamesTest)
#include "test_keyboard_and_names.moc"
