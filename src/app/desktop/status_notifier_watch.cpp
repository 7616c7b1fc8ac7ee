#include "app/desktop/status_notifier_watch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace pathwick {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher answers at once; one that does not must not hold up the window.
constexpr int kWatcherAnswerMs = 2000;

}  // namespace

StatusNotifierWatch::StatusNotifierWatch(QObject* parent)
    : QObject(parent),
      watcher_(new QDBusServiceWatcher(kWatcherService, QDBusConnection::sessionBus(),
                                       QDBusServiceWatcher::WatchForRegistration, this)) {
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierWatch::on_watcher_registered);
    // Subscribed by the well-known name: the bus library follows it to
    // whichever watcher owns it, now or later.
    QDBusConnection::sessionBus().connect(kWatcherService, kWatcherPath, kWatcherInterface,
                                          QStringLiteral("StatusNotifierHostRegistered"), this,
                                          SLOT(on_host_registered()));
}

bool StatusNotifierWatch::watcher_present() const {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kWatcherService).value();
}

// The same question Qt asks before it makes an icon.
bool StatusNotifierWatch::host_present() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kWatcherAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void StatusNotifierWatch::on_watcher_registered() {
    // xfce4-panel and kded5 bring their watcher and host up together; a
    // watcher without a host is waited on through its signal.
    if (host_present()) emit host_appeared();
}

void StatusNotifierWatch::on_host_registered() {
    emit host_appeared();
}

}  // namespace pathwick
