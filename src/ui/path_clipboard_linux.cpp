/*
 * Both formats are built from the path's bytes, not QString's own encoding, so escaped non-UTF-8
 * bytes survive.
 */
#include "ui/path_clipboard.h"

#include "ui/path_text.h"

namespace pathwick {

QMimeData* path_clipboard_data(const QString& path) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), QByteArray::fromStdString(path_bytes(path)));
    data->setData(QStringLiteral("text/uri-list"), path_url(path) + "\r\n");
    return data;
}

}  // namespace pathwick
