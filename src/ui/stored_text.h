#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <string>

#include "db/stored_value.h"

// A stored value rides along with the row or list entry that shows it.
Q_DECLARE_METATYPE(pathwick::SqlValue)

namespace pathwick {

// The database stores UTF-8; the widgets show QString.
inline QString from_stored(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string to_stored(const QString& text) {
    return text.toStdString();
}

// How a stored value (a path, a group name) is shown. Bytes that are not
// UTF-8 show as U+FFFD, so the shown text cannot find the row again: writes
// use the value itself.
inline QString shown_text(const SqlValue& value) {
    return from_stored(as_text(value));
}

inline QVariant to_variant(const SqlValue& value) {
    return QVariant::fromValue(value);
}

}  // namespace pathwick
