// The tray icon, the icon picture, and showing and hiding the main window.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <iostream>
#include <stdexcept>

#include "app/memory_reclaim.h"
#include "app/pathwick_app.h"
#include "base/event_guard.h"
#include "ui/drag_drop_treeview.h"

namespace pathwick {

QImage PathWickApp::create_default_icon() {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    QPainter painter(&image);
    // Pixels 20 to 44 inclusive on both axes: 25 by 25, outline included.
    painter.fillRect(QRect(20, 20, 25, 25), Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(QRect(22, 22, 64 - 22, 64 - 22), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("FN"));
    return image;
}

void PathWickApp::load_icon() {
    const QString icon_path =
        QDir(QCoreApplication::applicationDirPath()).filePath("pathwick_icon.ico");
    if (!QFileInfo::exists(icon_path)) {
        std::cout << "Warning: Icon file not found at " << icon_path.toStdString() << std::endl;
        icon_image = create_default_icon();
        return;
    }
    const QIcon window_icon(icon_path);
    if (window_icon.isNull()) {
        throw std::runtime_error("cannot use " + icon_path.toStdString() + " as the window icon");
    }
    root->setWindowIcon(window_icon);
    if (!icon_image.load(icon_path)) {
        throw std::runtime_error("cannot read the icon image " + icon_path.toStdString());
    }
}

void PathWickApp::setup_tray() {
    tray_icon = std::make_unique<QSystemTrayIcon>();
    tray_icon->setObjectName("pathwick");
    tray_icon->setIcon(QIcon(QPixmap::fromImage(icon_image)));
    update_tray_tooltip();

    // QSystemTrayIcon does not own its menu; `root` does, and outlives the icon.
    auto* menu = new QMenu(root.get());
    QAction* show_action = menu->addAction("Show PathWick Window");
    QAction* exit_action = menu->addAction("Exit");
    connect(show_action, &QAction::triggered, this,
            guarded("show_window", [this] { show_window(); }));
    connect(exit_action, &QAction::triggered, this, guarded("quit_app", [this] { quit_app(); }));
    tray_icon->setContextMenu(menu);
    tray_icon->show();
#ifdef _WIN32
    // Windows sends a program's standard output nowhere, and its tooltips are
    // seldom read: say once, at start-up, that the hotkey does not work.
    // The icon is made once per process: this is the start-up.
    if (!hotkey_notice_.isEmpty()) {
        tray_icon->showMessage("pathwick", hotkey_notice_, QSystemTrayIcon::Warning);
    }
#endif
}

void PathWickApp::update_tray_tooltip() {
    if (!tray_icon) return;
    tray_icon->setToolTip(hotkey_notice_.isEmpty() ? QStringLiteral("pathwick")
                                                   : "pathwick\n" + hotkey_notice_);
}

void PathWickApp::show_window() {
    // Where the user is: the screen under the pointer.
    if (!root->isVisible()) root->fit_into_screen(QGuiApplication::screenAt(QCursor::pos()));
    if (root->isMinimized()) {
        root->showNormal();
    } else {
        root->show();
    }
    root->bring_to_front();
    window_visible = true;
    // Restarted, not added to: hotkey presses that queued up while a refresh
    // ran are all handled first, and one refresh follows the last of them.
    refresh_after_show_.start();
}

void PathWickApp::prepare_refresh_after_show() {
    refresh_after_show_.setSingleShot(true);
    refresh_after_show_.setInterval(0);
    connect(&refresh_after_show_, &QTimer::timeout, this, guarded("populate_tree", [this] {
        // A hide that came first leaves the tree empty until the next show.
        if (window_visible) refresh_shown_tree();
    }));
}

void PathWickApp::hide_window() {
    root->hide();
    window_visible = false;
}

void PathWickApp::toggle_window() {
    if (window_visible) {
        hide_window();
        cleanup(true);
    } else {
        show_window();
    }
}

void PathWickApp::cleanup(bool full) {
    if (full && tree) {
        tree->clear();
        unshown_fill_version_.reset();
    }
    store().release_memory();
    return_free_memory_to_system();
}

void PathWickApp::on_minimize() {
    cleanup();
}

}  // namespace pathwick
