#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <string>

#include "db/file_note_list.h"
#include "db/stored_value.h"
#include "ui/path_text.h"

// A stored value rides along with the row or list entry that shows it.
Q_DECLARE_METATYPE(pathwick::SqlValue)

namespace pathwick {

// The database stores UTF-8; the widgets show QString.
inline QString from_stored(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string to_stored(const QString& text) {
    return text.toStdString();
}

// How a stored value (a path, a group name) is shown: bytes that are not
// UTF-8 as \xHH (readable_path). The shown text is not the value: writes use
// the value itself, the file system its path_text.
inline QString shown_text(const SqlValue& value) {
    return readable_path(path_text_of(value));
}

// How a stored path is shown and copied (shown_path): on Windows with
// backslashes, whichever separator it is stored with.
inline QString shown_stored_path(const SqlValue& value) {
    return shown_path(path_text_of(value));
}
inline QString shown_text(const StoredView& value) {
    return readable_path(path_text_of(value));
}
inline QString shown_stored_path(const StoredView& value) {
    return shown_path(path_text_of(value));
}

inline QVariant to_variant(const SqlValue& value) {
    return QVariant::fromValue(value);
}

}  // namespace pathwick
