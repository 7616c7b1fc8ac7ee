/*
 * Reads a stored value as raw bytes, text, an integer or a description for messages, without
 * changing it or keeping any state. Integer reading goes through one helper that returns an empty
 * optional on refusal, which as_int turns into a DbError worded by describe_value.
 */
#include "db/stored_value.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "db/db_error.h"

namespace pathwick {
namespace {

std::optional<std::int64_t> parse_whole_number(const std::string& text) {
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    // Parsing stops at the first character that does not fit, so "12 " leaves `stop` short of
    // `end`; "+5" and values beyond int64 set `error`.
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

std::optional<std::int64_t> whole_number(const SqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* s = std::get_if<std::string>(&value)) return parse_whole_number(*s);
    if (const auto* d = std::get_if<double>(&value)) {
        // Only reals that an int64 holds exactly; 2^63 itself does not fit.
        if (std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0) {
            // The range check must precede this cast, since converting an out-of-range double is
            // undefined. NaN fails the trunc comparison and infinities fail the bounds.
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

}  // namespace

// The view points into `value`, so it must not outlive it.
std::string_view stored_bytes(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* blob = std::get_if<SqlBlob>(&value)) return blob->bytes;
    return {};
}

std::string as_text(const SqlValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    // Fixed six decimals: 0.5 gives "0.500000", and 1e-7 gives "0.000000".
    if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
    if (const auto* blob = std::get_if<SqlBlob>(&value)) return blob->bytes;
    return {};
}

std::int64_t as_int(const SqlValue& value) {
    if (const auto number = whole_number(value)) return *number;
    throw DbError(describe_value(value) + " is not a whole number");
}

std::string describe_value(const SqlValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) return "NULL";
    if (const auto* s = std::get_if<std::string>(&value)) return "the text \"" + *s + "\"";
    if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        return "a BLOB of " + std::to_string(blob->bytes.size()) + " bytes";
    }
    if (const auto* d = std::get_if<double>(&value)) {
        // The shortest form that reads back as the same number.
        char digits[32];
        // to_chars writes no terminating null, so the string is built from the range up to
        // `result.ptr`; the longest double takes 24 characters.
        const auto result = std::to_chars(digits, digits + sizeof digits, *d);
        return std::string(digits, result.ptr);
    }
    return as_text(value);
}

}  // namespace pathwick
