// The least a Qt tray program can cost: the floor that pathwick's start-up,
// memory and hotkey figures are set beside (scripts/e2e/measure_startup.sh).
//
//   tray_floor                       a tray icon and nothing else
//   tray_floor --hotkey              also an empty 1400x600 window, hidden,
//                                    that ctrl+shift+f shows and hides through
//                                    the same X11 hotkey backend as pathwick's
//   tray_floor --hotkey --tree DB    the window holds a bare tree filled once,
//                                    before the icon docks, with the least SQL
//                                    that gives pathwick's rows from DB; the
//                                    fill's milliseconds go to standard output
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "floor_refresh.h"
#include "hotkey/hotkey_listener.h"

namespace {

QIcon plain_icon() {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(QRect(16, 16, 32, 32), Qt::black);
    return QIcon(QPixmap::fromImage(image));
}

void toggle(QWidget& window) {
    window.setVisible(!window.isVisible());
}

const char* option_value(int argc, char** argv, const char* name) {
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], name) == 0) return argv[index + 1];
    }
    return nullptr;
}

bool has_option(int argc, char** argv, const char* name) {
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], name) == 0) return true;
    }
    return false;
}

void fill_tree(QWidget& window, const char* db_path) {
    auto* tree = new QTreeWidget(&window);
    tree->setColumnCount(3);
    (new QVBoxLayout(&window))->addWidget(tree);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    QElapsedTimer timer;
    timer.start();
    pathwick::bench::floor_refresh(db, *tree);
    std::printf("fill %.1f ms\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    const bool with_hotkey = has_option(argc, argv, "--hotkey");
    const char* tree_db = option_value(argc, argv, "--tree");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    QWidget window;
    window.setWindowTitle("tray_floor");
    window.resize(1400, 600);
    if (tree_db) fill_tree(window, tree_db);

    QSystemTrayIcon tray_icon(plain_icon());
    tray_icon.show();

    std::unique_ptr<pathwick::hotkey::HotkeyListener> listener;
    if (with_hotkey) {
        listener = pathwick::hotkey::make_platform_listener();
        listener->start(pathwick::hotkey::parse_combination("<ctrl>+<shift>+f"), [&window] {
            QMetaObject::invokeMethod(
                &window, [&window] { toggle(window); }, Qt::QueuedConnection);
        });
    }
    const int status = QApplication::exec();
    if (listener) listener->stop();
    return status;
}
