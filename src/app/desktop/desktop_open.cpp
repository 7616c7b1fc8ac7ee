// Linux and other systems: the desktop's own opener (xdg-open and the like)
// through Qt, which starts programs in their folder itself and reports only
// whether the opener could be started; and the file manager's ShowItems on
// the session bus.
#include "app/desktop/desktop_open.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>
#include <stdexcept>

#include "ui/path_text.h"

namespace pathwick {
namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager started for the call (bus activation) may take a while to
// answer; past this the folder is opened instead.
constexpr int kShowItemsAnswerMs = 15000;

void open_folder(const QString& folder, const ShowFailed& failed) {
    try {
        open_with_desktop(folder);
    } catch (const std::exception& e) {
        failed(e);
    }
}

// Running now, or started by the bus when called.
bool file_manager_on(QDBusConnection& bus) {
    QDBusConnectionInterface* names = bus.interface();
    if (!names) return false;
    if (names->isServiceRegistered(kFileManagerService).value()) return true;
    return names->activatableServiceNames().value().contains(kFileManagerService);
}

}  // namespace

void open_with_desktop(const QString& path) {
    // The path is handed over as a file URL: data, never a command line. Its
    // bytes are percent-encoded from the path text, as Qt's own URL from a
    // file name would lose those that are not UTF-8; the opener gets the URL
    // as encoded and xdg-open decodes it back to the bytes.
    const QUrl url = QUrl::fromEncoded(path_url(absolute_path_text(path)), QUrl::StrictMode);
    if (!QDesktopServices::openUrl(url)) {
        throw std::runtime_error(
            "the desktop has no program that opens it, or could not start "
            "one (is xdg-open installed?)");
    }
}

void show_in_folder(const QString& path, const ShowFailed& failed) {
    const QString file = absolute_path_text(path);
    const QString folder = containing_folder(file);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !file_manager_on(bus)) {
        open_folder(folder, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManagerService, kFileManagerPath, kFileManagerService, QStringLiteral("ShowItems"));
    // The URI as the file manager parses it: every byte of the name outside
    // the unreserved set percent-encoded, UTF-8 or not. No startup id: the
    // file manager's window takes the focus as any new window would.
    call << QStringList{QString::fromLatin1(path_url(file))} << QString();
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsAnswerMs),
                                               QCoreApplication::instance());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer, [answer, folder, failed] {
        answer->deleteLater();
        if (answer->isError()) open_folder(folder, failed);
    });
}

}  // namespace pathwick
