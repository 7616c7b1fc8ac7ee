#pragma once

#include <QObject>

class QDBusServiceWatcher;

// Qt picks the tray protocol once, when the icon is made: StatusNotifierItem
// when the session's watcher says a host is registered with it
// (IsStatusNotifierHostRegistered), XEmbed otherwise. A watcher may come long
// before its host (kded5 at a KDE login, before plasmashell), and an icon made
// in between goes to XEmbed, which such a host never shows. This tells the
// owner of the icon when a host is there to receive it.
namespace pathwick {

class StatusNotifierWatch : public QObject {
    Q_OBJECT

  public:
    explicit StatusNotifierWatch(QObject* parent = nullptr);

    // The watcher is on the session bus, with or without a host.
    bool watcher_present() const;
    // The watcher says a host is registered with it: an icon made now is a
    // StatusNotifierItem.
    bool host_present() const;

  signals:
    // A host registered with the watcher, or a watcher came that has one
    // already: for the first time or after a restart.
    void host_appeared();

  private slots:
    void on_host_registered();

  private:
    void on_watcher_registered();

    QDBusServiceWatcher* watcher_;
};

}  // namespace pathwick
