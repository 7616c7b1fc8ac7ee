// The main window on small and scaled screens: 1400 by 600 where that fits,
// otherwise inside the available area of the screen it opens on, with every
// button of its bars on screen.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "support/app_harness.h"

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
  {"name": "desktop", "x": 4950, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}
]})";

QScreen* screen_named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) return screen;
    return nullptr;
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

  private slots:
    void window_fits_the_screen_it_opens_on_data();
    void window_fits_the_screen_it_opens_on();
};

void ScreenFitTest::window_fits_the_screen_it_opens_on_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");  // the window's own size; empty: smaller than 1400 by 600
    QTest::newRow("1024x600") << "netbook" << QSize();
    QTest::newRow("1280x800") << "laptop" << QSize();
    QTest::newRow("1366x768") << "hd" << QSize();
    QTest::newRow("2560x1440 at 2x (1280x720)") << "scaled" << QSize();
    QTest::newRow("1920x1080 keeps its size") << "desktop" << QSize(1400, 600);
}

void ScreenFitTest::window_fits_the_screen_it_opens_on() {
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    QScreen* target = screen_named(screen);
    QVERIFY(target);
    // The offscreen platform keeps one pointer per screen and reports the
    // primary screen's.
    QCursor::setPos(QGuiApplication::primaryScreen(), target->geometry().center());

    AppHarness harness;
    PathWickApp& app = harness.start();
    app.show_window();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));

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
