#include "ui/path_clipboard.h"

#include "ui/path_text.h"

namespace pathwick {

QMimeData* path_clipboard_data(const QString& path) {
    auto* data = new QMimeData;
    // UTF-16 there: the clipboard's text is the name itself.
    data->setText(shown_path(path));
    return data;
}

}  // namespace pathwick
