#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// A value as the database stores it. What the program keeps of a stored path
// or group name is this value, not its shown text: a path need not be UTF-8,
// and NULL, a number or a BLOB stay what they are when they are written back.
namespace pathwick {

// A BLOB value: kept apart from text, because the engine never finds one by
// comparing it with the other.
struct SqlBlob {
    std::string bytes;
    bool operator==(const SqlBlob&) const = default;
};

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, SqlBlob>;

// The bytes of a text or a BLOB as stored, without a copy; nothing for NULL
// and numbers.
std::string_view stored_bytes(const SqlValue& value);
// Text of a column value; NULL reads as empty text, numbers in decimal, a
// BLOB as its bytes.
std::string as_text(const SqlValue& value);
// An integer, a real without fraction, or a text that is exactly a decimal
// integer; anything else raises DbError naming the value.
std::int64_t as_int(const SqlValue& value);
// The value as it would be shown in a message: text quoted, NULL as NULL.
std::string describe_value(const SqlValue& value);

}  // namespace pathwick
