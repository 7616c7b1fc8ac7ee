/*
 * Writes the stored tables as one JSON document. export_notes() reads all rows into memory first,
 * then passes them to write_export(), which lays out the outer object by hand and leaves names and
 * rows to the JSON library. Each value goes through as_json(), where bytes that are not UTF-8
 * become hex. Exceptions from reading or writing end in export_notes() as an error line and exit
 * status 1.
 */
#include "app/notes_export.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/file_system_path.h"
#include "db/database.h"
#include "db/db_error.h"

namespace pathwick {
namespace {

using nlohmann::ordered_json;

// Decodes each character to its code point, since the byte pattern alone does not show overlong
// forms or surrogates.
bool is_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length; 0 marks a continuation byte or a lead byte
        // that UTF-8 does not have.
        const int length = byte < 0x80           ? 1
                           : (byte >> 5) == 0x6  ? 2
                           : (byte >> 4) == 0xE  ? 3
                           : (byte >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask drops the length bits: for three bytes 0x7F >> 3 is 0x0F. So E2 82 AC gives
        // 0x2, then 0x82, then 0x20AC.
        std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by length, with slot 0 unused. C0 80 decodes to 0, below the 0x80 that
        // two bytes must reach, and is refused.
        if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be negative, which would make the shifted value a bad index.
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

ordered_json as_json(const SqlValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) return nullptr;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* blob = std::get_if<SqlBlob>(&value)) return {{"blob_hex", hex(blob->bytes)}};
    const auto& text = std::get<std::string>(value);
    // dump() throws on text that is not UTF-8, so such text must not reach it as a string.
    if (is_utf8(text)) return text;
    return {{"text_hex", hex(text)}};
}

// `columns` must name the values in the order the rows hold them. A row with fewer values than
// columns makes at() throw; `last` leaves out the comma after the table.
void write_table(std::ostream& out, const char* name, const std::vector<const char*>& columns,
                 const std::vector<StoredTables::Row>& rows, bool last) {
    out << "  " << ordered_json(name).dump() << ": [";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ordered_json row = ordered_json::object();
        for (std::size_t c = 0; c < columns.size(); ++c) row[columns[c]] = as_json(rows[r].at(c));
        // The separator goes before each row, so none trails the last one; a table with no rows is
        // written as [].
        out << (r == 0 ? "\n    " : ",\n    ") << row.dump();
    }
    out << (rows.empty() ? "]" : "\n  ]") << (last ? "\n" : ",\n");
}

StoredTables read_tables(const std::string& data_folder) {
    const std::string db_file = data_folder + "/pathwick.db";
    // No database file gives empty tables, and no Database is opened.
    if (!std::filesystem::exists(file_system_path(db_file))) return {};
    Database database(db_file);
    return database.store().stored_tables();
}

}  // namespace

void write_export(const StoredTables& tables, std::ostream& out) {
    out << "{\n  \"format\": " << ordered_json(kExportFormat).dump()
        << ",\n  \"version\": " << kExportVersion << ",\n";
    write_table(out, "notes", {"id", "file_path", "note_text"}, tables.notes, false);
    write_table(out, "groups", {"id", "name"}, tables.groups, false);
    write_table(out, "memberships", {"id", "file_path", "group_id"}, tables.memberships, false);
    write_table(out, "current_notes", {"id", "note_text"}, tables.current_notes, true);
    out << "}\n";
}

int export_notes(const std::string& data_folder, const std::string& target) {
    try {
        const StoredTables tables = read_tables(data_folder);
        if (target == "-") {
            write_export(tables, std::cout);
            // Buffered output may fail only when flushed, so the stream is tested afterwards.
            std::cout.flush();
            if (!std::cout) throw std::runtime_error("cannot write to standard output");
            return 0;
        }
        // Written beside the target, then renamed over it: a failed export
        // leaves no half file where a good one was. Private, as the database is.
        const std::filesystem::path path = file_system_path(target);
        // The suffix is added to the whole name, notes.json.part for notes.json, which keeps both
        // in one folder for the rename.
        std::filesystem::path part = path;
        part += ".part";
        try {
            std::ofstream file(part, std::ios::binary | std::ios::trunc);
            if (!file) throw std::runtime_error("cannot write " + target);
            // Set while the file is still empty, before any note is in it.
            std::filesystem::permissions(
                part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            write_export(tables, file);
            // Brings out late write errors, such as a full disk, before the rename replaces the
            // earlier export.
            file.flush();
            if (!file) throw std::runtime_error("cannot write " + target);
            // Windows does not rename a file that is still open here.
            file.close();
            std::filesystem::rename(part, path);
        } catch (...) {
            // The stream is already closed by unwinding. Taking an error code keeps a failed
            // removal from replacing the exception passed on below.
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            throw;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "pathwick: cannot export the notes: " << error.what() << std::endl;
        return 1;
    }
}

}  // namespace pathwick
