/*
 * Follows one service name on the session bus in two ways: a later registration is passed on as a
 * signal, while the present state is asked for on demand, since the watcher reports only changes.
 */
#include "app/status_notifier_watch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace pathwick {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

StatusNotifierWatch::StatusNotifierWatch(QObject* parent)
    : QObject(parent),
      watcher_(new QDBusServiceWatcher(kWatcherService, QDBusConnection::sessionBus(),
                                       QDBusServiceWatcher::WatchForRegistration, this)) {
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierWatch::host_appeared);
}

bool StatusNotifierWatch::host_present() const {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because interface() is null without one; a failed query
    // yields false.
    return bus.isConnected() && bus.interface()->isServiceRegistered(kWatcherService).value();
}

}  // namespace pathwick
