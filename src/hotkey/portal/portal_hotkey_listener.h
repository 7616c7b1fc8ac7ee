#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <string>

#include "hotkey/hotkey_listener.h"

class QDBusArgument;
class QDBusObjectPath;

// The global hotkey where an X grab is none: a Wayland session, through the
// XDG desktop portal's GlobalShortcuts interface. Uses QtDBus, so it lives
// apart from the Qt-free backends.
namespace pathwick::portal {

// One portal session with one shortcut, "toggle-window", whose preferred
// trigger is the combination. It is named in CreateSession already (KDE
// Plasma 5.27 binds only the shortcuts named there, and opens its settings
// at every BindShortcuts), and BindShortcuts is called only when the session
// holds no key yet and may_ask_user() allows it. The desktop may ask the user
// to confirm it and may bind another key; that happens after start() has
// returned, and on_desktop_key() hears what it bound (none, a key, and any
// change the user makes in the desktop's settings later), or that it has not
// answered yet: a portal that is slow is waited for, without end. A refusal
// (an error, a response other than 0) is reported through on_lost().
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
    std::string where_the_key_is_changed() const override;

    // How long each portal request may take to answer; BindShortcuts may
    // wait on the user, the others only on the desktop.
    void set_timeouts(int request_ms, int binding_ms);

  private slots:
    void on_session_created(uint response, const QVariantMap& results);
    void on_shortcuts_listed(uint response, const QVariantMap& results);
    void on_shortcuts_bound(uint response, const QVariantMap& results);
    void on_activated(const QDBusObjectPath& session, const QString& shortcut_id,
                      qulonglong timestamp, const QVariantMap& options);
    void on_shortcuts_changed(const QDBusObjectPath& session, const QDBusArgument& shortcuts);

  private:
    void check_portal_offers_shortcuts();
    QString next_token();
    QString request_path(const QString& token) const;
    bool watch_response(const QString& request, const char* slot, int timeout_ms);
    // Calls a method whose answer comes as the Response of request
    // `request_token`, handled by `slot`; `refused` runs when the call itself fails.
    void send_request(const QDBusMessage& call, const QString& request_token, const char* slot,
                      int timeout_ms, std::function<void(const QString& error)> refused);
    void unwatch_response();
    void take_session(uint response, const QVariantMap& results);
    void list_shortcuts();
    void bind_if_not_held(uint response, const QVariantMap& results);
    void bind_or_say_none();
    void report_key(const QString& trigger_description);
    QString held_key(const QString& described);
    void bind_shortcut();
    void report_binding(uint response, const QVariantMap& results);
    void give_up(const QString& why);

    QDBusConnection bus_;
    Callback on_press_;
    std::string trigger_;
    QString session_handle_;
    QString pending_request_;
    const char* pending_slot_ = nullptr;
    QTimer* answer_timeout_;
    int request_timeout_ms_;
    int binding_timeout_ms_;
    bool activated_connected_ = false;
};

std::unique_ptr<hotkey::HotkeyListener> make_portal_listener();

}  // namespace pathwick::portal
