/*
 * Reads an export, merges it into the database and prints the outcome in a single pass.
 * Conflicting paths are listed first, then the counts. A standard exception at any step becomes
 * one line on standard error and exit status 1.
 */
#include "app/notes_import.h"

#include <iostream>

#include "app/data_directory.h"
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

int import_notes(const std::string& data_folder, const std::string& source) {
    try {
        // Reading and parsing finish before the folder is made, so a bad source leaves no new
        // folder or database behind.
        const StoredTables tables = read_export(read_import_source(source));
        make_private_directory(data_folder);
        Database database(database_file(data_folder));
        database.create_schema();
        const MergeReport report = database.store().merge_tables(tables);
        for (const SqlValue& path : report.conflicting_paths) {
            std::cout << "kept the stored note of " << shown_path(path)
                      << ", which differs from the imported one" << '\n';
        }
        // The conflicting count equals the number of lines printed above it.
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
