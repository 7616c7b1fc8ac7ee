// A stand-in for the XDG desktop portal's GlobalShortcuts interface, for the
// tests: it speaks the methods and signals on the session bus it is started
// on, writes every call it gets to standard output, and lets a test press a
// bound shortcut (Activated) through an interface of its own.
//
//   org.freedesktop.portal.GlobalShortcuts at /org/freedesktop/portal/desktop:
//     CreateSession(a{sv}) -> o request, then Request.Response(0, {session_handle})
//     BindShortcuts(o, a(sa{sv}), s, a{sv}) -> o request, then Response(0, {shortcuts})
//     ListShortcuts(o, a{sv}) -> o request, then Response(0, {shortcuts})
//     signal Activated(o session, s id, t timestamp, a{sv})
//   org.freedesktop.portal.Session at each session: Close()
//   org.pathwick.PortalStandIn at /org/pathwick/PortalStandIn:
//     Activate(s id): Activated for the last bound session holding `id`
//
// Its first argument is the way it behaves:
//   documented      as the interface is documented: BindShortcuts binds the
//                   preferred triggers, CreateSession's "shortcuts" is ignored
//   kde-5.27        as xdg-desktop-portal-kde 5.27: only the shortcuts named in
//                   CreateSession's "shortcuts" are bound (with the key bound
//                   before, if any), BindShortcuts ignores its keys and "opens
//                   System Settings" (a log line)
//   refuse-session  CreateSession answers response 2 (GNOME 43 falling back to
//                   the KDE backend)
//   silent          CreateSession returns its request but never responds
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>
#include <functional>
#include <iterator>

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

void log_line(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString sender_part(const QString& unique_name) {
    QString part = unique_name.mid(1);
    part.replace('.', '_');
    return part;
}

// "Request.Response" on `request`, once the method's reply is on its way.
void respond_later(const QString& request, const QVariantMap& results, uint code = 0) {
    QTimer::singleShot(0, [request, results, code] {
        QDBusMessage response =
            QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        response << code << results;
        QDBusConnection::sessionBus().send(response);
    });
}

enum class Mode { documented, kde_5_27, refuse_session, silent };

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

class PortalSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

  public:
    PortalSession(QString path, std::function<void(const QString&)> on_close, QObject* parent)
        : QObject(parent), path_(std::move(path)), on_close_(std::move(on_close)) {}

  public slots:
    void Close() {
        log_line("Close " + path_);
        QDBusConnection::sessionBus().unregisterObject(path_);
        on_close_(path_);
        deleteLater();
    }

  private:
    QString path_;
    std::function<void(const QString&)> on_close_;
};

class GlobalShortcuts : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

  public:
    explicit GlobalShortcuts(Mode mode) : mode_(mode) {}

    uint version() const { return 1; }

    QString last_session_with(const QString& id) const { return bound_.value(id); }

  public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
        const QString sender = sender_part(message.service());
        const QString session =
            QString("%1/session/%2/%3")
                .arg(kPortalPath, sender, options.value("session_handle_token").toString());
        const QString request = request_of(message, options);
        QString named;
        for (const PortalShortcut& shortcut : shortcuts_in(options.value("shortcuts"))) {
            named +=
                " " + shortcut.id + "=" + shortcut.properties.value("preferred_trigger").toString();
            if (mode_ == Mode::kde_5_27) bind(session, shortcut);
        }
        log_line("CreateSession " + session + named);
        if (mode_ == Mode::refuse_session) {
            respond_later(request, {}, 2);
        } else if (mode_ != Mode::silent) {
            const auto forget = [this](const QString& closed) { forget_session(closed); };
            QDBusConnection::sessionBus().registerObject(
                session, new PortalSession(session, forget, this), QDBusConnection::ExportAllSlots);
            respond_later(request, {{"session_handle", session}});
        }
        return QDBusObjectPath(request);
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<PortalShortcut>& shortcuts,
                                  const QString& parent_window, const QVariantMap& options,
                                  const QDBusMessage& message) {
        for (const PortalShortcut& shortcut : shortcuts) {
            log_line(QString("BindShortcuts %1 %2 description=%3 preferred_trigger=%4 parent=%5")
                         .arg(session.path(), shortcut.id,
                              shortcut.properties.value("description").toString(),
                              shortcut.properties.value("preferred_trigger").toString(),
                              parent_window));
            if (mode_ == Mode::documented) bind(session.path(), shortcut);
        }
        if (mode_ == Mode::kde_5_27) log_line("System Settings opened");
        respond_later(request_of(message, options), {{"shortcuts", listed(session.path())}});
        return QDBusObjectPath(request_of(message, options));
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath& session, const QVariantMap& options,
                                  const QDBusMessage& message) {
        log_line("ListShortcuts " + session.path());
        respond_later(request_of(message, options), {{"shortcuts", listed(session.path())}});
        return QDBusObjectPath(request_of(message, options));
    }

  private:
    // A documented portal's shortcuts belong to their session; kglobalaccel
    // keeps KDE's for the program, bound again by name at the next session.
    void forget_session(const QString& session) {
        for (auto it = bound_.begin(); it != bound_.end();) {
            it = it.value() == session ? bound_.erase(it) : std::next(it);
        }
        if (mode_ == Mode::documented) triggers_.clear();
    }

    static QString request_of(const QDBusMessage& message, const QVariantMap& options) {
        return QString("%1/request/%2/%3")
            .arg(kPortalPath, sender_part(message.service()),
                 options.value("handle_token").toString());
    }

    static QList<PortalShortcut> shortcuts_in(const QVariant& value) {
        QList<PortalShortcut> shortcuts;
        if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> shortcuts;
        return shortcuts;
    }

    // The key stays the one bound first, as kglobalaccel keeps it across runs.
    void bind(const QString& session, const PortalShortcut& shortcut) {
        bound_[shortcut.id] = session;
        if (mode_ == Mode::documented || !triggers_.contains(shortcut.id)) {
            triggers_[shortcut.id] = shortcut.properties.value("preferred_trigger").toString();
        }
    }

    // The session's shortcuts, each with the key bound to it.
    QVariant listed(const QString& session) const {
        QList<PortalShortcut> shortcuts;
        for (auto it = bound_.begin(); it != bound_.end(); ++it) {
            if (it.value() != session) continue;
            shortcuts.append({it.key(),
                              {{"description", QStringLiteral("bound")},
                               {"trigger_description", triggers_.value(it.key())}}});
        }
        return QVariant::fromValue(shortcuts);
    }

    Mode mode_;
    QMap<QString, QString> bound_;     // shortcut id -> session
    QMap<QString, QString> triggers_;  // shortcut id -> its key
};

class StandInControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pathwick.PortalStandIn")

  public:
    explicit StandInControl(GlobalShortcuts* portal) : portal_(portal) {}

  public slots:
    bool Activate(const QString& id) {
        const QString session = portal_->last_session_with(id);
        if (session.isEmpty()) return false;
        QDBusMessage activated =
            QDBusMessage::createSignal(kPortalPath, kShortcutsInterface, "Activated");
        activated << QVariant::fromValue(QDBusObjectPath(session)) << id
                  << static_cast<qulonglong>(QDateTime::currentMSecsSinceEpoch()) << QVariantMap{};
        QDBusConnection::sessionBus().send(activated);
        log_line("Activated " + session + " " + id);
        return true;
    }

  private:
    GlobalShortcuts* portal_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    const QString mode_name = argc > 1 ? QString(argv[1]) : QStringLiteral("documented");
    const QMap<QString, Mode> modes = {{"documented", Mode::documented},
                                       {"kde-5.27", Mode::kde_5_27},
                                       {"refuse-session", Mode::refuse_session},
                                       {"silent", Mode::silent}};
    if (!modes.contains(mode_name)) {
        std::fprintf(stderr, "portal_stand_in: unknown mode %s\n", qPrintable(mode_name));
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    GlobalShortcuts portal(modes.value(mode_name));
    StandInControl control(&portal);
    const bool exported = bus.registerObject(kPortalPath, &portal,
                                             QDBusConnection::ExportAllSlots |
                                                 QDBusConnection::ExportAllProperties) &&
                          bus.registerObject("/org/pathwick/PortalStandIn", &control,
                                             QDBusConnection::ExportAllSlots);
    // The name last: once a test sees it owned, everything answers.
    if (!exported || !bus.registerService(kService)) {
        std::fprintf(stderr, "portal_stand_in: cannot serve on the session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    log_line("ready");
    return application.exec();
}

#include "portal_stand_in.moc"
