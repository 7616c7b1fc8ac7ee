// Linux and other systems: the desktop's own opener (xdg-open and the like)
// through Qt, which starts programs in their folder itself and reports only
// whether the opener could be started.
#include "app/desktop_open.h"

#include <QDesktopServices>
#include <QUrl>
#include <stdexcept>

#include "ui/path_text.h"

namespace pathwick {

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

}  // namespace pathwick
