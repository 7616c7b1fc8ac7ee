#include "app/notes_import.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/data_directory.h"
#include "app/file_system_path.h"
#include "app/notes_export.h"
#include "db/database.h"
#include "db/db_error.h"

namespace pathwick {
namespace {

// Objects as std::map: nlohmann::ordered_json finds a key by walking the
// object's keys, so reading an object of n keys took n² comparisons.
using Json = nlohmann::json;

[[noreturn]] void refuse(const std::string& where, const std::string& what) {
    throw ImportError(where + ": " + what);
}

std::string bytes_from_hex(const Json& value, const std::string& where) {
    if (!value.is_string()) refuse(where, "the hex digits are not text");
    const std::string& digits = value.get_ref<const std::string&>();
    if (digits.size() % 2 != 0) refuse(where, "an odd number of hex digits");
    const auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        refuse(where, "'" + std::string(1, c) + "' is no hex digit");
    };
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(digit(digits[i]) * 16 + digit(digits[i + 1]));
    }
    return bytes;
}

SqlValue stored_value(const Json& value, const std::string& where) {
    if (value.is_null()) return nullptr;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            refuse(where, "a number too large to store");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return value.get<double>();
    if (value.is_object() && value.size() == 1) {
        if (value.contains("text_hex"))
            return bytes_from_hex(value["text_hex"], where + ".text_hex");
        if (value.contains("blob_hex"))
            return SqlBlob{bytes_from_hex(value["blob_hex"], where + ".blob_hex")};
    }
    refuse(where, "expected text, null, a number, {\"text_hex\": ...} or {\"blob_hex\": ...}");
}

std::vector<StoredTables::Row> rows_of(const Json& document, const ExportTable& table) {
    const char* name = table.name;
    const std::vector<const char*>& columns = table.columns;
    const auto found = document.find(name);
    if (found == document.end()) refuse(name, "missing");
    if (!found->is_array()) refuse(name, "not an array");
    std::vector<StoredTables::Row> rows;
    rows.reserve(found->size());
    for (std::size_t i = 0; i < found->size(); ++i) {
        const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
        const Json& row = (*found)[i];
        if (!row.is_object()) refuse(where, "not an object");
        StoredTables::Row values;
        for (const char* column : columns) {
            const auto cell = row.find(column);
            if (cell == row.end()) refuse(where, std::string("no \"") + column + "\"");
            values.push_back(stored_value(*cell, where + "." + column));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

std::string read_source(const std::string& source) {
    if (source == "-") {
        return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    }
    std::ifstream file(file_system_path(source), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + source);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A path as a line shows it: text as it is, other values described.
std::string shown_path(const SqlValue& path) {
    if (const auto* text = std::get_if<std::string>(&path)) return "'" + *text + "'";
    return describe_value(path);
}

}  // namespace

StoredTables read_export(const std::string& text) {
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& error) {
        // "[json.exception.parse_error.101] parse error at line 1, ..." without its tag.
        std::string what = error.what();
        if (const auto tag_end = what.find("] "); tag_end != std::string::npos)
            what = what.substr(tag_end + 2);
        throw ImportError("not JSON: " + what);
    }
    if (!document.is_object()) refuse("the file", "not a JSON object");
    const auto format = document.find("format");
    if (format == document.end() || *format != kExportFormat)
        refuse("format", "not a pathwick export (\"format\" must be \"pathwick\")");
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() || *version != kExportVersion)
        refuse("version",
               "this pathwick reads version " + std::to_string(kExportVersion) + " only");
    StoredTables tables;
    for (const ExportTable& table : kExportTables) tables.*table.rows = rows_of(document, table);
    return tables;
}

int import_notes(const std::string& data_folder, const std::string& source) {
    try {
        const StoredTables tables = read_export(read_source(source));
        make_private_directory(data_folder);
        Database database(database_file(data_folder));
        database.create_schema();
        const MergeReport report = database.store().merge_tables(tables);
        for (const SqlValue& path : report.conflicting_paths) {
            std::cout << "kept the stored note of " << shown_path(path)
                      << ", which differs from the imported one" << '\n';
        }
        std::cout << "added " << report.added << ", skipped " << report.skipped << ", conflicting "
                  << report.conflicting_paths.size() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "pathwick: cannot import " << (source == "-" ? "standard input" : source)
                  << ": " << error.what() << std::endl;
        return 1;
    }
}

}  // namespace pathwick
