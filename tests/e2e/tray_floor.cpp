// The least a Qt tray program can cost: the floor that pathwick's start-up,
// memory and hotkey figures are set beside (scripts/e2e/measure_figures.sh).
//
//   tray_floor            a tray icon and nothing else
//   tray_floor --hotkey   also an empty 1400x600 window, hidden, that
//                         ctrl+shift+f shows and hides through the same X11
//                         hotkey backend as pathwick's
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstring>
#include <memory>

#include "app/hotkey/hotkey_listener.h"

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

}  // namespace

int main(int argc, char** argv) {
    const bool with_hotkey = argc > 1 && std::strcmp(argv[1], "--hotkey") == 0;
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    QSystemTrayIcon tray_icon(plain_icon());
    tray_icon.show();

    QWidget window;
    window.setWindowTitle("tray_floor");
    window.resize(1400, 600);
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
