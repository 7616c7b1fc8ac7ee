// Where the widgets of the main window, the browse window and the move window
// sit: the paddings the windows are drawn with, measured in pixels.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <stdexcept>

#include "app/actions/browse_window.h"
#include "app/actions/move_filepath_window.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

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
    QWidget* widget = text == "(tree)"             ? window->findChild<QWidget*>("tree")
                      : text == "(hotkey entry)"   ? window->findChild<QWidget*>("hotkey_entry")
                      : text == "(drop-down list)" ? window->findChild<QComboBox*>()
                                                   : labelled(window, text);
    // An empty rectangle would measure as a place (its bottom is -1): a
    // missing widget fails the row instead.
    if (!widget) throw std::runtime_error("no widget \"" + text.toStdString() + "\"");
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Pixels from the bottom of `above` to the top of `below`.
int vertical_gap(QWidget* window, const QString& above, const QString& below) {
    return place(window, below).top() - place(window, above).bottom() - 1;
}

int horizontal_gap(QWidget* window, const QString& left, const QString& right) {
    return place(window, right).left() - place(window, left).right() - 1;
}

// How far the widget's centre is off the window's centre line.
int off_centre(QWidget* window, const QString& text) {
    const QRect rect = place(window, text);
    return std::abs((rect.left() + rect.right() + 1) - window->width());
}

using Measure = std::function<int(QWidget*)>;

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

  private slots:
    void paddings_hold_data();
    void paddings_hold();
};

#ifdef _WIN32
constexpr int kWindowsControlsTaller = 8;
#else
constexpr int kWindowsControlsTaller = 0;
#endif

void LayoutTest::paddings_hold_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<Measure>("measure");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("tolerance");

    auto row = [](const char* name, const char* window, Measure measure, int expected,
                  int tolerance = 0) {
        QTest::newRow(name) << QString(window) << measure << expected << tolerance;
    };
    // Centring is exact only when the free width is even; otherwise 1 px off
    // (`off_centre` counts in half pixels).
    auto centred = [](const char* name, const char* window, const char* widget) {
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
    QWidget* shown = app.window();
    if (window == "browse") shown = new BrowseWindow(app, app.window());
    if (window == "move") {
        shown = new MoveFilepathWindow(app, app.window(), "/a", {"Work", "Ungrouped"});
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    int measured = 0;
    try {
        measured = measure(shown);
    } catch (const std::runtime_error& missing) {
        QFAIL(missing.what());
    }
    QVERIFY2(std::abs(measured - expected) <= tolerance,
             qPrintable(QString("%1 px, expected %2").arg(measured).arg(expected)));
}

QTEST_MAIN(LayoutTest)
#include "test_layout.moc"
