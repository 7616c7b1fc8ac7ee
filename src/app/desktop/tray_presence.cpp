#include "app/desktop/tray_presence.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/desktop/png_sizes_icon.h"
#include "app/desktop/xembed_tray_probe.h"
#include "base/event_guard.h"

namespace pathwick {
namespace {

// Long enough for a tray host started with the session to be up.
constexpr int kTrayCheckDelayMs = 3000;

}  // namespace

TrayPresence::TrayPresence(std::function<bool()> host_present, QWidget& menu_owner, QObject* parent)
    : QObject(parent), host_present_(std::move(host_present)), menu_owner_(menu_owner) {}

TrayPresence::~TrayPresence() = default;

QImage TrayPresence::create_default_icon() {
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

void TrayPresence::load_icon(QWidget& window) {
    const QString icon_path =
        QDir(QCoreApplication::applicationDirPath()).filePath("pathwick_icon.ico");
    if (!QFileInfo::exists(icon_path)) {
        std::cout << "Warning: Icon file not found at " << icon_path.toStdString() << std::endl;
        picture_ = QIcon(QPixmap::fromImage(create_default_icon()));
        return;
    }
    // Read once: the PNG sizes are decoded as they are asked for (the
    // tray's small one now, the window's large ones when it shows); a file
    // with other entries is read whole by the ICO plugin.
    QFile file(icon_path);
    QIcon window_icon;
    if (file.open(QIODevice::ReadOnly))
        window_icon = icon_of_png_sizes(png_sizes_of_ico(file.readAll()));
    QImageReader reader(icon_path, "ico");
    if (window_icon.isNull()) {
        for (int index = 0; index < std::max(reader.imageCount(), 1); ++index) {
            if (index > 0 && !reader.jumpToImage(index)) break;
            QImage size = reader.read();
            if (size.isNull()) break;
            window_icon.addPixmap(QPixmap::fromImage(std::move(size)));
        }
    }
    if (window_icon.isNull()) {
        throw std::runtime_error("cannot read the icon image " + icon_path.toStdString() + ": " +
                                 reader.errorString().toStdString());
    }
    picture_ = window_icon;
    window.setWindowIcon(window_icon);
}

bool TrayPresence::host_present() const {
    if (host_present_) return host_present_();
    return platform_host_present();
}

void TrayPresence::schedule_tray_check() {
    QTimer::singleShot(kTrayCheckDelayMs, this,
                       guarded("check_for_tray", [this] { check_for_tray(); }));
}

void TrayPresence::watch_for_xembed_tray() {
    if (xembed_watch_ || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xembed_watch_ = new XembedTrayWatch(this);
    connect(xembed_watch_, &XembedTrayWatch::tray_appeared, this,
            guarded("setup_tray", [this] { xembed_tray_seen(); }));
}

void TrayPresence::tray_appeared() {
    xembed_wait_.stop();
    if (!icon_) show_icon();
    if (xembed_watch_) {
        // Qt docks the icon in any XEmbed tray that comes later by itself.
        xembed_watch_->deleteLater();
        xembed_watch_ = nullptr;
    }
    if (missing_reported_) {
        missing_reported_ = false;
        emit tray_found();
    }
}

void TrayPresence::check_for_tray() {
    if (host_present()) {
        // An XEmbed tray still waiting for a host to follow it: the wait ends it.
        if (!icon_ && xembed_wait_.isActive()) return;
        if (!icon_ || missing_reported_) tray_appeared();
        return;
    }
    if (missing_reported_) return;
    missing_reported_ = true;
    // Told when a tray comes after all, to take the line away again.
    watch_for_xembed_tray();
    emit tray_missing();
}

void TrayPresence::show_icon() {
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setObjectName("pathwick");
    icon_->setIcon(picture_);
    update_tooltip();

    // QSystemTrayIcon does not own its menu; the window does, and outlives the icon.
    auto* menu = new QMenu(&menu_owner_);
    QAction* show_action = menu->addAction("Show PathWick Window");
    QAction* exit_action = menu->addAction("Exit");
    connect(show_action, &QAction::triggered, this, &TrayPresence::show_window_chosen);
    connect(exit_action, &QAction::triggered, this, &TrayPresence::exit_chosen);
    icon_->setContextMenu(menu);
    // A left click (a host's Activate) shows or hides the window, as the
    // hotkey does; the second click of a double-click is not another one.
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) emit toggle_chosen();
            });
    icon_->show();
    // The icon is made once per process: this is the start-up.
    announce_hotkey_notice();
}

void TrayPresence::set_hotkey_notice(const QString& line) {
    hotkey_notice_ = line;
    update_tooltip();
}

void TrayPresence::update_tooltip() {
    if (!icon_) return;
    icon_->setToolTip(hotkey_notice_.isEmpty() ? QStringLiteral("pathwick")
                                               : "pathwick\n" + hotkey_notice_);
}

void TrayPresence::hide() {
    if (icon_) icon_->hide();
}

}  // namespace pathwick
