// The real note dialog and the program's other real dialogs, offscreen: what
// "Save", "Cancel" and the close button give, the keys it leaves alone, its
// layout, and the modality that keeps the tray icon usable.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/actions/browse_window.h"
#include "app/pathwick_app.h"
#include "support/fake_hotkey_listener.h"
#include "support/file_bytes.h"
#include "support/fixture_db.h"
#include "support/temp_home.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/note_dialog.h"
#include "ui/note_queue.h"
#include "ui/path_elision.h"

using namespace pathwick;
using namespace pathwick::testkit;
using namespace Qt::StringLiterals;

namespace {

// Milliseconds, counted from the call to when_shown, not from the moment a dialog opens. The tests
// answer dialogs whose calls block, so without this limit a dialog of the wrong type would hold
// the whole run.
constexpr int kGiveUpMs = 5000;

// The application with Qt's own dialogs, in a temporary environment.
struct RealDialogsApp {
    RealDialogsApp() {
        StartupOptions options;
        // The lambda owns the registry through its shared pointer, so the listeners made by this
        // factory share one registry, and it lives for as long as the factory or a copy of it
        // does.
        options.make_listener = [registry = std::make_shared<FakeHotkeyRegistry>()] {
            return std::make_unique<FakeHotkeyListener>(registry);
        };
        app = std::make_unique<PathWickApp>(std::move(options));
    }

    // Declared before `app` on purpose: members are built in this order, so the temporary home
    // exists before the constructor body creates the application. They are destroyed in reverse,
    // so the application goes while its home is still there.
    TempHome env;
    std::unique_ptr<PathWickApp> app;
};

void reject_open_dialogs() {
    // Rejecting a dialog ends its own event loop, so the blocked call that opened it returns to
    // the test.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible()) dialog->reject();
    }
}

// Once a dialog's own wait has shown a T, calls `act` with it. A dialog that
// never shows up is given up on (every open dialog is rejected), so that the
// test fails on `found` instead of waiting for ever.
template <typename T>
void when_shown(std::function<void(T*)> act, bool* found) {
    // Has to be armed before the call that opens the dialog, since that call returns only once the
    // dialog is answered. The dialog's own event loop then fires this timer. Having qApp as parent
    // keeps it alive after this function returns.
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, clock, found] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(widget);
            if (dialog && dialog->isVisible()) {
                // Stopped before `act` runs: `act` may process events itself, as settle() does,
                // and a running timer would then find the same dialog and call `act` a second
                // time. deleteLater is needed because this code runs inside the timer's own
                // signal.
                timer->stop();
                timer->deleteLater();
                *found = true;
                // By now `act` may refer to locals of the test: the test function is still on the
                // stack, blocked in the call that opened the dialog.
                act(dialog);
                // Leaves the loop at once, because `act` usually closes the dialog and the
                // remaining pointers in the list may no longer be valid.
                return;
            }
        }
        // Reached only when no visible T was found on this tick. `*found` keeps its initial false,
        // and rejecting what is open unblocks the test so that it can report the failure.
        if (clock->elapsed() > kGiveUpMs) {
            timer->stop();
            timer->deleteLater();
            reject_open_dialogs();
        }
    });
    // An interval of zero fires each time the event loop has nothing else to handle, so the dialog
    // is answered soon after it becomes visible.
    timer->start(0);
}

// Opens the note dialog through the program's dialogs and lets `act` answer it.
std::optional<QString> run_note_dialog(PathWickApp& app, const QString& initial,
                                       std::function<void(NoteDialog*)> act, bool* found) {
    // The order matters: note_dialog blocks until the dialog is answered, so a watcher armed after
    // it would come too late.
    when_shown<NoteDialog>(std::move(act), found);
    return app.dialogs().note_dialog("Edit Note", initial);
}

QRect geometry_in(QWidget* widget, QWidget* window) {
    // mapTo gives the position in the window's coordinates, so widgets can be compared even if
    // they sit in different containers.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// How far a button sits from the dialog's corners.
struct CornerGaps {
    // Pixels between facing edges. QRect's right() and bottom() name the last pixel inside, so a
    // button flush with the edge has a gap of 0.
    int cancel_left, cancel_bottom, save_right, save_bottom;
    bool operator==(const CornerGaps&) const = default;
};

CornerGaps corner_gaps(NoteDialog* dialog) {
    const QRect cancel = geometry_in(dialog->cancel_button(), dialog);
    const QRect save = geometry_in(dialog->save_button(), dialog);
    // rect() starts at 0,0. In a dialog 400 wide all.right() is 399, so a Save button whose last
    // pixel column is 389 has a right gap of 10.
    const QRect all = dialog->rect();
    return {cancel.left() - all.left(), all.bottom() - cancel.bottom(), all.right() - save.right(),
            all.bottom() - save.bottom()};
}

// Lets a resize reach the window and its layout.
void settle() {
    // Layout changes arrive as posted events, so sizes read straight after resize() could be the
    // old ones. The wait runs the event loop for 20 ms.
    QTest::qWait(20);
}

// A path in this system's spelling.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The paths `names` waiting in `queue`, the first `taken` of them opened.
void fill_queue(NoteQueue& queue, const QStringList& names, int taken) {
    queue.add(names);
    // The taken names are thrown away; only the queue's state matters. With names a and b and
    // `taken` 1, a counts as the path now being edited and b is left waiting.
    for (int i = 0; i < taken; ++i) queue.take_next();
}

// An editor shown and active, its text box focused with the cursor at the end.
struct ShownEditor {
    // Shown with show() and not run as a blocking call, so the test drives the editor directly and
    // needs no when_shown. `editing` may carry a pointer to a queue, which must then outlive this
    // object.
    ShownEditor(const NoteEditing& editing) : dialog(nullptr, editing, ThemeColours{}) {
        dialog.show();
        // Kept in a field for the test to check: a failing QVERIFY in here would only leave the
        // constructor, and the test would go on with an inactive window that cannot take the
        // focus.
        active = QTest::qWaitForWindowActive(&dialog);
        dialog.text_box()->setFocus();
        // Keys sent later are added after the initial text: "ab" followed by the key C becomes
        // "abc".
        dialog.text_box()->moveCursor(QTextCursor::End);
    }
    NoteDialog dialog;
    bool active = false;
};

// The widget with the keyboard focus, by object name.
QString focused_name() {
    QWidget* focused = QApplication::focusWidget();
    // The focus widget is null when no window of the application is active. The placeholder turns
    // that into a readable mismatch instead of a null access.
    return focused ? focused->objectName() : QString("(none)");
}

}  // namespace

namespace QTest {
template <>
char* toString(const CornerGaps& gaps) {
    // QCOMPARE calls this to print both values when they differ. qstrdup makes a copy that
    // outlives the temporary byte array, allocated with new[], so it has to be freed with
    // delete[].
    return qstrdup(QString("cancel left %1 bottom %2, save right %3 bottom %4")
                       .arg(gaps.cancel_left)
                       .arg(gaps.cancel_bottom)
                       .arg(gaps.save_right)
                       .arg(gaps.save_bottom)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

// QTest runs the private slots in the order declared here, with initTestCase once before the rest.
// A slot ending in _data fills the table for the slot of the same name without that ending, which
// then runs once per row.
class NoteDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void save_trims_data();
    void save_trims();
    void cancel_and_close_give_nothing_data();
    void cancel_and_close_give_nothing();
    void escape_does_nothing_data();
    void escape_does_nothing();
    void return_and_enter_data();
    void return_and_enter();
    void grows_with_buttons_in_the_corners();
    void wraps_words_and_splits_only_words_wider_than_the_box_data();
    void wraps_words_and_splits_only_words_wider_than_the_box();
    void paragraph_of_megabytes_keeps_the_box_usable_data();
    void paragraph_of_megabytes_keeps_the_box_usable();
    void open_dialog_blocks_only_the_main_window();
    void browse_with_the_real_pickers_data();
    void browse_with_the_real_pickers();
    void dialogs_are_modal_to_the_main_window_data();
    void dialogs_are_modal_to_the_main_window();
    void stored_texts_show_literally_data();
    void stored_texts_show_literally();
    void elided_path_keeps_the_name_data();
    void elided_path_keeps_the_name();
    void path_line_fits_the_dialog();
    void place_and_skip_follow_the_queue();
    void tab_moves_through_the_buttons_data();
    void tab_moves_through_the_buttons();
    void keys_save_cancel_and_skip_data();
    void keys_save_cancel_and_skip();
};

void NoteDialogTest::initTestCase() {
    // As in the program, which lives in the tray: closing a window never quits.
    QApplication::setQuitOnLastWindowClosed(false);
}

void NoteDialogTest::save_trims_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("saved");

    QTest::newRow("spaces around") << "  note  "
                                   << "note";
    QTest::newRow("tabs and line breaks around") << "\t\n note \n\t"
                                                 << "note";
    QTest::newRow("no-break spaces around") << u"\u00A0note\u00A0"_s << "note";
    QTest::newRow("line and paragraph separators around") << u"\u2028note\u2029"_s << "note";
    QTest::newRow("information separators around") << u"\x1Cnote\x1F"_s << "note";
    QTest::newRow("ideographic, thin and narrow spaces around")
        << u"\u3000\u2009note\u202F\u205F"_s << "note";
    // U+200B is a format character in Unicode and not white space, despite its name, so the
    // trimming must leave it at both ends.
    QTest::newRow("zero-width space is not white space")
        << u"\u200Bnote\u200B"_s << u"\u200Bnote\u200B"_s;
    QTest::newRow("inner line break kept") << " first\nsecond "
                                           << "first\nsecond";
    QTest::newRow("inner blank line and indent kept") << "a\n\n   b\n"
                                                      << "a\n\n   b";
    QTest::newRow("inner tab kept") << "a\tb"
                                    << "a\tb";
    QTest::newRow("inner no-break space kept") << u" a\u00A0b "_s << u"a\u00A0b"_s;
    QTest::newRow("inner line separator kept") << u"a\u2028b"_s << u"a\u2028b"_s;
    // Empty text is still a saved result: the test requires a value here, which is what sets it
    // apart from a cancelled dialog.
    QTest::newRow("white space only gives empty text") << u" \t\n\u00A0\u2028 "_s << "";
    QTest::newRow("nothing gives empty text") << ""
                                              << "";
}

void NoteDialogTest::save_trims() {
    QFETCH(QString, text);
    QFETCH(QString, saved);

    RealDialogsApp real;
    bool found = false;
    when_shown<NoteDialog>([](NoteDialog* dialog) { dialog->save_button()->click(); }, &found);
    // Goes through edit_note, which returns two strings where note_dialog returns one: the trimmed
    // text and the content as typed.
    const std::optional<SavedNote> result = real.app->dialogs().edit_note({"Edit Note", text});

    QVERIFY(found);
    QVERIFY(result.has_value());
    // For the row "  note  " `text` must be "note", while `typed` below must still have the
    // spaces.
    QCOMPARE(result->text, saved);
    // What reopens the editor after a failed save: the box's content as it
    // was, in which a paragraph separator is a line break.
    QCOMPARE(result->typed, QString(text).replace(QChar::ParagraphSeparator, u'\n'));
}

void NoteDialogTest::cancel_and_close_give_nothing_data() {
    QTest::addColumn<bool>("close_button");  // the window's close button, else "Cancel"

    QTest::newRow("Cancel") << false;
    QTest::newRow("close button") << true;
}

void NoteDialogTest::cancel_and_close_give_nothing() {
    QFETCH(bool, close_button);

    RealDialogsApp real;
    bool found = false;
    const std::optional<QString> result = run_note_dialog(
        *real.app, "stored",
        [close_button](NoteDialog* dialog) {
            // Differs from the stored text, so a result made from either of them would show up.
            dialog->text_box()->setPlainText("typed");
            if (close_button) {
                dialog->close();
            } else {
                dialog->cancel_button()->click();
            }
        },
        &found);

    QVERIFY(found);
    // An empty string would fail too: cancelling must give no value at all, since an empty text is
    // what saving a blank box gives.
    QVERIFY(!result.has_value());
}

void NoteDialogTest::escape_does_nothing_data() {
    QTest::addColumn<bool>("in_text_box");

    QTest::newRow("on the dialog") << false;
    QTest::newRow("in the text box") << true;
}

void NoteDialogTest::escape_does_nothing() {
    QFETCH(bool, in_text_box);

    RealDialogsApp real;
    bool found = false;
    bool open_after_escape = false;
    const std::optional<QString> result = run_note_dialog(
        *real.app, "kept",
        [&](NoteDialog* dialog) {
            // The cast gives both branches of the conditional one common type; a text box pointer
            // and a dialog pointer have none that the compiler would pick by itself.
            QWidget* target = in_text_box ? static_cast<QWidget*>(dialog->text_box()) : dialog;
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            // QDialog by default rejects itself on Escape. The state is read here because the Save
            // click on the next line closes the dialog, and that click is also what ends the
            // blocking call.
            open_after_escape = dialog->isVisible();
            dialog->save_button()->click();
        },
        &found);

    QVERIFY(found);
    QVERIFY(open_after_escape);
    // Getting the initial text back shows that Escape neither closed the editor nor changed its
    // content.
    QCOMPARE(result, std::optional<QString>("kept"));
}

void NoteDialogTest::return_and_enter_data() {
    QTest::addColumn<bool>("in_text_box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("saved");

    QTest::newRow("Return in the text box breaks the line")
        << true << int(Qt::Key_Return) << "ab\ncd";
    QTest::newRow("Enter in the text box breaks the line")
        << true << int(Qt::Key_Enter) << "ab\ncd";
    // QDialog by default passes Return on to a default button. If that happened here, the dialog
    // would be closed before "cd" is typed.
    QTest::newRow("Return on the dialog does nothing") << false << int(Qt::Key_Return) << "abcd";
    QTest::newRow("Enter on the dialog does nothing") << false << int(Qt::Key_Enter) << "abcd";
}

void NoteDialogTest::return_and_enter() {
    QFETCH(bool, in_text_box);
    QFETCH(int, key);
    QFETCH(QString, saved);

    RealDialogsApp real;
    bool found = false;
    bool open_after_key = false;
    const std::optional<QString> result = run_note_dialog(
        *real.app, "ab",
        [&](NoteDialog* dialog) {
            QPlainTextEdit* text_box = dialog->text_box();
            // Puts the line break and the letters after "ab", so the expected texts do not depend
            // on where the cursor starts.
            text_box->moveCursor(QTextCursor::End);
            QWidget* target = in_text_box ? static_cast<QWidget*>(text_box) : dialog;
            target->setFocus();
            QTest::keyClick(target, Qt::Key(key));
            open_after_key = dialog->isVisible();
            // Sent straight to the text box whatever has the focus, so the rows that press the key
            // on the dialog type here too. "ab", the key and "cd" give "ab\ncd" if the key broke
            // the line, else "abcd".
            QTest::keyClicks(text_box, "cd");
            dialog->save_button()->click();
        },
        &found);

    QVERIFY(found);
    QVERIFY(open_after_key);
    QCOMPARE(result, std::optional<QString>(saved));
}

void NoteDialogTest::grows_with_buttons_in_the_corners() {
    RealDialogsApp real;
    bool found = false;
    // The measurements are copied out and checked after the dialog has closed. A failing QVERIFY
    // inside the lambda would only return from the lambda and leave the dialog open, with the test
    // waiting on it.
    QString title;
    QSize first_size, minimum, smallest, larger;
    QSize first_text, larger_text;
    CornerGaps first_gaps{}, larger_gaps{};
    run_note_dialog(
        *real.app, "text",
        [&](NoteDialog* dialog) {
            settle();
            title = dialog->windowTitle();
            first_size = dialog->size();
            minimum = dialog->minimumSize();
            first_text = dialog->text_box()->size();
            first_gaps = corner_gaps(dialog);

            dialog->resize(800, 500);
            settle();
            larger = dialog->size();
            larger_text = dialog->text_box()->size();
            larger_gaps = corner_gaps(dialog);

            // Below the minimum in both directions, so Qt has to hold the dialog at 400 by 200.
            dialog->resize(300, 100);
            settle();
            smallest = dialog->size();
            dialog->cancel_button()->click();
        },
        &found);

    QVERIFY(found);
    QCOMPARE(title, QString("Edit Note"));
    QCOMPARE(first_size, QSize(400, 200));
    QCOMPARE(minimum, QSize(400, 200));
    QCOMPARE(smallest, QSize(400, 200));
    QCOMPARE(larger, QSize(800, 500));
    // The text box takes all the growth; the buttons stay in their corners.
    QCOMPARE(larger_text - first_text, QSize(400, 300));
    QCOMPARE(larger_gaps, first_gaps);
    // QTest::toString's text is the caller's to free.
    const std::unique_ptr<char[]> gaps_text(QTest::toString(first_gaps));
    // Equal gaps only show that the buttons move along with the corners. This bound also shows
    // that they sit close to them.
    QVERIFY2(first_gaps.cancel_left < 30 && first_gaps.cancel_bottom < 30 &&
                 first_gaps.save_right < 30 && first_gaps.save_bottom < 30,
             gaps_text.get());
}

void NoteDialogTest::wraps_words_and_splits_only_words_wider_than_the_box_data() {
    QTest::addColumn<QString>("text");

    // No white space anywhere, so the whole path counts as one word, and breaks within it are
    // allowed because no line could hold it.
    const QString long_path = "/home/u/" + QString(300, 'a') + "/report.txt";
    QTest::newRow("a path wider than the box") << long_path;
    QTest::newRow("a URL among short words")
        << "see https://example.org/" + QString(200, 'q') + " for the rest of it";
    // 23 characters repeated 12 times make 276, enough to need several lines, yet no word is wide
    // enough to be split.
    QTest::newRow("short words only") << QString("alpha beta gamma delta ").repeated(12);
}

void NoteDialogTest::wraps_words_and_splits_only_words_wider_than_the_box() {
    QFETCH(QString, text);

    NoteDialog dialog(nullptr, "Edit Note", text, ThemeColours{});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit* box = dialog.text_box();
    // The room for text in one line: the visible area without the document's margin on the left
    // and on the right.
    const int width = box->viewport()->width() - 2 * int(box->document()->documentMargin());
    // The texts of this test have no line breaks, so the first block holds all of the text and
    // positions in its layout are also indexes into `text`.
    const QTextLayout* layout = box->document()->firstBlock().layout();
    // Guards the loop below: with a single line there would be no break to examine and the test
    // would pass without proving anything.
    QVERIFY(layout->lineCount() > 1);

    // Widens from `position` in both directions up to white space or an end of the text, so it
    // returns the whole word even when a line break runs through it.
    auto word_at = [&](int position) {
        int begin = position, end = position;
        while (begin > 0 && !text.at(begin - 1).isSpace()) --begin;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        return text.mid(begin, end - begin);
    };
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        QVERIFY2(line.naturalTextWidth() <= width,
                 qPrintable(QString("line %1 is %2 px wide in a %3 px box")
                                .arg(i)
                                .arg(line.naturalTextWidth())
                                .arg(width)));
        // Index of the first character of the next line. If a line is "alpha ", starting at 0 with
        // length 6, `next` is 6 and the character at 5 is a space, so the break fell between
        // words.
        const int next = line.textStart() + line.textLength();
        // The last line has no break after it. The check has to come first, because `next` is only
        // known to be followed by more text on the earlier lines.
        if (i + 1 == layout->lineCount() || text.at(next - 1).isSpace()) continue;
        // A break inside a word: only a word that no line could hold.
        const QString word = word_at(next);
        QVERIFY2(box->fontMetrics().horizontalAdvance(word) > width,
                 qPrintable("the word \"" + word + "\" is split"));
    }
}

void NoteDialogTest::paragraph_of_megabytes_keeps_the_box_usable_data() {
    QTest::addColumn<bool>("pasted");  // else the dialog opens with it

    QTest::newRow("opened with it") << false;
    QTest::newRow("pasted in") << true;
}

// Counts what is painted in a widget while it lives.
class PaintCounter : public QObject {
  public:
    // Qt drops the filter by itself when either object is destroyed, so the counter may go before
    // the widget does.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the widget still paints as usual and counting does not
        // alter what is counted.
        return false;
    }
};

void NoteDialogTest::paragraph_of_megabytes_keeps_the_box_usable() {
    QFETCH(bool, pasted);
    // One word of two megabytes: laid out with word-boundary wrapping, it
    // would take minutes; each blink of the cursor would lay it out again.
    const QString word(2'000'000, 'w');

    NoteDialog dialog(nullptr, "Edit Note", pasted ? QString() : word, ThemeColours{});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QPlainTextEdit* box = dialog.text_box();
    box->setFocus();
    // The cursor could only blink in a focused box. Without this check a box that never got the
    // focus would also give zero paints, and the test would pass for the wrong reason.
    QTRY_VERIFY(box->hasFocus());
    if (pasted) box->insertPlainText(word);
    // Lets the painting caused by showing the dialog and inserting the word finish before the
    // counter is attached.
    QTest::qWait(100);

    // Nothing happens, so nothing is painted: no cursor blinks.
    PaintCounter counter(box->viewport());
    // Longer than Qt's usual cursor cycle of one second, so a blinking cursor would have repainted
    // at least once in this time.
    QTest::qWait(1500);
    QCOMPARE(counter.paints, 0);

    const int width = box->viewport()->width() - 2 * int(box->document()->documentMargin());
    const QTextLayout* layout = box->document()->firstBlock().layout();
    QVERIFY(layout->lineCount() > 1);
    // The word must be broken to fit the box; a single overlong line would mean that wrapping had
    // been turned off altogether.
    QVERIFY(layout->lineAt(0).naturalTextWidth() <= width);

    dialog.save_button()->click();
    // The word has no white space to trim, so the two million characters must come back unchanged:
    // the visual line breaks must not end up in the text.
    QVERIFY(dialog.result_text() == word);
}

void NoteDialogTest::open_dialog_blocks_only_the_main_window() {
    RealDialogsApp real;
    QWidget* root = real.app->window();
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root));
    // A child of the main window, which therefore owns and deletes it. It sits in the window's top
    // left corner and is raised, so that no sibling covers the point being clicked.
    auto* in_main_window = new QPushButton("probe", root);
    in_main_window->setGeometry(0, 0, 80, 30);
    in_main_window->show();
    in_main_window->raise();
    // Another top-level window of the program, as the XEmbed tray icon is.
    QPushButton elsewhere("tray stand-in");
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
    int main_clicks = 0;
    int other_clicks = 0;
    connect(in_main_window, &QPushButton::clicked, [&] { ++main_clicks; });
    connect(&elsewhere, &QPushButton::clicked, [&] { ++other_clicks; });
    // A child's geometry is in its parent's coordinates, which here are those of the window being
    // clicked. For 80 by 30 pixels the centre is 39,14.
    const QPoint probe_point = in_main_window->geometry().center();
    auto click_both = [&] {
        // Through the window system, where modality is enforced.
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::NoModifier, probe_point);
        QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          elsewhere.rect().center());
    };

    bool found = false;
    run_note_dialog(
        *real.app, "",
        [&](NoteDialog* dialog) {
            click_both();
            dialog->cancel_button()->click();
        },
        &found);

    QVERIFY(found);
    // The first round of clicks falls while the dialog is open: the main window must ignore its
    // click and the other window must get its own. The second round reaches both, which gives 1
    // and 2.
    QCOMPARE(main_clicks, 0);
    QCOMPARE(other_clicks, 1);
    // Once the dialog is gone the main window takes clicks again.
    click_both();
    QCOMPARE(main_clicks, 1);
    QCOMPARE(other_clicks, 2);
}

void NoteDialogTest::browse_with_the_real_pickers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");  // in the working directory

    QTest::newRow("file") << "select_file"
                          << "report.txt";
    QTest::newRow("directory") << "select_directory"
                               << "photos";
}

void NoteDialogTest::browse_with_the_real_pickers() {
#ifdef _WIN32
    // Ends the test function here on Windows, for each row.
    QSKIP("Windows' pickers are its native dialogs, which a test cannot fill in through Qt");
#endif
    QFETCH(QString, button);
    QFETCH(QString, name);

    RealDialogsApp real;
    // Both targets are created for either row, so the picker always has a real entry to select.
    write_file(real.env.work_dir() / "report.txt", "text");
    std::filesystem::create_directory(real.env.work_dir() / "photos");
    const QString path = qt_path(real.env.work_dir()) + "/" + name;
    // Returns with the browse window still open, so the test can look it up and press its buttons.
    real.app->file_notes().browse_filepath();
    BrowseWindow* window = real.app->window()->findChild<BrowseWindow*>();
    QVERIFY(window);

    bool picker_found = false;
    bool note_found = false;
    QWidget* picker_parent = nullptr;
    // Starts at the failing value, so the check below cannot pass unless the note dialog was
    // really seen and the window was hidden by then.
    bool browse_window_open_during_note = true;
    when_shown<QFileDialog>(
        [&](QFileDialog* picker) {
            picker_parent = picker->parentWidget();
            // The second watcher is armed from within the first, before the picker is accepted:
            // the note dialog opens only after that, and its own event loop runs this timer.
            when_shown<NoteDialog>(
                [&](NoteDialog* dialog) {
                    browse_window_open_during_note = window->isVisible();
                    dialog->text_box()->setPlainText("picked");
                    dialog->save_button()->click();
                },
                &note_found);
            picker->setDirectory(qt_path(real.env.work_dir()));
            picker->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so the picker's own version still runs.
            static_cast<QDialog*>(picker)->accept();  // as its "Open" button does
        },
        &picker_found);
    // Blocks while the picker and then the note dialog are open. The checks that follow run
    // straight after it, so both must have been answered by the time it returns.
    window->findChild<QPushButton*>(button)->click();

    QVERIFY(picker_found);
    QCOMPARE(picker_parent, window);
    QVERIFY(note_found);
    QVERIFY(!browse_window_open_during_note);
    FixtureDb db(real.env.db_path());
    // Reads the database file itself and not the program's view of it. Exactly one row is
    // expected, its two columns joined by a bar, with the path spelled with forward slashes.
    QCOMPARE(db.rows("SELECT file_path, note_text FROM notes"),
             std::vector<std::string>{path.toStdString() + "|picked"});
}

void NoteDialogTest::dialogs_are_modal_to_the_main_window_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");

    QTest::newRow("note dialog") << "note"
                                 << "Add Current Note";
    QTest::newRow("warning") << "warning"
                             << "Warning";
    QTest::newRow("information") << "information"
                                 << "Hotkey Set";
    QTest::newRow("question") << "question"
                              << "Confirm";
    QTest::newRow("prompt") << "prompt"
                            << "New Group";
}

void NoteDialogTest::dialogs_are_modal_to_the_main_window() {
    QFETCH(QString, kind);
    QFETCH(QString, title);

    RealDialogsApp real;
    Dialogs& dialogs = real.app->dialogs();
    bool found = false;
    // Starts at a value other than the expected one, so a watcher that never ran cannot be taken
    // for a correct result.
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    QString shown_title;
    // Watches for the base class, so one lambda serves the note editor, the message boxes and the
    // prompt alike.
    when_shown<QDialog>(
        [&](QDialog* dialog) {
            modality = dialog->windowModality();
            parent = dialog->parentWidget();
            shown_title = dialog->windowTitle();
            dialog->reject();
        },
        &found);

    // One of these five calls runs per row and blocks until the lambda rejects the dialog. A
    // misspelt kind would open nothing, and the test would fail on `found`.
    if (kind == "note") dialogs.note_dialog(title, "");
    if (kind == "warning") dialogs.warning(title, "text");
    if (kind == "information") dialogs.information(title, "text");
    if (kind == "question") dialogs.question(title, "text");
    if (kind == "prompt") dialogs.text_prompt(title, "label", QString());

    QVERIFY(found);
    // Window modality blocks the parent window only, whereas application modality would block the
    // program's other windows as well.
    QCOMPARE(modality, Qt::WindowModal);
    QCOMPARE(parent, real.app->window());
    QCOMPARE(shown_title, title);
}

void NoteDialogTest::stored_texts_show_literally_data() {
    QTest::addColumn<QString>("kind");

    QTest::newRow("warning") << "warning";
    QTest::newRow("information") << "information";
    QTest::newRow("question") << "question";
    QTest::newRow("prompt") << "prompt";
}

void NoteDialogTest::stored_texts_show_literally() {
    QFETCH(QString, kind);
    // A group named like markup, as "Delete Group" puts it in its question.
    const QString text = "Are you sure you want to delete the group '<b>Work</b>'?";

    RealDialogsApp real;
    Dialogs& dialogs = real.app->dialogs();
    bool found = false;
    QStringList read_as_markup;
    bool text_shown = false;
    when_shown<QDialog>(
        [&](QDialog* dialog) {
            // Searches the whole tree below the dialog, so labels that Qt creates inside a message
            // box or prompt are checked too.
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->text().contains("<b>")) continue;
                // Without this flag a dialog that dropped the text, or showed it in something
                // other than a label, would pass with an empty list.
                text_shown = true;
                // A label is fine if it is set to plain text, or if it decides by content and Qt's
                // own test does not take this content for markup. Any other format counts as read
                // as markup.
                const bool plain =
                    label->textFormat() == Qt::PlainText ||
                    (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
                if (!plain) read_as_markup << label->text();
            }
            dialog->reject();
        },
        &found);

    if (kind == "warning") dialogs.warning("Warning", text);
    if (kind == "information") dialogs.information("Hotkey Set", text);
    if (kind == "question") dialogs.question("Confirm", text);
    if (kind == "prompt") dialogs.text_prompt("New Group", text, QString());

    QVERIFY(found);
    QVERIFY(text_shown);
    QCOMPARE(read_as_markup, QStringList{});
}

void NoteDialogTest::elided_path_keeps_the_name_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");    // in pixels of the application's font
    QTest::addColumn<QString>("end");  // what the shown text must end with
    QTest::addColumn<bool>("shortened");

    // The same font as in the test itself; widths measured with another one would not describe the
    // same limits.
    const QFontMetrics metrics(QApplication::font());
    const QString name = native("/Quarterly budget report 2026.txt");
    const QString deep = native("/home/u/" + QString(60, 'a') + "/projects") + name;
    // The width is exactly that of the text, so this row checks the boundary: a path that just
    // fits must not be shortened.
    QTest::newRow("fits whole") << native("/home/u/report.txt")
                                << metrics.horizontalAdvance(native("/home/u/report.txt"))
                                << native("/home/u/report.txt") << false;
    // Room for the full name and a little of the folders, while the folder of 60 letters and
    // "projects" cannot fit. The name must come through whole.
    QTest::newRow("folders give way, the name stays")
        << deep << metrics.horizontalAdvance("/home/u/aaaa" + name) << name << true;
    const QString long_name = native("/srv/") + QString(80, 'n') + ".txt";
    // The name has 84 characters and the room is about 30 of them, so not even the name fits and
    // only its extension must survive at the end.
    QTest::newRow("a name too wide is shortened in its middle")
        << long_name << metrics.horizontalAdvance(QString(30, 'n')) << QString(".txt") << true;
    const QString folder = native("/srv/" + QString(60, 'f') + "/");
    // Nothing follows the last separator, so there is no name to keep; the result must still end
    // in the separator.
    QTest::newRow("a path ending in a separator")
        << folder << metrics.horizontalAdvance(QString(20, 'f')) << native("/") << true;
}

void NoteDialogTest::elided_path_keeps_the_name() {
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(QString, end);
    QFETCH(bool, shortened);

    const QFontMetrics metrics(QApplication::font());
    const QString shown = elide_path(path, metrics, width);

    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    QVERIFY2(shown.endsWith(end), qPrintable(shown));
    // The first two characters, such as "/h", must survive as well, so the shortening falls inside
    // the path and not at its start.
    QVERIFY2(shown.startsWith(path.left(2)), qPrintable(shown));
    // U+2026 is the ellipsis character. It must be there exactly when something was left out.
    QCOMPARE(shown.contains(QChar(0x2026)), shortened);
    if (!shortened) QCOMPARE(shown, path);
}

void NoteDialogTest::path_line_fits_the_dialog() {
    const QString path = native("/home/user/" + QString(150, 'd') + "/Quarterly report.txt");
    ShownEditor shown({"Edit Note", "text", path});
    QVERIFY(shown.active);
    NoteDialog& dialog = shown.dialog;
    QLabel* line = dialog.path_line();
    // path_line() can be null, as the second editor below shows, so the pointer is tested before
    // it is used.
    QVERIFY(line && line->isVisible());
    settle();
    // Above the text, as wide as the text box at most, its name kept.
    QVERIFY(geometry_in(line, &dialog).bottom() < geometry_in(dialog.text_box(), &dialog).top());
    QVERIFY(line->text().endsWith(native("/Quarterly report.txt")));
    QVERIFY(line->text().contains(QChar(0x2026)));
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
    // The shown text has lost part of the path, so the full one must stay available in the tool
    // tip and to assistive technology.
    QCOMPARE(line->toolTip(), path);
    QCOMPARE(line->accessibleName(), path);
    QCOMPARE(dialog.text_box()->accessibleDescription(), path);
    QCOMPARE(line->textFormat(), Qt::PlainText);
    QVERIFY(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The dialog never grows to fit the path.
    QCOMPARE(dialog.size(), QSize(400, 200));

    // Wide enough for the whole path, so the line has to work out its text anew on a resize and
    // not keep the shortened one.
    dialog.resize(1800, 300);
    settle();
    QCOMPARE(line->text(), path);

    // A Current note has no path: no line, the text starts at the top.
    NoteDialog current(nullptr, NoteEditing{"Edit Current Note", "text"}, ThemeColours{});
    current.show();
    QVERIFY(QTest::qWaitForWindowExposed(&current));
    // The path line is not created at all without a path, while the place line and the skip button
    // exist and are merely hidden.
    QCOMPARE(current.path_line(), nullptr);
    QVERIFY(!current.place_line()->isVisible());
    QVERIFY(!current.skip_button()->isVisible());
    QCOMPARE(geometry_in(current.text_box(), &current).top(), 10);
}

void NoteDialogTest::place_and_skip_follow_the_queue() {
    NoteQueue queue;
    fill_queue(queue, {"a"}, 1);
    // The queue is declared before the editor, so it is destroyed after it and the pointer handed
    // over here stays valid.
    ShownEditor shown({"Edit Note", "", native("/srv/a"), &queue});
    QVERIFY(shown.active);
    NoteDialog& dialog = shown.dialog;
    // Puts texts and visibility into one string, so a single comparison covers the whole state.
    // The three-argument form of arg() replaces in one pass, so a percent sign in the place text
    // could not be taken for a marker.
    auto state = [&] {
        return QString("place '%1' %2, skip %3")
            .arg(dialog.place_line()->text(), dialog.place_line()->isVisible() ? "shown" : "hidden",
                 dialog.skip_button()->isVisible() ? "shown" : "hidden");
    };
    // One path alone: no place, nothing to skip.
    QCOMPARE(state(), QString("place '' hidden, skip hidden"));

    // More arrive while it is open (another --note).
    queue.add({"b", "c"});
    QCOMPARE(state(), QString("place '1 of 3' shown, skip shown"));

    // Skipping keeps this editor open, with what was typed, and says so.
    QTest::keyClicks(dialog.text_box(), "typed");
    // Gives the button the focus first: it is hidden by its own click, and the focus must then
    // move to the text box and not get lost.
    dialog.skip_button()->setFocus();
    dialog.skip_button()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(queue.waiting(), 0);
    QCOMPARE(state(), QString("place '1 of 3, the rest skipped' shown, skip hidden"));
    QCOMPARE(focused_name(), QString("note_text"));
    QCOMPARE(dialog.typed_text(), QString("typed"));

    // What arrives now is a run of its own, after this editor.
    queue.add({"d"});
    QCOMPARE(state(), QString("place '1 of 3, the rest skipped' shown, skip hidden"));
    dialog.save_button()->click();
    QCOMPARE(dialog.result_text(), std::optional<QString>("typed"));
    // b and c are gone, so d comes next. As the only path of its run it has no place text.
    QCOMPARE(queue.take_next(), std::optional<QString>("d"));
    QCOMPARE(queue.place_text(), QString());
}

void NoteDialogTest::tab_moves_through_the_buttons_data() {
    QTest::addColumn<bool>("more_wait");
    QTest::addColumn<QStringList>("order");  // focused after each Tab

    // Each list ends with the text box where the editor starts, so the Tabs go round exactly once.
    QTest::newRow("one path") << false << QStringList{"save", "cancel", "note_text"};
    QTest::newRow("more paths wait")
        << true << QStringList{"save", "cancel", "skip_rest", "note_text"};
}

void NoteDialogTest::tab_moves_through_the_buttons() {
    QFETCH(bool, more_wait);
    QFETCH(QStringList, order);

    NoteQueue queue;
    // Either way a has been taken; only the second list leaves a path waiting, which is what makes
    // the skip button appear.
    fill_queue(queue, more_wait ? QStringList{"a", "b"} : QStringList{"a"}, 1);
    ShownEditor shown({"Edit Note", "ab", native("/srv/a"), &queue});
    QVERIFY(shown.active);

    QStringList forward;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << focused_name();
    }
    // Starts where the forward round ended, on the text box, so the same number of steps leads
    // round the other way.
    QStringList backward;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward << focused_name();
    }

    QCOMPARE(forward, order);
    // The last entry is the starting point, so it is left out of the reversal and put back at the
    // end: save, cancel, note_text becomes cancel, save, note_text.
    QStringList reversed(order.rbegin() + 1, order.rend());
    reversed << order.last();
    QCOMPARE(backward, reversed);
    // No tab went into the text.
    QCOMPARE(shown.dialog.typed_text(), QString("ab"));
}

void NoteDialogTest::keys_save_cancel_and_skip_data() {
    QTest::addColumn<QStringList>("keys");  // each sent to the focused widget
    QTest::addColumn<QString>("outcome");

    QTest::newRow("Ctrl+Return saves") << QStringList{"C", "Ctrl+Return"} << "saved 'abc'";
    QTest::newRow("Ctrl+Enter saves") << QStringList{"C", "Ctrl+Enter"} << "saved 'abc'";
    // Two Tabs lead to Cancel, yet the shortcut must save and not press the focused button.
    QTest::newRow("Ctrl+Return saves from a button")
        << QStringList{"Tab", "Tab", "Ctrl+Return"} << "saved 'ab'";
    // The expected text holds a real tab character between the quotes. An editor that turns tabs
    // into spaces would break this row without any visible difference.
    QTest::newRow("Ctrl+Tab types a tab")
        << QStringList{"Ctrl+Tab", "C", "Ctrl+Return"} << "saved 'ab	c'";
    QTest::newRow("Space presses Save") << QStringList{"Tab", "Space"} << "saved 'ab'";
    QTest::newRow("Return presses Save") << QStringList{"Tab", "Return"} << "saved 'ab'";
    QTest::newRow("Return presses Cancel") << QStringList{"Tab", "Tab", "Return"} << "cancelled";
    QTest::newRow("Space presses Cancel") << QStringList{"Tab", "Tab", "Space"} << "cancelled";
    // Three Tabs reach the skip button because b is waiting. Pressing it empties the queue, hence
    // 0 waiting with the editor still open.
    QTest::newRow("Return presses Skip the rest, the editor stays")
        << QStringList{"Tab", "Tab", "Tab", "Return"} << "open, 0 waiting";
    // Tries Escape both in the text box and on the Save button; b must still be waiting
    // afterwards.
    QTest::newRow("Escape keeps the editor")
        << QStringList{"C", "Escape", "Tab", "Escape"} << "open, 1 waiting";
}

void NoteDialogTest::keys_save_cancel_and_skip() {
    QFETCH(QStringList, keys);
    QFETCH(QString, outcome);

    NoteQueue queue;
    fill_queue(queue, {"a", "b"}, 1);
    ShownEditor shown({"Edit Note", "ab", native("/srv/a"), &queue});
    QVERIFY(shown.active);
    NoteDialog& dialog = shown.dialog;
    for (const QString& key : keys) {
        // Parses names such as "Ctrl+Return" as shortcuts and takes the first combination, whose
        // key and modifiers are then sent separately. A plain "C" has no modifier and types a
        // small c.
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        // Looked up again for each key, because a Tab may have moved the focus.
        QWidget* target = QApplication::focusWidget();
        QVERIFY2(target, qPrintable("nothing has the focus for " + key));
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        // Once the editor is closed there is no widget left for the remaining keys.
        if (!dialog.isVisible()) break;
    }

    QString got;
    // Has to be asked first: an open editor that has not been saved has no result either and would
    // be reported as cancelled.
    if (dialog.isVisible()) {
        got = QString("open, %1 waiting").arg(queue.waiting());
    } else if (dialog.result_text()) {
        got = "saved '" + *dialog.result_text() + "'";
    } else {
        got = "cancelled";
    }
    QCOMPARE(got, outcome);
}

// Provides main(), which creates the QApplication before the test object. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(NoteDialogTest)
#include "test_note_dialog.moc"
