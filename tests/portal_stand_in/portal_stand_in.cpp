// A stand-in for the XDG desktop portal's GlobalShortcuts interface, for the
// tests: it speaks the documented methods and signals on the session bus it
// is started on, writes every call it gets to standard output, and lets a
// test press a bound shortcut (Activated) through an interface of its own.
//
//   org.freedesktop.portal.GlobalShortcuts at /org/freedesktop/portal/desktop:
//     CreateSession(a{sv}) -> o request, then Request.Response(0, {session_handle})
//     BindShortcuts(o, a(sa{sv}), s, a{sv}) -> o request, then Response(0, {shortcuts})
//     signal Activated(o session, s id, t timestamp, a{sv})
//   org.freedesktop.portal.Session at each session: Close()
//   org.pathwick.PortalStandIn at /org/pathwick/PortalStandIn:
//     Activate(s id): Activated for the last bound session holding `id`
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
void respond_later(const QString& request, const QVariantMap& results) {
    QTimer::singleShot(0, [request, results] {
        QDBusMessage response =
            QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        response << 0u << results;
        QDBusConnection::sessionBus().send(response);
    });
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

class PortalSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

  public:
    PortalSession(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

  public slots:
    void Close() {
        log_line("Close " + path_);
        QDBusConnection::sessionBus().unregisterObject(path_);
        deleteLater();
    }

  private:
    QString path_;
};

class GlobalShortcuts : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

  public:
    uint version() const { return 1; }

    QString last_session_with(const QString& id) const { return bound_.value(id); }

  public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
        const QString sender = sender_part(message.service());
        const QString session =
            QString("%1/session/%2/%3")
                .arg(kPortalPath, sender, options.value("session_handle_token").toString());
        const QString request =
            QString("%1/request/%2/%3")
                .arg(kPortalPath, sender, options.value("handle_token").toString());
        QDBusConnection::sessionBus().registerObject(session, new PortalSession(session, this),
                                                     QDBusConnection::ExportAllSlots);
        log_line("CreateSession " + session);
        respond_later(request, {{"session_handle", session}});
        return QDBusObjectPath(request);
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<PortalShortcut>& shortcuts,
                                  const QString& parent_window, const QVariantMap& options,
                                  const QDBusMessage& message) {
        const QString request = QString("%1/request/%2/%3")
                                    .arg(kPortalPath, sender_part(message.service()),
                                         options.value("handle_token").toString());
        for (const PortalShortcut& shortcut : shortcuts) {
            bound_[shortcut.id] = session.path();
            log_line(QString("BindShortcuts %1 %2 description=%3 preferred_trigger=%4 parent=%5")
                         .arg(session.path(), shortcut.id,
                              shortcut.properties.value("description").toString(),
                              shortcut.properties.value("preferred_trigger").toString(),
                              parent_window));
        }
        respond_later(request, {{"shortcuts", QVariant::fromValue(shortcuts)}});
        return QDBusObjectPath(request);
    }

  private:
    QMap<QString, QString> bound_;  // shortcut id -> session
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
    QDBusConnection bus = QDBusConnection::sessionBus();
    GlobalShortcuts portal;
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
