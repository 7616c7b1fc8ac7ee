// Current notes: add, edit, delete, and how their numbers behave.
#include <QTest>
#include <QTreeView>
#include <optional>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Runs the add, edit and delete actions for current notes and compares three results: the dialogs
// shown, the table's rows and the tree's lines. Each test seeds data, starts the app, selects a
// row, scripts the dialog's answer and only then triggers the action, because the answer has to be
// waiting when the dialog opens. The selection decides whether the create/edit action adds or
// edits. Where a refill matters, a group is slipped into the database after the start, so that a
// refilled tree can be told from an untouched one.
const char kCurrentNotesSql[] = "SELECT id, note_text FROM Current_notes ORDER BY id";

// The number is the note's id, not its position: once note 2 is deleted, number 3 still finds the
// note with id 3.
QModelIndex current_note_row(QTreeView* tree, int number) {
    return find_row(tree, "Current Notes", QString("Current Note %1").arg(number));
}

// One row of create_edit_outcomes.
struct CreateEditCase {
    QString selected{};               // "", "file", "section" or "note 2"
    std::optional<QString> answer{};  // nullopt: the dialog is cancelled
    QString dialog{};                 // "kind | title | initial text"
    // The whole table afterwards, each row as "id|text".
    QStringList notes{};
    bool refreshed = false;
};

}  // namespace

// QTest can carry the struct through addColumn and QFETCH only as a known metatype. The macro has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CreateEditCase)

class CurrentNoteActionsTest : public QObject {
    Q_OBJECT

  private slots:
    void create_edit_outcomes_data();
    void create_edit_outcomes();
    void vanished_note_opens_no_dialog();
    void delete_current_note_data();
    void delete_current_note();
    void numbers_after_deleting_data();
    void numbers_after_deleting();
};

void CurrentNoteActionsTest::create_edit_outcomes_data() {
    QTest::addColumn<CreateEditCase>("c");

    const QStringList unchanged{"1|one", "2|two"};
    // The text after the last bar is what the dialog starts with: nothing when adding, the note's
    // present text when editing.
    const QString add = "note | Add Current Note | ";
    const QString edit = "note | Edit Current Note | two";

    QTest::newRow("nothing selected adds") << CreateEditCase{
        .selected = "",
        .answer = QString("three"),
        .dialog = add,
        .notes = {"1|one", "2|two", "3|three"},
        .refreshed = true,
    };
    QTest::newRow("a file row selected adds") << CreateEditCase{
        .selected = "file",
        .answer = QString("three"),
        .dialog = add,
        .notes = {"1|one", "2|two", "3|three"},
        .refreshed = true,
    };
    // The answer has two lines so that the shortened row text is covered too; the table must still
    // hold both lines.
    QTest::newRow("the Current Notes section selected adds") << CreateEditCase{
        .selected = "section",
        .answer = QString("three\nlines"),
        .dialog = add,
        .notes = {"1|one", "2|two", "3|three\nlines"},
        .refreshed = true,
    };
    // An empty answer ends like a cancel: the dialog was shown, but nothing is written and the
    // tree is not refilled.
    QTest::newRow("empty text adds nothing") << CreateEditCase{
        .selected = "",
        .answer = QString(""),
        .dialog = add,
        .notes = unchanged,
        .refreshed = false,
    };
    QTest::newRow("cancel adds nothing") << CreateEditCase{
        .selected = "",
        .answer = std::nullopt,
        .dialog = add,
        .notes = unchanged,
        .refreshed = false,
    };
    QTest::newRow("a current-note row is edited") << CreateEditCase{
        .selected = "note 2",
        .answer = QString("second"),
        .dialog = edit,
        .notes = {"1|one", "2|second"},
        .refreshed = true,
    };
    // The rows alone look the same as after a cancel; only the refill tells the two apart.
    QTest::newRow("an unchanged edit is written") << CreateEditCase{
        .selected = "note 2",
        .answer = QString("two"),
        .dialog = edit,
        .notes = unchanged,
        .refreshed = true,
    };
    QTest::newRow("empty text leaves the note") << CreateEditCase{
        .selected = "note 2",
        .answer = QString(""),
        .dialog = edit,
        .notes = unchanged,
        .refreshed = false,
    };
    QTest::newRow("cancel leaves the note") << CreateEditCase{
        .selected = "note 2",
        .answer = std::nullopt,
        .dialog = edit,
        .notes = unchanged,
        .refreshed = false,
    };
}

void CurrentNoteActionsTest::create_edit_outcomes() {
    QFETCH(CreateEditCase, c);

    AppHarness harness;
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('f', '/gone/f');"
        "INSERT INTO Current_notes (note_text) VALUES ('one'), ('two');");
    PathWickApp& app = harness.start();
    // A selection word that matches none of these leaves the tree as it started, so a mistyped
    // case would quietly run as "nothing selected".
    if (c.selected == "file") select_only(find_row(app.tree(), "Ungrouped", "/gone/f"));
    if (c.selected == "section") select_only(find_section(app.tree(), "Current Notes"));
    if (c.selected == "note 2") select_only(current_note_row(app.tree(), 2));
    // Has to come after the start and before the click: earlier, the first fill would already show
    // the group; later, the refill would miss it.
    sneak_in_group(harness);
    harness.dialogs().answer_text(c.answer);

    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    // A refill that the rows alone could not show comes from the database thread.
    QTRY_VERIFY(!app.shown_tree().shown_fill_pending());

    // Compares the whole list, so a second dialog or an error message fails the case as well.
    QCOMPARE(shown_lines(harness.dialogs()), QStringList{c.dialog});
    QCOMPARE(to_qt(harness.db().rows(kCurrentNotesSql)), c.notes);
    QCOMPARE(tree_was_refreshed(app.tree()), c.refreshed);
    if (c.refreshed) {
        QStringList expected{"[Ungrouped]", "  /gone/f | f | directory", "[Current Notes]"};
        for (const QString& note : c.notes) {
            // For "3|three\nlines" the bar is at 1 and the line break at 5 of the remaining text,
            // giving the row "  Current Note 3 | three… | -". Cutting at the first bar is enough,
            // since an id has only digits.
            const qsizetype bar = note.indexOf('|');
            // A row shows a note's first line, with "…" when more follows.
            const QString text = note.mid(bar + 1);
            const qsizetype line_end = text.indexOf('\n');
            const QString shown = line_end < 0 ? text : text.left(line_end) + QChar(0x2026);
            expected << "  Current Note " + note.left(bar) + " | " + shown + " | -";
        }
        QCOMPARE(lines_without_sneaked(app.tree()), expected);
    }
}

// The row is deleted behind the app's back, so the tree still offers note 2. The click must
// neither open an editor for it nor fall back to adding a note, and the other note stays as it
// was.
void CurrentNoteActionsTest::vanished_note_opens_no_dialog() {
    AppHarness harness;
    harness.db().exec("INSERT INTO Current_notes (note_text) VALUES ('one'), ('two');");
    PathWickApp& app = harness.start();
    select_only(current_note_row(app.tree(), 2));
    harness.db().exec("DELETE FROM Current_notes WHERE id = 2");

    QVERIFY(click_button(app, "Create/Edit Current Notes"));

    QVERIFY(harness.dialogs().shown().empty());
    QCOMPARE(to_qt(harness.db().rows(kCurrentNotesSql)), QStringList{"1|one"});
}

void CurrentNoteActionsTest::delete_current_note_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("tree");

    // The file note labelled "Current Note 2" stays in both cases, and note 3 keeps its number
    // instead of moving up.
    QTest::newRow("yes deletes the note by its number")
        << true << QStringList{"1|one", "3|three"}
        << QStringList{"[Ungrouped]", "  Current Note 2 | f | directory", "[Current Notes]",
                       "  Current Note 1 | one | -", "  Current Note 3 | three | -"};
    QTest::newRow("no keeps it") << false << QStringList{"1|one", "2|two", "3|three"}
                                 << QStringList{"[Ungrouped]",
                                                "  Current Note 2 | f | directory",
                                                "[Current Notes]",
                                                "  Current Note 1 | one | -",
                                                "  Current Note 2 | two | -",
                                                "  Current Note 3 | three | -"};
}

void CurrentNoteActionsTest::delete_current_note() {
    QFETCH(bool, yes);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, tree);

    AppHarness harness;
    // A file note whose path reads like the label must not be touched.
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('f', 'Current Note 2');"
        "INSERT INTO Current_notes (note_text) VALUES ('one'), ('two'), ('three');");
    PathWickApp& app = harness.start();
    select_only(current_note_row(app.tree(), 2));
    sneak_in_group(harness);
    harness.dialogs().answer_question(yes);

    // The same button serves file notes and current notes, so the selected row has to decide which
    // table is touched.
    QVERIFY(click_button(app, "Delete Filepath"));

    QCOMPARE(
        shown_lines(harness.dialogs()),
        QStringList{"question | Confirm | Are you sure you want to delete this Current note?"});
    QCOMPARE(to_qt(harness.db().rows(kCurrentNotesSql)), notes);
    QCOMPARE(to_qt(harness.db().rows("SELECT file_path, note_text FROM notes")),
             QStringList{"Current Note 2|f"});
    QCOMPARE(lines_without_sneaked(app.tree()), tree);
    // Holds for both answers: the tree is refilled even when the user says no and nothing was
    // deleted.
    QVERIFY(tree_was_refreshed(app.tree()));
}

// A new note gets the highest remaining number plus one. Deleting 2 of 1 to 3 leaves 3 as the
// highest, so the next is 4; deleting 3 leaves 2, so 3 is used again.
void CurrentNoteActionsTest::numbers_after_deleting_data() {
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("labels");  // after deleting, then adding "new"

    QTest::newRow("deleting 2 of 1..3 leaves a gap; the new note is 4")
        << 2 << QStringList{"Current Note 1", "Current Note 3", "Current Note 4"};
    QTest::newRow("deleting the highest: the new note takes its number")
        << 3 << QStringList{"Current Note 1", "Current Note 2", "Current Note 3"};
}

void CurrentNoteActionsTest::numbers_after_deleting() {
    QFETCH(int, deleted);
    QFETCH(QStringList, labels);

    AppHarness harness;
    PathWickApp& app = harness.start();
    for (const char* text : {"one", "two", "three"}) {
        harness.dialogs().answer_text(QString(text));
        app.current_notes().create_edit_Current_note();
        // With a current note still selected, the next call would edit it instead of adding one.
        // The same goes for the clearing after the delete.
        app.tree()->clearSelection();
    }
    select_only(current_note_row(app.tree(), deleted));
    harness.dialogs().answer_question(true);
    app.file_notes().delete_filepath();
    app.tree()->clearSelection();
    harness.dialogs().answer_text(QString("new"));
    app.current_notes().create_edit_Current_note();

    QStringList shown_labels;
    const QModelIndex section = find_section(app.tree(), "Current Notes");
    for (int i = 0; i < row_count(section); ++i) {
        shown_labels << text(row_at(section, i), kFilepathColumn);
    }
    QCOMPARE(shown_labels, labels);
    // Two notes remain after the delete, so the new one, having the highest number, is at index 2
    // in both cases.
    QCOMPARE(text(row_at(section, 2), kNotesColumn), QString("new"));
    QVERIFY(harness.dialogs().all_answers_used());
}

QTEST_MAIN(CurrentNoteActionsTest)
#include "test_current_note_actions.moc"
