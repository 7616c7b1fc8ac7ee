// Stand-ins for two desktop services, for the tests: each serves on the
// session bus it is started on and writes every call it gets to standard
// output, one line a call.
//
// Its first argument is the service:
//   watcher          org.kde.StatusNotifierWatcher at /StatusNotifierWatcher,
//                    with no host until told (as kded5 at a KDE login, before
//                    plasmashell):
//                      RegisterStatusNotifierItem(s), RegisterStatusNotifierHost(s)
//                      properties RegisteredStatusNotifierItems (as), ProtocolVersion (i),
//                        IsStatusNotifierHostRegistered (b)
//                      signals StatusNotifierItemRegistered(s), StatusNotifierHostRegistered()
//                    and org.pathwick.DesktopStandIn at /org/pathwick/DesktopStandIn:
//                      RegisterHost(): a host registers (the property turns true,
//                        then the signal)
//   file-manager     org.freedesktop.FileManager1 at /org/freedesktop/FileManager1:
//                      ShowItems(as, s), ShowFolders(as, s), ShowItemProperties(as, s)
//                    each logged as "NAME URI... startup=ID"
//   failing-file-manager   the same, but every call answers an error
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <cstdio>

namespace {

void log_line(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
    Q_PROPERTY(int ProtocolVersion READ protocol_version)

  public:
    QStringList items() const { return items_; }
    bool host_registered() const { return host_registered_; }
    int protocol_version() const { return 0; }

    void register_host() {
        host_registered_ = true;
        log_line("host registered");
        emit StatusNotifierHostRegistered();
    }

  public slots:
    // A service name (the item at /StatusNotifierItem) or an object path of
    // the caller: the StatusNotifier protocol allows either.
    void RegisterStatusNotifierItem(const QString& service_or_path) {
        const QString item = service_or_path.startsWith('/')
                                 ? message().service() + service_or_path
                                 : service_or_path + "/StatusNotifierItem";
        if (!items_.contains(item)) items_.append(item);
        log_line("RegisterStatusNotifierItem " + item);
        emit StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString& service) {
        log_line("RegisterStatusNotifierHost " + service);
        register_host();
    }

  signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierHostRegistered();

  private:
    QStringList items_;
    bool host_registered_ = false;
};

class WatcherControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pathwick.DesktopStandIn")

  public:
    explicit WatcherControl(Watcher* watcher) : watcher_(watcher) {}

  public slots:
    void RegisterHost() { watcher_->register_host(); }

  private:
    Watcher* watcher_;
};

class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    explicit FileManager(bool failing) : failing_(failing) {}

  public slots:
    void ShowItems(const QStringList& uris, const QString& startup_id) {
        answer("ShowItems", uris, startup_id);
    }
    void ShowFolders(const QStringList& uris, const QString& startup_id) {
        answer("ShowFolders", uris, startup_id);
    }
    void ShowItemProperties(const QStringList& uris, const QString& startup_id) {
        answer("ShowItemProperties", uris, startup_id);
    }

  private:
    void answer(const QString& name, const QStringList& uris, const QString& startup_id) {
        log_line(name + " " + uris.join(' ') + " startup=" + startup_id);
        if (failing_) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("the stand-in refuses"));
        }
    }

    bool failing_;
};

int fail(const char* what) {
    std::fprintf(stderr, "desktop_stand_in: %s: %s\n", what,
                 qPrintable(QDBusConnection::sessionBus().lastError().message()));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString service = argc > 1 ? QString(argv[1]) : QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto exports = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                         QDBusConnection::ExportAllProperties;
    Watcher watcher;
    WatcherControl control(&watcher);
    FileManager file_manager(service == "failing-file-manager");
    // The name last: once a test sees it owned, everything answers.
    if (service == "watcher") {
        if (!bus.registerObject(kWatcherPath, &watcher, exports) ||
            !bus.registerObject("/org/pathwick/DesktopStandIn", &control,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService("org.kde.StatusNotifierWatcher")) {
            return fail("cannot serve the watcher");
        }
    } else if (service == "file-manager" || service == "failing-file-manager") {
        if (!bus.registerObject("/org/freedesktop/FileManager1", &file_manager,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService("org.freedesktop.FileManager1")) {
            return fail("cannot serve the file manager");
        }
    } else {
        std::fprintf(stderr, "desktop_stand_in: unknown service %s\n", qPrintable(service));
        return 2;
    }
    log_line("ready");
    return application.exec();
}

#include "desktop_stand_in.moc"
