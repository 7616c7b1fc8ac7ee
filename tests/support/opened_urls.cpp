/*
 * Registers the object as Qt's handler for the "file" scheme while it lives, collecting URLs in
 * call order.
 */
#include "support/opened_urls.h"

#include <QDesktopServices>

namespace pathwick::testkit {

OpenedUrls::OpenedUrls() {
    // Qt finds the slot by this string at run time, so renaming record() must change it too.
    QDesktopServices::setUrlHandler("file", this, "record");
}

OpenedUrls::~OpenedUrls() {
    QDesktopServices::unsetUrlHandler("file");
}

QList<QByteArray> OpenedUrls::encoded() const {
    QList<QByteArray> list;
    for (const QUrl& url : urls) list << url.toEncoded();
    return list;
}

QStringList OpenedUrls::local_files() const {
    QStringList list;
    for (const QUrl& url : urls) list << url.toLocalFile();
    return list;
}

void OpenedUrls::record(const QUrl& url) {
    urls << url;
}

}  // namespace pathwick::testkit
