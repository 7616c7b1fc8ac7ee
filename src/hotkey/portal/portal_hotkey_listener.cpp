#include "hotkey/portal/portal_hotkey_listener.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QList>
#include <QMetaType>
#include <QtGlobal>
#include <atomic>

#include "base/event_guard.h"
#include "hotkey/hotkey_error.h"
#include "hotkey/key_combination.h"
#include "hotkey/portal/portal_trigger.h"

namespace pathwick::portal {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kShortcutId = QStringLiteral("toggle-window");
const QString kShortcutDescription = QStringLiteral("Show or hide the pathwick window");
// The same at every start: a program the portal knows no application id for
// has its shortcuts kept under the session's token (KDE Plasma 5.27 names its
// kglobalaccel component so), and the key the user chose there must be found
// again at the next start. Only one session is open at a time.
const QString kSessionToken = QStringLiteral("pathwick");
// A running portal answers a property read at once. One that does not may
// still be starting (the bus starts it on the first call): it is not taken
// for a missing portal, the session is asked for all the same.
constexpr int kPortalCheckTimeoutMs = 2000;
// After this long without a Response the user is told that the desktop has
// not answered; the listener waits on, and takes the session when it comes.
// Binding may wait on the user confirming the shortcut.
constexpr int kRequestTimeoutMs = 15000;
constexpr int kBindingTimeoutMs = 120000;
// A method call's own reply (the request's handle) may be as late as its
// Response: a portal that is stuck starting answers both when it is up.
constexpr int kCallTimeoutMs = 24 * 60 * 60 * 1000;

// One entry of BindShortcuts' a(sa{sv}): the shortcut's id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace pathwick::portal

Q_DECLARE_METATYPE(pathwick::portal::Shortcut)

namespace pathwick::portal {
namespace {

// Documented as a string; an object path is taken too.
QString session_handle_in(const QVariantMap& results) {
    const QVariant handle = results.value("session_handle");
    if (handle.canConvert<QDBusObjectPath>()) return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

// The one shortcut, as CreateSession and BindShortcuts name it.
QList<Shortcut> our_shortcuts(const std::string& trigger) {
    return {{kShortcutId,
             {{"description", kShortcutDescription},
              {"preferred_trigger", QString::fromStdString(trigger)}}}};
}

void register_shortcut_types() {
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

}  // namespace

PortalHotkeyListener::PortalHotkeyListener(QDBusConnection bus)
    : bus_(std::move(bus)),
      answer_timeout_(new QTimer(this)),
      request_timeout_ms_(kRequestTimeoutMs),
      binding_timeout_ms_(kBindingTimeoutMs) {
    register_shortcut_types();
    answer_timeout_->setSingleShot(true);
    // The Response stays watched: a late one is taken as any other.
    connect(answer_timeout_, &QTimer::timeout, this, [this] {
        run_guarded("portal time-out", [this] {
            report_desktop_key({DesktopKey::State::waiting, {}});
        });
    });
}

PortalHotkeyListener::~PortalHotkeyListener() {
    stop();
}

void PortalHotkeyListener::set_timeouts(int request_ms, int binding_ms) {
    request_timeout_ms_ = request_ms;
    binding_timeout_ms_ = binding_ms;
}

std::string PortalHotkeyListener::where_the_key_is_changed() const {
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains("KDE", Qt::CaseInsensitive)) {
        return "System Settings, Shortcuts, pathwick";
    }
    return "the desktop's shortcut settings (on KDE Plasma: System Settings, Shortcuts, "
           "pathwick)";
}

void PortalHotkeyListener::start(const hotkey::KeyCombination& combination, Callback on_press) {
    if (!session_handle_.isEmpty() || !pending_request_.isEmpty()) {
        throw hotkey::HotkeyError("this listener already listens");
    }
    trigger_ = preferred_trigger(combination);
    check_portal_offers_shortcuts();
    on_press_ = std::move(on_press);

    const QString request_token = next_token();
    const QString request = request_path(request_token);
    // Subscribed before the call: the portal may answer before the call returns.
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kShortcutsInterface, "CreateSession");
    call << QVariantMap{{"handle_token", request_token},
                        {"session_handle_token", kSessionToken},
                        {"shortcuts", QVariant::fromValue(our_shortcuts(trigger_))}};
    send_request(call, request_token, SLOT(on_session_created(uint, QVariantMap)),
                 request_timeout_ms_, [this](const QString& error) {
                     give_up("the desktop portal refused a shortcut session: " + error);
                 });
}

void PortalHotkeyListener::check_portal_offers_shortcuts() {
    if (!bus_.isConnected()) {
        throw hotkey::NoGlobalHotkeyError("there is no session bus to reach a desktop portal");
    }
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       "org.freedesktop.DBus.Properties", "Get");
    read << kShortcutsInterface << QStringLiteral("version");
    const QDBusMessage reply = bus_.call(read, QDBus::Block, kPortalCheckTimeoutMs);
    const bool no_answer_yet =
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
    if (reply.type() == QDBusMessage::ErrorMessage && !no_answer_yet) {
        throw hotkey::NoGlobalHotkeyError("no desktop portal offers global shortcuts (" +
                                          reply.errorName().toStdString() + ")");
    }
}

void PortalHotkeyListener::stop() {
    unwatch_response();
    if (activated_connected_) {
        bus_.disconnect(kPortalService, kPortalPath, kShortcutsInterface, "Activated", this,
                        SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        bus_.disconnect(kPortalService, kPortalPath, kShortcutsInterface, "ShortcutsChanged", this,
                        SLOT(on_shortcuts_changed(QDBusObjectPath, QDBusArgument)));
        activated_connected_ = false;
    }
    if (!session_handle_.isEmpty()) {
        bus_.asyncCall(QDBusMessage::createMethodCall(kPortalService, session_handle_,
                                                      kSessionInterface, "Close"));
        session_handle_.clear();
    }
    on_press_ = nullptr;
}

QString PortalHotkeyListener::next_token() {
    // Unique in the process: a request whose Response is late must not be
    // taken for a later one.
    static std::atomic<int> counter = 0;
    return QString("pathwick%1").arg(++counter);
}

// The portal's documented request path: the caller's unique name without the
// colon, dots as underscores, then the token.
QString PortalHotkeyListener::request_path(const QString& token) const {
    QString sender = bus_.baseService().mid(1);
    sender.replace('.', '_');
    return QString("%1/request/%2/%3").arg(kPortalPath, sender, token);
}

bool PortalHotkeyListener::watch_response(const QString& request, const char* slot,
                                          int timeout_ms) {
    pending_request_ = request;
    pending_slot_ = slot;
    answer_timeout_->start(timeout_ms);
    return bus_.connect(kPortalService, request, kRequestInterface, "Response", this, slot);
}

void PortalHotkeyListener::unwatch_response() {
    answer_timeout_->stop();
    if (pending_request_.isEmpty()) return;
    bus_.disconnect(kPortalService, pending_request_, kRequestInterface, "Response", this,
                    pending_slot_);
    pending_request_.clear();
    pending_slot_ = nullptr;
}

void PortalHotkeyListener::on_session_created(uint response, const QVariantMap& results) {
    run_guarded("portal session", [&] { take_session(response, results); });
}

void PortalHotkeyListener::on_shortcuts_listed(uint response, const QVariantMap& results) {
    run_guarded("portal shortcut list", [&] { bind_if_not_held(response, results); });
}

void PortalHotkeyListener::on_shortcuts_bound(uint response, const QVariantMap& results) {
    run_guarded("portal shortcut", [&] { report_binding(response, results); });
}

void PortalHotkeyListener::on_activated(const QDBusObjectPath& session, const QString& shortcut_id,
                                        qulonglong, const QVariantMap&) {
    if (session.path() != session_handle_ || shortcut_id != kShortcutId || !on_press_) return;
    run_guarded("portal hotkey", on_press_);
}

void PortalHotkeyListener::on_shortcuts_changed(const QDBusObjectPath& session,
                                                const QDBusArgument& shortcuts) {
    if (session.path() != session_handle_) return;
    QList<Shortcut> listed;
    shortcuts >> listed;
    run_guarded("portal shortcut change", [&] {
        for (const Shortcut& shortcut : listed) {
            if (shortcut.id != kShortcutId) continue;
            report_key(held_key(shortcut.properties.value("trigger_description").toString()));
        }
    });
}

void PortalHotkeyListener::report_key(const QString& trigger_description) {
    if (trigger_description.isEmpty()) {
        report_desktop_key({DesktopKey::State::none, {}});
    } else {
        // KDE describes "CTRL+SHIFT+f" as "Ctrl+Shift+F".
        const bool as_asked =
            trigger_description.compare(QString::fromStdString(trigger_), Qt::CaseInsensitive) == 0;
        report_desktop_key({DesktopKey::State::bound, trigger_description.toStdString(), as_asked});
    }
}

namespace {

// The key the desktop bound to our shortcut, as it describes it; empty when
// `results` holds no such shortcut or no key for it.
QString bound_trigger(const QVariantMap& results) {
    QList<Shortcut> shortcuts;
    const QVariant listed = results.value("shortcuts");
    if (listed.canConvert<QDBusArgument>()) {
        listed.value<QDBusArgument>() >> shortcuts;
    } else {
        shortcuts = listed.value<QList<Shortcut>>();
    }
    for (const Shortcut& shortcut : shortcuts) {
        if (shortcut.id == kShortcutId) {
            return shortcut.properties.value("trigger_description").toString();
        }
    }
    return {};
}

}  // namespace

void PortalHotkeyListener::take_session(uint response, const QVariantMap& results) {
    unwatch_response();
    const QString session = session_handle_in(results);
    if (response != 0 || session.isEmpty()) {
        give_up(QString("the desktop portal did not open a shortcut session (response %1)")
                    .arg(response));
        return;
    }
    session_handle_ = session;
    activated_connected_ =
        bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, "Activated", this,
                     SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // The key the user sets in the desktop's settings later comes here.
    bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, "ShortcutsChanged", this,
                 SLOT(on_shortcuts_changed(QDBusObjectPath, QDBusArgument)));
    // KDE answers CreateSession with the key it was offered even when
    // kglobalaccel gave it to another action (its own ctrl+f1): the list
    // says what the session holds.
    list_shortcuts();
}

// A session that was handed the shortcut in CreateSession, or whose desktop
// remembers it from an earlier run, holds it already: binding it again would
// only make the desktop ask (KDE opens its settings each time). One that holds
// no key is bound only when the program may ask the user.
void PortalHotkeyListener::list_shortcuts() {
    const QString request_token = next_token();
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kShortcutsInterface, "ListShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(session_handle_))
         << QVariantMap{{"handle_token", request_token}};
    // A portal without ListShortcuts is asked to bind at once.
    send_request(call, request_token, SLOT(on_shortcuts_listed(uint, QVariantMap)),
                 request_timeout_ms_, [this](const QString&) { bind_or_say_none(); });
}

// KDE Plasma 5.27's portal describes the key it was offered even when
// kglobalaccel gave none to the shortcut (the key is kwin's own, ctrl+f1 is
// "Switch to Desktop 1"); kglobalaccel, where it runs, knows the active keys.
QString PortalHotkeyListener::held_key(const QString& described) {
    if (described.isEmpty()) return described;
    const QString kglobalaccel = QStringLiteral("org.kde.kglobalaccel");
    if (!bus_.interface() || !bus_.interface()->isServiceRegistered(kglobalaccel)) {
        return described;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kglobalaccel, "/kglobalaccel",
                                                       "org.kde.KGlobalAccel", "shortcutKeys");
    // The component is named after the session's token; kglobalaccel finds
    // an action only by all four names.
    call << QStringList{kSessionToken, kShortcutId, kSessionToken, kShortcutDescription};
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kPortalCheckTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return described;
    }
    // a(ai): key sequences, each up to four key codes, 0 for none.
    const QDBusArgument sequences = reply.arguments().first().value<QDBusArgument>();
    bool any_key = false;
    sequences.beginArray();
    while (!sequences.atEnd()) {
        QList<int> codes;
        sequences.beginStructure();
        sequences >> codes;
        sequences.endStructure();
        for (const int code : codes) any_key = any_key || code != 0;
    }
    sequences.endArray();
    return any_key ? described : QString();
}

void PortalHotkeyListener::bind_if_not_held(uint response, const QVariantMap& results) {
    unwatch_response();
    if (response == 0) {
        if (const QString held = held_key(bound_trigger(results)); !held.isEmpty()) {
            report_key(held);
            return;
        }
    }
    bind_or_say_none();
}

void PortalHotkeyListener::bind_or_say_none() {
    if (may_ask()) {
        bind_shortcut();
    } else {
        report_key({});
    }
}

void PortalHotkeyListener::bind_shortcut() {
    const QString request_token = next_token();
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kShortcutsInterface, "BindShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(session_handle_))
         << QVariant::fromValue(our_shortcuts(trigger_)) << QString()
         << QVariantMap{{"handle_token", request_token}};
    send_request(call, request_token, SLOT(on_shortcuts_bound(uint, QVariantMap)),
                 binding_timeout_ms_, [this](const QString& error) {
                     give_up("the desktop portal refused to bind the shortcut: " + error);
                 });
}

void PortalHotkeyListener::send_request(const QDBusMessage& call, const QString& request_token,
                                        const char* slot, int timeout_ms,
                                        std::function<void(const QString& error)> refused) {
    watch_response(request_path(request_token), slot, timeout_ms);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, refused = std::move(refused)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (!finished->isError()) return;
                const QString error = finished->error().message();
                run_guarded("portal request", [&] {
                    unwatch_response();
                    refused(error);
                });
            });
}

void PortalHotkeyListener::report_binding(uint response, const QVariantMap& results) {
    unwatch_response();
    if (response != 0) {
        give_up(QString("the desktop did not bind the global hotkey %1 (response %2)")
                    .arg(QString::fromStdString(trigger_))
                    .arg(response));
        return;
    }
    report_key(held_key(bound_trigger(results)));
}

void PortalHotkeyListener::give_up(const QString& why) {
    unwatch_response();
    report_lost(why.toStdString());
}

std::unique_ptr<hotkey::HotkeyListener> make_portal_listener() {
    return std::make_unique<PortalHotkeyListener>();
}

}  // namespace pathwick::portal
