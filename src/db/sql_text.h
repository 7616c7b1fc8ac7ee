#pragma once

#include <QString>
#include <string>
#include <variant>

#include "db/sqlite_cursor.h"

namespace pathwick {

// A column value as QString, straight from the row's own UTF-8 bytes (a
// refresh converts every path and note, so no copy on the way).
inline QString as_qstring(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
    }
    return QString::fromStdString(as_text(value));
}

}  // namespace pathwick
