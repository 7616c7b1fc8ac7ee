// The main window on small and scaled screens: 1400 by 600 where that fits,
// otherwise inside the available area of the screen it opens on, with every
// button of its bars on screen.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <string>

#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/row_colours.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

// Side by side, in device-independent pixels; the one with `dpr` 2 is a
// 2560 by 1440 panel at twice the scale.
const char kScreens[] = R"({"screens": [
  {"name": "netbook", "x": 0, "y": 0, "width": 1024, "height": 600, "logicalDpi": 96, "dpr": 1},
  {"name": "laptop", "x": 1024, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "dpr": 1},
  {"name": "hd", "x": 2304, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "dpr": 1},
  {"name": "scaled", "x": 3670, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "dpr": 2},
  {"name": "desktop", "x": 4950, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
  {"name": "laptop2x", "x": 6870, "y": 0, "width": 640, "height": 400, "logicalDpi": 96, "dpr": 2},
  {"name": "small2x", "x": 7510, "y": 0, "width": 512, "height": 384, "logicalDpi": 96, "dpr": 2}
]})";

// A path longer than any of these screens is wide.
const char kLongPath[] =
    "/home/someone/Documents/projects/a/folder/name/that/goes/on/and/on/and/on/and/on/and/on/"
    "and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/"
    "quarterly-report.ods";
constexpr int kManyRows = 40;

QScreen* screen_named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) return screen;
    return nullptr;
}

// Starts the application and shows its window on the screen `name`.
QScreen* open_on(const QString& name, AppHarness& harness) {
    QScreen* target = screen_named(name);
    if (!target) return nullptr;
    // The offscreen platform keeps one pointer per screen and reports the
    // primary screen's.
    QCursor::setPos(QGuiApplication::primaryScreen(), target->geometry().center());
    PathWickApp& app = harness.start();
    app.show_window();
    if (!QTest::qWaitForWindowExposed(app.window())) return nullptr;
    return target;
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

  private slots:
    void window_fits_the_screen_it_opens_on_data();
    void window_fits_the_screen_it_opens_on();
    void the_columns_share_the_width_data();
    void the_columns_share_the_width();
};

void ScreenFitTest::window_fits_the_screen_it_opens_on_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");  // the window's own size; empty: smaller than 1400 by 600
    QTest::newRow("1024x600") << "netbook" << QSize();
    QTest::newRow("1280x800") << "laptop" << QSize();
    QTest::newRow("1366x768") << "hd" << QSize();
    QTest::newRow("2560x1440 at 2x (1280x720)") << "scaled" << QSize();
    QTest::newRow("1920x1080 keeps its size") << "desktop" << QSize(1400, 600);
    QTest::newRow("1280x800 at 2x (640x400)") << "laptop2x" << QSize();
    QTest::newRow("1024x768 at 2x (512x384)") << "small2x" << QSize();
}

void ScreenFitTest::window_fits_the_screen_it_opens_on() {
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    AppHarness harness;
    QScreen* target = open_on(screen, harness);
    QVERIFY(target);
    PathWickApp& app = harness.app();

    QCOMPARE(app.window()->screen(), target);
    const QRect available = target->availableGeometry();
    QVERIFY2(available.contains(app.window()->frameGeometry()),
             qPrintable(QString("frame %1,%2 %3x%4 on %5x%6")
                            .arg(app.window()->frameGeometry().x())
                            .arg(app.window()->frameGeometry().y())
                            .arg(app.window()->frameGeometry().width())
                            .arg(app.window()->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    if (size.isValid()) QCOMPARE(app.window()->size(), size);
    // Every button is inside the window, none cut off at its edge or lying
    // over the tree.
    QWidget* tree = app.window()->findChild<QWidget*>("tree");
    const QRect tree_area(tree->mapTo(app.window(), QPoint(0, 0)), tree->size());
    for (QPushButton* button : app.window()->findChildren<QPushButton*>()) {
        const QRect inside(button->mapTo(app.window(), QPoint(0, 0)), button->size());
        QVERIFY2(app.window()->rect().contains(inside), qPrintable(button->text()));
        QVERIFY2(!inside.intersects(tree_area), qPrintable(button->text()));
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }
}

void ScreenFitTest::the_columns_share_the_width_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("1024x600") << "netbook";
    QTest::newRow("1920x1080") << "desktop";
    QTest::newRow("1280x800 at 2x (640x400)") << "laptop2x";
    QTest::newRow("1024x768 at 2x (512x384)") << "small2x";
}

// On every screen: the Notes column wholly in view and nothing left empty
// beside the columns; a long path keeps its file name; rows below the
// window's edge are reached by scrolling.
void ScreenFitTest::the_columns_share_the_width() {
    QFETCH(QString, screen);
    AppHarness harness;
    std::string rows = "INSERT INTO notes (note_text, file_path) VALUES ('a note', '" +
                       std::string(kLongPath) + "')";
    for (int row = 0; row < kManyRows; ++row)
        rows += ", ('n', '/gone/" + std::to_string(row) + "')";
    harness.db().exec(rows);
    harness.db().exec("INSERT INTO Current_notes (note_text) VALUES ('last')");
    QVERIFY(open_on(screen, harness));
    QTreeView* tree = harness.app().tree();
    const QHeaderView* header = tree->header();
    const int width = tree->viewport()->width();

    const int notes_left = header->sectionViewportPosition(kNotesColumn);
    const int notes_width = header->sectionSize(kNotesColumn);
    QVERIFY2(
        notes_left >= 0 && notes_left + notes_width <= width,
        qPrintable(
            QString("notes at %1, %2 wide, in %3").arg(notes_left).arg(notes_width).arg(width)));
    QVERIFY2(notes_width >= width / 6, qPrintable(QString::number(notes_width)));
    QCOMPARE(header->length(), width);

    // The path as its row paints it: its end, the file name, is there.
    const QModelIndex path =
        find_row(tree, "Ungrouped", kLongPath).siblingAtColumn(kFilepathColumn);
    QVERIFY(path.isValid());
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.widget = tree;
    option.rect = tree->visualRect(path);
    auto* delegate = qobject_cast<RowColourDelegate*>(tree->itemDelegateForIndex(path));
    QVERIFY(delegate);
    delegate->initStyleOption(&option, path);
    const QRect text_room =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
    const QString painted =
        option.fontMetrics.elidedText(option.text, option.textElideMode, text_room.width() - 2 * 3);
    QVERIFY2(painted.size() < QString(kLongPath).size(), qPrintable(painted));
    QVERIFY2(painted.endsWith("quarterly-report.ods"), qPrintable(painted));

    // The last section, below the window's edge, is reached by scrolling.
    QVERIFY(tree->verticalScrollBar()->isVisible());
    QVERIFY(!tree->horizontalScrollBar()->isVisible());
    const QModelIndex last = tree->model()->index(tree->model()->rowCount() - 1, 0);
    QVERIFY(!tree->viewport()->rect().contains(tree->visualRect(last)));
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
    QVERIFY(tree->viewport()->rect().contains(tree->visualRect(last)));
}

int main(int argc, char** argv) {
    QTemporaryDir dir;
    QFile config(dir.filePath("screens.json"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kScreens) < 0) return 1;
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    QApplication application(argc, argv);
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_fit.moc"
