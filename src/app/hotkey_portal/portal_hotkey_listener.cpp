/*
 * Obtains a global shortcut from the desktop portal over D-Bus in two requests, each answered
 * later by a Response signal. start() checks the portal and sends CreateSession;
 * on_session_created() stores the session handle, subscribes to Activated and sends BindShortcuts;
 * on_shortcuts_bound() reports the outcome. Only the check and the first call can fail by
 * exception, since later answers need the event loop after start() has returned. At most one
 * request is pending at a time, and its path and slot are remembered so that stop() can drop it at
 * either step.
 */
#include "app/hotkey_portal/portal_hotkey_listener.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>
#include <QMetaType>
#include <iostream>

#include "app/hotkey/hotkey_error.h"
#include "app/hotkey/key_combination.h"
#include "app/hotkey_portal/portal_trigger.h"
#include "ui/event_guard.h"

namespace pathwick::portal {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Sent with BindShortcuts and compared again in on_activated(), so both must use the same text.
const QString kShortcutId = QStringLiteral("toggle-window");
const QString kShortcutDescription = QStringLiteral("Show or hide the pathwick window");
// The portal answers a property read at once; a desktop that takes longer
// than this at start-up has no portal worth waiting for.
constexpr int kPortalCheckTimeoutMs = 2000;

// One entry of BindShortcuts' a(sa{sv}): the shortcut's id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

// The field order is the wire format: string first, then the property map, inside one structure,
// giving (sa{sv}).
QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType needs this operator as well as the writing one; it must read the fields in
// the order they are written.
const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace pathwick::portal

// The macro specialises a Qt template and has to stand at global scope, so the namespaces are
// closed around it. It comes before the first use of Shortcut in a QVariant.
Q_DECLARE_METATYPE(pathwick::portal::Shortcut)

namespace pathwick::portal {
namespace {

// Documented as a string; an object path is taken too.
QString session_handle_in(const QVariantMap& results) {
    // A missing entry yields an invalid variant and so an empty string, which take_session()
    // treats as a failure.
    const QVariant handle = results.value("session_handle");
    if (handle.canConvert<QDBusObjectPath>()) return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

// The list is registered as well as its element, because BindShortcuts takes an array; without
// this QtDBus could not marshal the argument.
void register_shortcut_types() {
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

}  // namespace

PortalHotkeyListener::PortalHotkeyListener(QDBusConnection bus) : bus_(std::move(bus)) {
    register_shortcut_types();
}

PortalHotkeyListener::~PortalHotkeyListener() {
    stop();
}

void PortalHotkeyListener::start(const hotkey::KeyCombination& combination, Callback on_press) {
    // Either one marks a running listener: the pending request before the session is granted, the
    // handle afterwards. Both are empty again after stop() or a refused session, so start() can
    // then be called anew.
    if (!session_handle_.isEmpty() || !pending_request_.isEmpty()) {
        throw hotkey::HotkeyError("this listener already listens");
    }
    // Kept as a member because the trigger is not sent until bind_shortcut() runs, after the
    // session has been granted.
    trigger_ = preferred_trigger(combination);
    check_portal_offers_shortcuts();
    on_press_ = std::move(on_press);

    const QString request_token = next_token();
    const QString request = request_path(request_token);
    // Subscribed before the call: the portal may answer before the call returns.
    watch_response(request, SLOT(on_session_created(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kShortcutsInterface, "CreateSession");
    // The first token names the request object that answers, the second the session to be created.
    // A new listener sends pathwick1 and pathwick2 here, then pathwick3 with BindShortcuts.
    call << QVariantMap{{"handle_token", request_token}, {"session_handle_token", next_token()}};
    // This reply only tells whether the call was accepted; the session handle comes with the
    // Response signal.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kPortalCheckTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Clears the pending request too; otherwise the next start() would believe that this
        // listener is already listening.
        unwatch_response(request, SLOT(on_session_created(uint, QVariantMap)));
        throw hotkey::NoGlobalHotkeyError("the desktop portal refused a shortcut session: " +
                                          reply.errorMessage().toStdString());
    }
}

void PortalHotkeyListener::check_portal_offers_shortcuts() {
    if (!bus_.isConnected()) {
        throw hotkey::NoGlobalHotkeyError("there is no session bus to reach a desktop portal");
    }
    // The version number itself is not used. An error reply, or none within the timeout, means
    // that the interface cannot be reached.
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       "org.freedesktop.DBus.Properties", "Get");
    read << kShortcutsInterface << QStringLiteral("version");
    const QDBusMessage reply = bus_.call(read, QDBus::Block, kPortalCheckTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        throw hotkey::NoGlobalHotkeyError("no desktop portal offers global shortcuts (" +
                                          reply.errorName().toStdString() + ")");
    }
}

// Undoes whatever has been set up so far, in any state. Each part is cleared once undone, so a
// second call, such as the destructor's after an explicit stop(), does nothing more.
void PortalHotkeyListener::stop() {
    if (!pending_request_.isEmpty()) unwatch_response(pending_request_, pending_slot_);
    if (activated_connected_) {
        bus_.disconnect(kPortalService, kPortalPath, kShortcutsInterface, "Activated", this,
                        SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        activated_connected_ = false;
    }
    if (!session_handle_.isEmpty()) {
        // Close is addressed to the session's own object path, and its reply is not awaited, so
        // stopping does not block on the portal.
        bus_.asyncCall(QDBusMessage::createMethodCall(kPortalService, session_handle_,
                                                      kSessionInterface, "Close"));
        session_handle_.clear();
    }
    on_press_ = nullptr;
}

QString PortalHotkeyListener::next_token() {
    return QString("pathwick%1").arg(++token_counter_);
}

// The portal's documented request path: the caller's unique name without the
// colon, dots as underscores, then the token.
QString PortalHotkeyListener::request_path(const QString& token) const {
    // A unique name of ":1.42" becomes "1_42", so the first request is
    // /org/freedesktop/portal/desktop/request/1_42/pathwick1.
    QString sender = bus_.baseService().mid(1);
    sender.replace('.', '_');
    return QString("%1/request/%2/%3").arg(kPortalPath, sender, token);
}

bool PortalHotkeyListener::watch_response(const QString& request, const char* slot) {
    // Overwrites the previous entry, so an earlier request must be unwatched first, as
    // take_session() does before binding.
    pending_request_ = request;
    pending_slot_ = slot;
    return bus_.connect(kPortalService, request, kRequestInterface, "Response", this, slot);
}

void PortalHotkeyListener::unwatch_response(const QString& request, const char* slot) {
    // Disconnect before clearing: callers pass pending_request_ itself by reference, so clear()
    // empties `request` as well.
    bus_.disconnect(kPortalService, request, kRequestInterface, "Response", this, slot);
    pending_request_.clear();
    pending_slot_ = nullptr;
}

void PortalHotkeyListener::on_session_created(uint response, const QVariantMap& results) {
    run_guarded("portal session", [&] { take_session(response, results); });
}

void PortalHotkeyListener::on_shortcuts_bound(uint response, const QVariantMap&) {
    run_guarded("portal shortcut", [&] { report_binding(response); });
}

void PortalHotkeyListener::on_activated(const QDBusObjectPath& session, const QString& shortcut_id,
                                        qulonglong, const QVariantMap&) {
    // Activated is sent from the portal's shared path, not from the session's, so the session and
    // the shortcut id must both be checked.
    if (session.path() != session_handle_ || shortcut_id != kShortcutId || !on_press_) return;
    run_guarded("portal hotkey", on_press_);
}

void PortalHotkeyListener::take_session(uint response, const QVariantMap& results) {
    unwatch_response(pending_request_, SLOT(on_session_created(uint, QVariantMap)));
    const QString session = session_handle_in(results);
    // Response 0 means success. start() has long returned, so a refusal can only be reported as a
    // warning, and no session is kept.
    if (response != 0 || session.isEmpty()) {
        warn(QString("the desktop portal did not open a shortcut session (response %1)")
                 .arg(response));
        return;
    }
    session_handle_ = session;
    // Subscribed before the shortcut is bound, so that a press right after binding is not missed.
    // The flag tells stop() whether there is anything to disconnect.
    activated_connected_ =
        bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, "Activated", this,
                     SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bind_shortcut();
}

void PortalHotkeyListener::bind_shortcut() {
    const QString request_token = next_token();
    // As in start(), the subscription comes before the call whose answer it awaits.
    watch_response(request_path(request_token), SLOT(on_shortcuts_bound(uint, QVariantMap)));
    const QList<Shortcut> shortcuts = {{kShortcutId,
                                        {{"description", kShortcutDescription},
                                         {"preferred_trigger", QString::fromStdString(trigger_)}}}};
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kShortcutsInterface, "BindShortcuts");
    // The arguments are positional: session, shortcuts, parent window, options. Wrapping the
    // handle in QDBusObjectPath sends it as an object path rather than a plain string.
    call << QVariant::fromValue(QDBusObjectPath(session_handle_)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{"handle_token", request_token}};
    bus_.asyncCall(call);
}

// A refusal leaves the session open and Activated connected; stop() releases both.
void PortalHotkeyListener::report_binding(uint response) {
    unwatch_response(pending_request_, SLOT(on_shortcuts_bound(uint, QVariantMap)));
    if (response != 0) {
        warn(QString("the desktop did not bind the global hotkey %1 (response %2)")
                 .arg(QString::fromStdString(trigger_))
                 .arg(response));
    }
}

void PortalHotkeyListener::warn(const QString& what) const {
    std::cout << "Warning: " << what.toStdString() << std::endl;
}

std::unique_ptr<hotkey::HotkeyListener> make_portal_listener() {
    return std::make_unique<PortalHotkeyListener>();
}

}  // namespace pathwick::portal
