#pragma once

#include <QString>
#include <string>

namespace pathwick {

// The database stores UTF-8; the widgets show QString.
inline QString from_stored(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string to_stored(const QString& text) {
    return text.toStdString();
}

}  // namespace pathwick
