// Linux and other systems: the desktop's own opener (xdg-open and the like)
// through Qt, which starts programs in their folder itself and reports only
// whether the opener could be started.
#include "app/desktop_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

namespace pathwick {

void open_with_desktop(const QString& path) {
    // The path is handed over as a file URL: data, never a command line.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (!QDesktopServices::openUrl(url)) {
        throw std::runtime_error(
            "the desktop has no program that opens it, or could not start "
            "one (is xdg-open installed?)");
    }
}

}  // namespace pathwick
