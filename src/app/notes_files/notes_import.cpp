/*
 * Merges an export into the database and reports the result. import_notes reads the source and
 * passes its text to import_text, which parses it, opens the database, merges and prints.
 * merge_report_lines and import_refusal only build the wording, so a caller can print it or send
 * it elsewhere. The exit status is 0 when merged and 1 on failure.
 */
#include "app/notes_files/notes_import.h"

#include <exception>
#include <iostream>

#include "app/notes_files/data_directory.h"
#include "db/database.h"
#include "db/db_error.h"

namespace pathwick {
namespace {

// A path as a line shows it: text as it is, other values described.
std::string shown_path(const SqlValue& path) {
    if (const auto* text = std::get_if<std::string>(&path)) return "'" + *text + "'";
    return describe_value(path);
}

}  // namespace

std::vector<std::string> merge_report_lines(const MergeReport& report) {
    std::vector<std::string> lines;
    for (const SqlValue& path : report.conflicting_paths) {
        lines.push_back("kept the stored note of " + shown_path(path) +
                        ", which differs from the imported one");
    }
    // The counts come last: with 3 added, 1 skipped and 2 conflicting paths there are three lines,
    // ending in "added 3, skipped 1, conflicting 2".
    lines.push_back("added " + std::to_string(report.added) + ", skipped " +
                    std::to_string(report.skipped) + ", conflicting " +
                    std::to_string(report.conflicting_paths.size()));
    return lines;
}

std::string import_refusal(const std::string& source, const std::string& why) {
    return "pathwick: cannot import " + (source == "-" ? std::string("standard input") : source) +
           ": " + why;
}

int import_text(const std::string& data_folder, const std::string& source,
                const std::string& text) {
    try {
        // Parsed before the folder or database is touched, so text that read_export refuses
        // creates neither.
        const StoredTables tables = read_export(text);
        make_private_directory(data_folder);
        Database database(database_file(data_folder));
        database.create_schema();
        // The merge runs once, when the loop starts. The lines own their text, so they outlast the
        // temporary report they were built from.
        for (const std::string& line : merge_report_lines(database.store().merge_tables(tables))) {
            std::cout << line << '\n';
        }
        std::cout << std::flush;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << import_refusal(source, error.what()) << std::endl;
        return 1;
    }
}

int import_notes(const std::string& data_folder, const std::string& source) {
    std::string text;
    try {
        text = read_import_source(source);
    } catch (const std::exception& error) {
        std::cerr << import_refusal(source, error.what()) << std::endl;
        return 1;
    }
    return import_text(data_folder, source, text);
}

}  // namespace pathwick
