/*
 * Turns an export's JSON text into typed rows, or throws an ImportError that names the place of
 * the first fault. read_import_source() supplies the bytes; read_export() parses them through
 * ExportBuilder, checks the format and version, then has rows_of() convert each table cell by
 * cell. The parsed document is scratch: strings are moved out of it into the rows, so a cell is
 * good for one conversion. A fault at any stage throws, so no partial tables are returned.
 */
#include "app/notes_files/export_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/notes_files/import_file.h"
#include "app/notes_files/notes_export.h"

namespace pathwick {
namespace {

// Objects as std::map: nothing is read by position, and growing one never
// copies the members already in it.
using nlohmann::json;

[[noreturn]] void refuse(const std::string& where, const std::string& what) {
    throw ImportError(where + ": " + what);
}

// A text from the file as one short line of a message.
std::string shortened(const std::string& text) {
    // The cut counts bytes, which suits the ASCII that both callers pass: a number's token or an
    // escaped key.
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown) return text;
    return text.substr(0, kShown) + "...";
}

// A member's name in a place: as it is when it reads as a name, else quoted
// with JSON's escapes, so that a message stays one line of ASCII.
std::string shown_key(const std::string& key) {
    const bool plain = !key.empty() && key.size() <= 40 &&
                       key.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789_") == std::string::npos;
    if (plain) return key;
    // A 41-letter key is too long to be plain; quoted it has 43 characters, so the message shows
    // the opening quote, 39 letters and "...". The replace handler keeps dump() from throwing on
    // bytes that are not UTF-8.
    return shortened(json(key).dump(-1, ' ', true, json::error_handler_t::replace));
}

// Builds the document as the library's own parser does, but refuses a value
// nested deeper than kMaxImportNesting before building it (the library
// copies a value recursively, and a value 100,000 deep overflowed the stack),
// and says where in the document a number beyond a double's range stands.
class ExportBuilder : public nlohmann::json_sax<json> {
  public:
    // Keeps a reference and fills `root` in place, so `root` must outlive the builder.
    explicit ExportBuilder(json& root) : root_(root) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    // JSON text never gives one.
    bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    // Kept until the value that follows is placed. Keys of a nested object overwrite it, but by
    // then that object already stands under its own key.
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }
    // Both ways out throw, so sax_parse() never returns after a syntax error and its result needs
    // no check.
    bool parse_error(std::size_t, const std::string& last_token,
                     const nlohmann::detail::exception& error) override {
        // 406: a number the lexer read whose value no double holds ("1e400").
        if (error.id == 406)
            refuse(next_place(), "the number " + shortened(last_token) + " is out of range");
        // "[json.exception.parse_error.101] parse error at line 1, ..." without its tag.
        std::string what = error.what();
        if (const auto tag_end = what.find("] "); tag_end != std::string::npos)
            what = what.substr(tag_end + 2);
        throw ImportError("not JSON: " + what);
    }

  private:
    struct Open {
        // Points into the tree under root_. It stays valid because only the innermost open
        // container grows, and the elements that growth may move are already closed.
        json* value;
        std::string place;  // "notes[3]"; empty for the document itself
    };

    // Where the next value goes, as a message names it: "notes[3].file_path".
    std::string next_place() const {
        if (open_.empty()) return "the file";
        const Open& top = open_.back();
        // The array's present size is the index of the element to come: with three notes placed,
        // this gives "notes[3]".
        if (top.value->is_array()) return top.place + "[" + std::to_string(top.value->size()) + "]";
        return top.place.empty() ? shown_key(key_) : top.place + "." + shown_key(key_);
    }

    // Stores the value in the innermost open container, or as the document itself, and returns its
    // final address, which open() needs for the stack.
    json* place(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& container = *open_.back().value;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        // A repeated key finds the earlier member here, so the last value wins.
        json& member = container[key_];
        member = std::move(value);
        return &member;
    }
    bool put(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        // Must be taken before place(), which grows an array and would shift the index by one.
        std::string where = open_.empty() ? std::string() : next_place();
        // Eight containers may be open at once; the ninth is refused before it joins the tree.
        if (static_cast<int>(open_.size()) >= kMaxImportNesting) {
            refuse(where, "values nested deeper than " + std::to_string(kMaxImportNesting) +
                              " levels, where an export has 4");
        }
        json* opened = place(std::move(container));
        open_.push_back({opened, std::move(where)});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::vector<Open> open_;
    std::string key_;
};

// Two digits of either case make one byte: "4a" gives 4 * 16 + 10 = 74, the letter J. Empty text
// gives no bytes.
std::string bytes_from_hex(const json& value, const std::string& where) {
    if (!value.is_string()) refuse(where, "the hex digits are not text");
    const std::string& digits = value.get_ref<const std::string&>();
    if (digits.size() % 2 != 0) refuse(where, "an odd number of hex digits");
    const auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // A printable character is quoted as it is; another, such as a newline, is shown as 0x0A,
        // so that the message stays one line of ASCII.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7f) refuse(where, "'" + std::string(1, c) + "' is no hex digit");
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(byte));
        refuse(where, "the byte " + std::string(code) + " is no hex digit");
    };
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(digit(digits[i]) * 16 + digit(digits[i + 1]));
    }
    return bytes;
}

// The columns declared TEXT: the database keeps a number written there as
// its decimal text ("1.23456789012346e+29"), so an export never holds one,
// and a number in a path or a note is a fault of the file.
bool holds_text(std::string_view column) {
    return column == "file_path" || column == "note_text" || column == "name";
}

// Converts a required cell. The order of the tests matters: a number in a text column is refused
// before the numeric cases could accept it.
SqlValue stored_value(json& value, const std::string& where, bool text_column) {
    if (value.is_null()) return nullptr;
    if (value.is_string()) return std::move(value.get_ref<std::string&>());
    if (value.is_number() && text_column) refuse(where, "a number where text belongs");
    // The library parses non-negative integers as unsigned, and is_number_integer() is true for
    // those as well, so this case must come first. 9223372036854775808, one past the signed range,
    // is refused here rather than converted to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            refuse(where, "a number too large to store");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return value.get<double>();
    // Exactly one member: an object with both hex keys, or one beside some other key, is refused
    // below.
    if (value.is_object() && value.size() == 1) {
        if (value.contains("text_hex"))
            return bytes_from_hex(value["text_hex"], where + ".text_hex");
        if (value.contains("blob_hex"))
            return SqlBlob{bytes_from_hex(value["blob_hex"], where + ".blob_hex")};
    }
    refuse(where,
           text_column
               ? "expected text, null, {\"text_hex\": ...} or {\"blob_hex\": ...}"
               : "expected text, null, a number, {\"text_hex\": ...} or {\"blob_hex\": ...}");
}

// A time as the notes' times are written: "2027-01-03T21:30:05.123Z", UTC,
// the milliseconds optional.
bool is_utc_time(const std::string& text) {
    // A '0' stands for any digit, and the other characters must match exactly. This checks the
    // layout, not whether a month or an hour is in range.
    const std::string_view shape = "0000-00-00T00:00:00";
    if (text.size() < shape.size() + 1 || text.back() != 'Z') return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    // "2027-01-03T21:30:05.123Z" has 24 characters, so this takes 24 - 19 - 1 = 4 of them from
    // position 19: ".123". A lone "." is refused below; one digit or more after it will do.
    const std::string fraction = text.substr(shape.size(), text.size() - shape.size() - 1);
    if (fraction.empty()) return true;
    return fraction.size() >= 2 && fraction[0] == '.' &&
           fraction.find_first_not_of("0123456789", 1) == std::string::npos;
}

// A note's time (text in that form) or whether it was first seen (1).
SqlValue optional_value(json& value, const std::string& where, std::string_view column) {
    if (value.is_null()) return nullptr;
    if (column == "first_seen") {
        if (value.is_number_integer() || value.is_number_unsigned()) {
            // Any nonzero integer is stored as 1.
            return std::int64_t{value.get<std::int64_t>() != 0 ? 1 : 0};
        }
        refuse(where, "expected 1, 0 or null");
    }
    if (!value.is_string() || !is_utc_time(value.get_ref<std::string&>())) {
        refuse(where, "expected a UTC time such as \"2027-01-03T21:30:05.123Z\"");
    }
    return std::move(value.get_ref<std::string&>());
}

// Each row holds the required columns and then the optional ones, in the table's order, so a
// value's position tells its column. A missing required column is refused, while a missing
// optional one becomes null, just as a written null does. Members that the table does not list are
// ignored.
std::vector<StoredTables::Row> rows_of(json& document, const ExportTable& table) {
    const char* name = table.name;
    const auto found = document.find(name);
    if (found == document.end()) refuse(name, "missing");
    if (!found->is_array()) refuse(name, "not an array");
    std::vector<StoredTables::Row> rows;
    rows.reserve(found->size());
    for (std::size_t i = 0; i < found->size(); ++i) {
        const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
        // Not const, because the conversions move strings out of the cells.
        json& row = (*found)[i];
        if (!row.is_object()) refuse(where, "not an object");
        StoredTables::Row values;
        values.reserve(table.columns.size());
        for (const char* column : table.columns) {
            const auto cell = row.find(column);
            if (cell == row.end()) refuse(where, std::string("no \"") + column + "\"");
            values.push_back(stored_value(*cell, where + "." + column, holds_text(column)));
        }
        for (const char* column : table.optional_columns) {
            const auto cell = row.find(column);
            values.push_back(cell == row.end()
                                 ? SqlValue(nullptr)
                                 : optional_value(*cell, where + "." + column, column));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

}  // namespace

// The extern declaration in import_file.h gives this constant external linkage; without it, a
// const at namespace scope would be local to this file.
const std::string kImportTooLarge = "larger than 64 MiB, more than any export holds";
static_assert(kMaxImportBytes == 64ull * 1024 * 1024, "the message names the limit");

std::string read_bounded(std::streambuf& in) {
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const std::streamsize got =
            in.sgetn(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (got <= 0) return bytes;
        // Tested before appending, so `bytes` never grows past the limit; exactly 64 MiB is still
        // accepted.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxImportBytes)
            throw ImportError(kImportTooLarge);
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

StoredTables read_export(const std::string& text) {
    json document;
    ExportBuilder builder(document);
    // Parsing is strict by default: text after the document's end is an error too.
    json::sax_parse(text, &builder);
    if (!document.is_object()) refuse("the file", "not a JSON object");
    const auto format = document.find("format");
    if (format == document.end() || *format != kExportFormat)
        refuse("format", "not a pathwick export (\"format\" must be \"pathwick\")");
    const auto version = document.find("version");
    // The library compares an integer and a float by value, so 1.0 equals 1; asking for the type
    // as well refuses a version written as a float.
    if (version == document.end() || !version->is_number_integer() || *version != kExportVersion)
        refuse("version",
               "this pathwick reads version " + std::to_string(kExportVersion) + " only");
    StoredTables tables;
    // table.rows is a pointer to member that picks which vector of StoredTables to fill.
    for (const ExportTable& table : kExportTables) tables.*table.rows = rows_of(document, table);
    return tables;
}

// A file really called "-" has to be named with a folder, as "./-".
std::string read_import_source(const std::string& source) {
    if (source == "-") {
        return read_bounded(*std::cin.rdbuf());
    }
    return read_import_file(source);
}

}  // namespace pathwick
