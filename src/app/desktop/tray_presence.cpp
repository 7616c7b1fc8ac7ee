#include "app/desktop/tray_presence.h"

#include <QAction>
#include <QCoreApplication>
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

#ifndef _WIN32
#include <QDBusConnection>

#include "app/desktop/status_notifier_watch.h"
#endif
#include "app/desktop/xembed_tray_probe.h"
#include "base/event_guard.h"

namespace pathwick {
namespace {

// Long enough for a tray host started with the session to be up.
constexpr int kTrayCheckDelayMs = 3000;
// How long an XEmbed tray waits for a StatusNotifier host to follow it, with
// no watcher on the bus, and with one.
constexpr int kHostAfterXembedMs = 500;
constexpr int kHostAfterWatcherMs = 3000;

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
        icon_image_ = create_default_icon();
        return;
    }
    const QIcon window_icon(icon_path);
    if (window_icon.isNull()) {
        throw std::runtime_error("cannot use " + icon_path.toStdString() + " as the window icon");
    }
    window.setWindowIcon(window_icon);
    if (!icon_image_.load(icon_path)) {
        throw std::runtime_error("cannot read the icon image " + icon_path.toStdString());
    }
}

bool TrayPresence::host_present() const {
    if (host_present_) return host_present_();
#ifdef _WIN32
    // Windows' notification area: neither a StatusNotifier host nor XEmbed.
    return QSystemTrayIcon::isSystemTrayAvailable();
#else
    return host_watch_->host_present() || xembed_tray_present();
#endif
}

// Qt settles once per process, with the first icon, whether icons go to a
// StatusNotifier host or to an XEmbed tray, and it takes StatusNotifier only
// when the session's watcher has a host registered. So with a session bus the
// icon waits for such a host; an XEmbed tray gets it only when no host comes
// soon after the tray (xfce4-panel takes the XEmbed selection a few
// milliseconds before its host registers). Without a bus only XEmbed is
// possible, and Qt docks such an icon whenever a tray appears.
void TrayPresence::dock() {
#ifdef _WIN32
    // Windows' notification area takes the icon whenever it is there.
    QTimer::singleShot(kTrayCheckDelayMs, this,
                       guarded("check_for_tray", [this] { check_for_tray(); }));
    show_icon();
#else
    host_watch_ = new StatusNotifierWatch(this);
    connect(host_watch_, &StatusNotifierWatch::host_appeared, this,
            guarded("setup_tray", [this] { tray_appeared(); }));
    xembed_wait_.setSingleShot(true);
    connect(&xembed_wait_, &QTimer::timeout, this, guarded("setup_tray", [this] {
        if (!icon_ && xembed_tray_present()) tray_appeared();
    }));
    QTimer::singleShot(kTrayCheckDelayMs, this,
                       guarded("check_for_tray", [this] { check_for_tray(); }));

    if (!QDBusConnection::sessionBus().isConnected() || host_watch_->host_present()) {
        show_icon();
        return;
    }
    // Off X (Wayland) only a StatusNotifier host can come; its watcher says so.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    watch_for_xembed_tray();
    if (xembed_tray_present()) {
        // An XEmbed tray alone (trayer, an older panel) has the icon at once.
        if (!host_watch_->watcher_present()) {
            show_icon();
        } else {
            xembed_tray_seen();
        }
    }
#endif
}

void TrayPresence::watch_for_xembed_tray() {
    if (xembed_watch_ || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xembed_watch_ = new XembedTrayWatch(this);
    connect(xembed_watch_, &XembedTrayWatch::tray_appeared, this,
            guarded("setup_tray", [this] { xembed_tray_seen(); }));
}

void TrayPresence::xembed_tray_seen() {
#ifndef _WIN32
    if (!icon_ && host_watch_ && QDBusConnection::sessionBus().isConnected()) {
        // A host that registers meanwhile makes the icon at once; the timer
        // gives up on one. A watcher on the bus promises a host (kded5 waits
        // for plasmashell), so it is waited for longer.
        if (!xembed_wait_.isActive()) {
            xembed_wait_.start(host_watch_->watcher_present() ? kHostAfterWatcherMs
                                                              : kHostAfterXembedMs);
        }
        return;
    }
#endif
    tray_appeared();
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
    icon_->setIcon(QIcon(QPixmap::fromImage(icon_image_)));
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
#ifdef _WIN32
    // Windows sends a program's standard output nowhere, and its tooltips are
    // seldom read: say once, at start-up, that the hotkey does not work.
    // The icon is made once per process: this is the start-up.
    if (!hotkey_notice_.isEmpty()) {
        icon_->showMessage("pathwick", hotkey_notice_, QSystemTrayIcon::Warning);
    }
#endif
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
