// Where the widgets of the main window, the browse window and the move window
// sit: the paddings the windows are drawn with, measured in pixels.
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "app/actions/browse_window.h"
#include "app/actions/move_filepath_window.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/path_elision.h"
#include "ui/row_colours.h"
#include "ui/tree_columns.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Searches children at every depth, since the buttons and labels may sit inside nested frames. The
// text must match exactly, "Hotkey:" with its colon for instance, and the first match wins, so a
// text used twice in a window would measure one widget only. Returns nullptr when nothing matches,
// which `place` turns into an exception.
QWidget* labelled(QWidget* window, const QString& text) {
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        auto* button = qobject_cast<QPushButton*>(widget);
        auto* label = qobject_cast<QLabel*>(widget);
        if ((button && button->text() == text) || (label && label->text() == text)) return widget;
    }
    return nullptr;
}

// A widget's rectangle in its window's coordinates.
QRect place(QWidget* window, const QString& text) {
    // Texts in parentheses stand for widgets that have no text to look for: the tree and the
    // hotkey entry go by object name, the drop-down list by type. Everything else goes to
    // `labelled`.
    QWidget* widget = text == "(tree)"             ? window->findChild<QWidget*>("tree")
                      : text == "(hotkey entry)"   ? window->findChild<QWidget*>("hotkey_entry")
                      : text == "(drop-down list)" ? window->findChild<QComboBox*>()
                                                   : labelled(window, text);
    // An empty rectangle would measure as a place (its bottom is -1): a
    // missing widget fails the row instead.
    if (!widget) throw std::runtime_error("no widget \"" + text.toStdString() + "\"");
    // pos() would be relative to the widget's parent, which may be a frame inside the window.
    // Mapping the widget's own (0, 0) up to the window puts all places in one coordinate system,
    // so they can be subtracted from each other.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Pixels from the bottom of `above` to the top of `below`.
int vertical_gap(QWidget* window, const QString& above, const QString& below) {
    // QRect's bottom() is the last row inside the rectangle, top + height - 1, hence the final -
    // 1. A widget at 10 that is 30 high has its bottom at 39; with the next one at 50 the gap is
    // 50 - 39 - 1 = 10. Overlapping widgets give a negative gap.
    return place(window, below).top() - place(window, above).bottom() - 1;
}

// Counts as `vertical_gap` does, with right() as the last column inside: a widget at 15 that is
// 100 wide ends at 114, and one starting at 125 is 125 - 114 - 1 = 10 px away.
int horizontal_gap(QWidget* window, const QString& left, const QString& right) {
    return place(window, right).left() - place(window, left).right() - 1;
}

// How far the widget's centre is off the window's centre line.
int off_centre(QWidget* window, const QString& text) {
    const QRect rect = place(window, text);
    // left + right + 1 is twice the centre, and the window's width is twice its centre line, so no
    // half pixel is lost to integer division. A widget 101 wide in a window of 300 can start at 99
    // and end at 199: 99 + 199 + 1 = 299, which is 1 off.
    return std::abs((rect.left() + rect.right() + 1) - window->width());
}

using Measure = std::function<int(QWidget*)>;

}  // namespace

// Qt Test runs each slot once for every row of the slot with the same name and `_data` at its end;
// a slot without one runs once. The tests that open windows build an AppHarness of their own, so
// no window or size carries over from row to row.
class LayoutTest : public QObject {
    Q_OBJECT

  private slots:
    void paddings_hold_data();
    void paddings_hold();
    void columns_share_a_width_data();
    void columns_share_a_width();
    void a_dragged_column_keeps_its_part();
    void small_windows_open_centred_on_the_main_window_data();
    void small_windows_open_centred_on_the_main_window();
    void long_paths_keep_their_file_name_data();
    void long_paths_keep_their_file_name();
};

#ifdef _WIN32
// Used as the tolerance of the move window's height: 92 to 108 px pass on Windows, exactly 100
// elsewhere.
constexpr int kWindowsControlsTaller = 8;
#else
constexpr int kWindowsControlsTaller = 0;
#endif

// Each row carries its own measuring function, so that `paddings_hold` can stay one short test for
// all windows. The functions only run later, when the row's window is on the screen.
void LayoutTest::paddings_hold_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<Measure>("measure");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("tolerance");

    // The values must be streamed in the order and with the types of the columns above, which is
    // why the window's name is made a QString here and not left as a char pointer.
    auto row = [](const char* name, const char* window, Measure measure, int expected,
                  int tolerance = 0) {
        QTest::newRow(name) << QString(window) << measure << expected << tolerance;
    };
    // Centring is exact only when the free width is even; otherwise 1 px off
    // (`off_centre` counts in half pixels).
    auto centred = [](const char* name, const char* window, const char* widget) {
        // The lambda keeps only the pointer to the widget's text and runs after this function has
        // returned. That works because the callers pass string literals, which live as long as the
        // program; a temporary string's characters would be gone by then.
        QTest::newRow(name) << QString(window)
                            << Measure([widget](QWidget* w) { return off_centre(w, widget); }) << 0
                            << 1;
    };
    // The main window: 10 px around each area, 5 px on each side of a button.
    row(
        "first button: frame 10 + button 5 from the left", "main",
        [](QWidget* w) { return place(w, "Browse Filepath").left(); }, 15);
    row(
        "first button: 10 from the top", "main",
        [](QWidget* w) { return place(w, "Browse Filepath").top(); }, 10);
    row(
        "between two buttons: 5 + 5", "main",
        [](QWidget* w) {
            return horizontal_gap(w, "Browse Filepath", "Create/Edit Filepath Note");
        },
        10);
    row(
        "tree: 10 from the left", "main", [](QWidget* w) { return place(w, "(tree)").left(); }, 10);
    // Two paddings meet here, the button area's own 10 below its buttons and the tree's 10 above
    // it, so 20 is expected.
    row(
        "tree: 10 below the button area, which has 10 below the buttons", "main",
        [](QWidget* w) { return vertical_gap(w, "Browse Filepath", "(tree)"); }, 20);
    row(
        "hotkey label: 10 from the left", "main",
        [](QWidget* w) { return place(w, "Hotkey:").left(); }, 10);
    row(
        "hotkey entry: 5 on each side", "main",
        [](QWidget* w) {
            return horizontal_gap(w, "Hotkey:", "(hotkey entry)") +
                   horizontal_gap(w, "(hotkey entry)", "Set Hotkey");
        },
        10);

    // "Browse Filepath": 300x150, label 10 above and below, buttons 5.
    row(
        "browse window: width", "browse", [](QWidget* w) { return w->width(); }, 300);
    row(
        "browse window: height", "browse", [](QWidget* w) { return w->height(); }, 150);
    row(
        "browse label: 10 from the top", "browse",
        [](QWidget* w) { return place(w, "Select a directory or file:").top(); }, 10);
    row(
        "browse label to first button: 10 + 5", "browse",
        [](QWidget* w) {
            return vertical_gap(w, "Select a directory or file:", "Select Directory");
        },
        15);
    row(
        "between the browse buttons: 5 + 5", "browse",
        [](QWidget* w) { return vertical_gap(w, "Select Directory", "Select File"); }, 10);
    centred("browse label centred", "browse", "Select a directory or file:");
    centred("browse button centred", "browse", "Select File");

    // "Move Filepath": 300x100, label and list 5 above and below, button 10.
    row(
        "move window: width", "move", [](QWidget* w) { return w->width(); }, 300);
    // Windows' own drop-down list and button are taller: the window grows
    // a few pixels to hold them (the next rows check that they fit).
    row(
        "move window: height", "move", [](QWidget* w) { return w->height(); }, 100,
        kWindowsControlsTaller);
    row(
        "move label: 5 from the top", "move",
        [](QWidget* w) { return place(w, "Select a group:").top(); }, 5);
    row(
        "move label to list: 5 + 5", "move",
        [](QWidget* w) { return vertical_gap(w, "Select a group:", "(drop-down list)"); }, 10);
    row(
        "list to button: 5 + 10", "move",
        [](QWidget* w) { return vertical_gap(w, "(drop-down list)", "Move"); }, 15);
    // A yes-or-no check put into the int column: 1 for inside, 0 for cut off. bottom() is the
    // button's last row, so in a window 100 high a bottom of 99 still fits and 100 does not.
    row(
        "move button inside the window", "move",
        [](QWidget* w) { return place(w, "Move").bottom() < w->height() ? 1 : 0; }, 1);
    centred("move list centred", "move", "(drop-down list)");
}

void LayoutTest::paddings_hold() {
    QFETCH(QString, window);
    QFETCH(Measure, measure);
    QFETCH(int, expected);
    QFETCH(int, tolerance);

    AppHarness harness;
    PathWickApp& app = harness.start();
    // The main window is measured unless the row names one of the other two, which are then built
    // on top of it.
    QWidget* shown = app.window();
    if (window == "browse") shown = new BrowseWindow(app.file_notes(), app.dialogs(), app.theme(), app.window());
    if (window == "move") {
        shown = new MoveFilepathWindow(app.groups(), app.theme(), app.window(), "/a", {"Work", "Ungrouped"});
    }
    shown->show();
    // The layouts give the widgets their final places when the window is shown; measured before
    // that, the rectangles would not be those the user sees.
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    int measured = 0;
    // `place` throws from deep inside the row's measuring function, where QFAIL could not end the
    // test, as it only returns from the function it stands in. Caught here, a missing widget fails
    // its row with its text in the message.
    try {
        measured = measure(shown);
    } catch (const std::runtime_error& missing) {
        QFAIL(missing.what());
    }
    QVERIFY2(std::abs(measured - expected) <= tolerance,
             qPrintable(QString("%1 px, expected %2").arg(measured).arg(expected)));
}

// In each row the three widths add up to the whole width. From 800 up the tree keeps its 200 and
// the other two share the rest.
void LayoutTest::columns_share_a_width_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("path_share");  // negative: none set by a drag
    QTest::addColumn<int>("tree");
    QTest::addColumn<int>("filepath");
    QTest::addColumn<int>("notes");
    QTest::newRow("the columns' own widths") << 800 << -1.0 << 200 << 400 << 200;
    // The 580 px beyond 800 are halved: 400 + 290 = 690 for the path and 200 + 290 = 490 for the
    // note.
    QTest::newRow("wider: path and note grow alike") << 1380 << -1.0 << 200 << 690 << 490;
    // Below 800 the tree shrinks too: 616 / 800 = 0.77, so 200, 400 and 200 become 154, 308 and
    // 154.
    QTest::newRow("narrower: all in proportion") << 616 << -1.0 << 154 << 308 << 154;
    QTest::newRow("very narrow") << 100 << -1.0 << 25 << 50 << 25;
    // The share counts within what the tree leaves: half of 1000 - 200 = 800 is 400 for each.
    QTest::newRow("a share set by a drag") << 1000 << 0.5 << 200 << 400 << 400;
    // A share of 1.0 would give the path all 800 px and the note none; 160 of them stay with the
    // note. The next row is its mirror image.
    QTest::newRow("the note never pushed out") << 1000 << 1.0 << 200 << 640 << 160;
    QTest::newRow("nor the path") << 1000 << 0.0 << 200 << 160 << 640;
    QTest::newRow("no width") << 0 << -1.0 << 0 << 0 << 0;
}

void LayoutTest::columns_share_a_width() {
    QFETCH(int, width);
    QFETCH(double, path_share);
    QFETCH(int, tree);
    QFETCH(int, filepath);
    QFETCH(int, notes);
    // The table's negative number becomes an empty optional here, while 0.0 stays a real share, as
    // the "nor the path" row needs.
    const ColumnWidths widths =
        share_columns(width, 200, path_share < 0 ? std::nullopt : std::optional(path_share));
    QCOMPARE(widths.tree, tree);
    QCOMPARE(widths.filepath, filepath);
    QCOMPARE(widths.notes, notes);
}

// A drag of the edge between the path and the note sets the path's part,
// which it keeps when the window is resized afterwards.
void LayoutTest::a_dragged_column_keeps_its_part() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    QWidget* window = app.window();
    window->resize(1000, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QHeaderView* header = app.tree()->header();
    // What the path and the note have between them, the tree's column taken off. The dragged part
    // is measured against this and not against the whole header.
    const int data_width = header->width() - header->sectionSize(kTreeColumn);
    header->resizeSection(kFilepathColumn, data_width / 2);  // as a drag does
    // The note takes up the change at once, so the columns still fill the header. It is written as
    // a difference because of odd widths: of 801 px the path gets 400 and the note 401.
    QCOMPARE(header->sectionSize(kNotesColumn), data_width - data_width / 2);

    window->resize(1400, 500);
    // The columns may follow the window's resize only after some events, so this waits until they
    // fill the header again. The check that the header grew rules out having compared the old
    // sizes.
    QTRY_COMPARE(header->length(), header->width());
    const int wider = header->width() - header->sectionSize(kTreeColumn);
    QVERIFY(wider > data_width);
    // Half of an odd width is no whole pixel, so the path may be 1 px off.
    QVERIFY2(std::abs(header->sectionSize(kFilepathColumn) - wider / 2) <= 1,
             qPrintable(QString("%1 of %2").arg(header->sectionSize(kFilepathColumn)).arg(wider)));
}

// A browse window of 300x150 over a main window of 600x400 at (150, 100) would sit at (300, 225),
// leaving frames aside, well inside the screen. In the last row the centred place would run from x
// = 650 to 949, past the screen's 800, so the window has to be moved in.
void LayoutTest::small_windows_open_centred_on_the_main_window_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QRect>("main");
    // The offscreen screen is 800 by 600.
    QTest::newRow("browse") << "browse" << QRect(150, 100, 600, 400);
    QTest::newRow("move") << "move" << QRect(150, 100, 600, 400);
    QTest::newRow("browse, main window at the top left") << "browse" << QRect(0, 0, 500, 300);
    // Partly off the screen: the small window stays wholly on it.
    QTest::newRow("move, main window past the right edge") << "move" << QRect(500, 300, 600, 400);
}

void LayoutTest::small_windows_open_centred_on_the_main_window() {
    QFETCH(QString, window);
    QFETCH(QRect, main);
    AppHarness harness;
    PathWickApp& app = harness.start();
    QWidget* main_window = app.window();
    // Without this, the main window's own minimum size could enlarge the 500x300 of the table, and
    // the row would test another geometry.
    main_window->setMinimumSize(0, 0);
    main_window->setGeometry(main);
    main_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_window));
    QWidget* shown = window == "browse" ? static_cast<QWidget*>(new BrowseWindow(app.file_notes(), app.dialogs(), app.theme(), main_window))
                                        : new MoveFilepathWindow(app.groups(), app.theme(), main_window, "/a", {"Work"});
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QRect screen = main_window->screen()->availableGeometry();
    QVERIFY(screen.contains(shown->frameGeometry()));
    // Staying on the screen is required in every row, but centring only where the main window is
    // wholly on it; for one past the edge the two can contradict each other.
    if (screen.contains(main_window->frameGeometry())) {
        const QPoint off = shown->frameGeometry().center() - main_window->frameGeometry().center();
        // center() rounds to whole pixels, so each axis may be 1 off, which makes 2 for both
        // together.
        QVERIFY2(
            off.manhattanLength() <= 2,
            qPrintable(QString("%1,%2 off the main window's centre").arg(off.x()).arg(off.y())));
    }
    // Deleted while the harness, and with it the app whose theme and other parts the window was
    // given, still exists.
    delete shown;
}

void LayoutTest::long_paths_keep_their_file_name_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("room");      // in widths of "x"
    QTest::addColumn<QString>("kept");  // the shown text's end; empty: the path whole
    QTest::newRow("fits whole") << "/a/b/report.ods" << 40 << "";
    QTest::newRow("the folder loses its middle")
        << "/home/someone/a/long/folder/report.ods" << 20 << "/report.ods";
    // The ellipsis, the slash and "report.ods" make 12 characters, so nothing of the folder is
    // left. With a room of 20, the row above, part of the folder can stay.
    QTest::newRow("only the name fits")
        << "/home/someone/a/long/folder/report.ods" << 12 << "\u2026/report.ods";
    QTest::newRow("no folder") << "a-very-long-file-name-without-any-folder.ods" << 15 << ".ods";
    // The name alone has 64 characters for a room of 20, so it must be shortened itself and yet
    // keep its extension.
    QTest::newRow("a name longer than the room")
        << "/a/" + QString(60, 'n') + ".ods" << 20 << ".ods";
}

void LayoutTest::long_paths_keep_their_file_name() {
    QFETCH(QString, path);
    QFETCH(int, room);
    QFETCH(QString, kept);
    // The room is counted in widths of "x" in the application's own font, so the table holds
    // whatever font the system has.
    const QFontMetrics metrics(QApplication::font());
    const int width = room * metrics.horizontalAdvance(u'x');
    const QString shown = elide_path(path, metrics, width);
    // Fitting the room is checked for every row, before the whole and the shortened paths part
    // ways.
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    if (kept.isEmpty()) {
        QCOMPARE(shown, path);
        return;
    }
    QVERIFY2(shown.endsWith(kept) && shown.size() < path.size(), qPrintable(shown));
    // The ellipsis tells the reader that something was left out; a path merely cut at its start
    // would pass the checks above.
    QVERIFY2(shown.contains(u'\u2026'), qPrintable(shown));
}

QTEST_MAIN(LayoutTest)
#include "test_layout.moc"
