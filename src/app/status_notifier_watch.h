#pragma once

#include <QObject>

class QDBusServiceWatcher;

// Qt picks the tray protocol once, when the icon is made: StatusNotifierItem
// when a host's watcher is on the session bus, XEmbed otherwise. A host that
// starts later (a login race) or restarts never learns of an icon made
// before; this tells the owner of the icon when to make it again.
namespace pathwick {

class StatusNotifierWatch : public QObject {
    Q_OBJECT

  public:
    explicit StatusNotifierWatch(QObject* parent = nullptr);

    // A StatusNotifier host's watcher is on the session bus now.
    bool host_present() const;

  signals:
    // The watcher has appeared, for the first time or after a restart.
    void host_appeared();

  private:
    QDBusServiceWatcher* watcher_;
};

}  // namespace pathwick
