#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <string>

#include "app/hotkey/hotkey_listener.h"

class QDBusObjectPath;

// The global hotkey where an X grab is none: a Wayland session, through the
// XDG desktop portal's GlobalShortcuts interface. Uses QtDBus, so it lives
// apart from the Qt-free backends.
namespace pathwick::portal {

// One portal session with one shortcut, "toggle-window", whose preferred
// trigger is the combination. The desktop may ask the user to confirm it
// and may bind another key; that happens after start() has returned, and a
// refusal then is reported as a warning line on standard output.
//
// `on_press` runs on the thread that made the listener, from its event loop,
// through the event guard.
class PortalHotkeyListener final : public QObject, public hotkey::HotkeyListener {
    Q_OBJECT

  public:
    explicit PortalHotkeyListener(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalHotkeyListener() override;

    // Throws NoGlobalHotkeyError when no portal on the session bus offers
    // GlobalShortcuts.
    void start(const hotkey::KeyCombination& combination, Callback on_press) override;
    // Closes the portal session; the desktop forgets the shortcut.
    void stop() override;

  private slots:
    void on_session_created(uint response, const QVariantMap& results);
    void on_shortcuts_bound(uint response, const QVariantMap& results);
    void on_activated(const QDBusObjectPath& session, const QString& shortcut_id,
                      qulonglong timestamp, const QVariantMap& options);

  private:
    void check_portal_offers_shortcuts();
    QString next_token();
    QString request_path(const QString& token) const;
    bool watch_response(const QString& request, const char* slot);
    void unwatch_response(const QString& request, const char* slot);
    void take_session(uint response, const QVariantMap& results);
    void bind_shortcut();
    void report_binding(uint response);
    void warn(const QString& what) const;

    QDBusConnection bus_;
    Callback on_press_;
    std::string trigger_;
    QString session_handle_;
    QString pending_request_;
    const char* pending_slot_ = nullptr;
    bool activated_connected_ = false;
    int token_counter_ = 0;
};

std::unique_ptr<hotkey::HotkeyListener> make_portal_listener();

}  // namespace pathwick::portal
