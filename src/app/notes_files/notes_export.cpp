/*
 * Writes the stored tables as one JSON document. export_notes loads all the rows, write_export
 * goes through kExportTables in order, and write_table prints each row with as_json choosing the
 * form of every value. Standard output is written directly, while any other target gets a document
 * first built in memory. Failures end as one line on standard error and status 1.
 */
#include "app/notes_files/notes_export.h"

#include <QByteArrayView>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "app/notes_files/data_directory.h"
#include "app/notes_files/file_system_path.h"
#include "app/notes_files/file_write.h"
#include "db/database.h"
#include "db/db_error.h"

namespace pathwick {
namespace {

using nlohmann::ordered_json;

std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xFF is negative and would give a negative index;
        // as unsigned it gives 15 and 15, "ff".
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
    // Qt's check refuses overlong forms, surrogates and cut sequences, as
    // JSON text does.
    if (QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8()) return text;
    // dump() throws on strings that are not UTF-8, so such bytes must never reach it as plain
    // text.
    return {{"text_hex", hex(text)}};
}

// `last` drops the comma after the closing bracket, since JSON allows none before the final brace.
void write_table(std::ostream& out, const ExportTable& table,
                 const std::vector<StoredTables::Row>& rows, bool last) {
    out << "  " << ordered_json(table.name).dump() << ": [";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // ordered_json keeps keys in the order they are inserted; the plain json type would sort
        // them by name.
        ordered_json row = ordered_json::object();
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            row[table.columns[c]] = as_json(rows[r].at(c));
        for (std::size_t o = 0; o < table.optional_columns.size(); ++o) {
            // Optional values follow the required ones in a row: for notes, with 3 required
            // columns, "created" is at index 3 and "first_seen" at 5. A shorter row just lacks
            // those keys, whereas a missing required value makes at() throw.
            const std::size_t c = table.columns.size() + o;
            if (c < rows[r].size() && !std::holds_alternative<std::nullptr_t>(rows[r][c]))
                row[table.optional_columns[o]] = as_json(rows[r][c]);
        }
        out << (r == 0 ? "\n    " : ",\n    ") << row.dump();
    }
    // An empty table closes on its opening line, as "[]".
    out << (rows.empty() ? "]" : "\n  ]") << (last ? "\n" : ",\n");
}

StoredTables read_tables(const std::string& data_folder) {
    const std::string db_file = database_file(data_folder);
    if (!std::filesystem::exists(file_system_path(db_file))) return {};
    Database database(db_file);
    return database.store().stored_tables();
}

}  // namespace

void write_export(const StoredTables& tables, std::ostream& out) {
    out << "{\n  \"format\": " << ordered_json(kExportFormat).dump()
        << ",\n  \"version\": " << kExportVersion << ",\n";
    for (const ExportTable& table : kExportTables) {
        // The last table is found by address, so the loop variable must stay a reference; a copy
        // would never match and a trailing comma would be written.
        write_table(out, table, tables.*table.rows, &table == &kExportTables.back());
    }
    out << "}\n";
}

int export_notes(const std::string& data_folder, const std::string& target) {
    try {
        const StoredTables tables = read_tables(data_folder);
        if (target == "-") {
            write_export(tables, std::cout);
            // Output may sit in the buffer until now, so a failed write, such as to a full disk,
            // may show only after the flush.
            std::cout.flush();
            if (!std::cout) throw std::runtime_error("cannot write to standard output");
            return 0;
        }
        // A file is replaced whole, private as the database is; a device or a
        // FIFO is written where it is (file_write.h).
        std::ostringstream text;
        // The text is finished before the target is touched, so an error while building it leaves
        // an existing file as it was.
        write_export(tables, text);
        try {
            write_file_safely(target, text.view(), FileMode::owner_only);
        } catch (const FileWriteError& error) {
            throw std::runtime_error("cannot write " + target + ": " + error.what());
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "pathwick: cannot export the notes: " << error.what() << std::endl;
        return 1;
    }
}

}  // namespace pathwick
