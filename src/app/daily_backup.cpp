/*
 * Keeps one copy of the database for each day it is asked to, and drops the oldest beyond
 * kBackupsKept. Pruning comes only after the new copy has its final name, so a failed copy costs
 * no earlier backup.
 */
#include "app/daily_backup.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <vector>

#include "app/data_directory.h"
#include "app/file_system_path.h"
#include "app/file_write.h"
#include "db/database.h"

namespace pathwick {
namespace {

namespace fs = std::filesystem;

// The whole name must match, so a pathwick-before-restore-*.db in the same folder is neither
// counted nor removed.
const std::regex kBackupName(R"(pathwick-\d{4}-\d{2}-\d{2}\.db)");

// The oldest go first: the names sort as their days do.
void prune(const fs::path& folder) {
    std::vector<fs::path> backups;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            std::regex_match(entry.path().filename().string(), kBackupName)) {
            backups.push_back(entry.path());
        }
    }
    std::sort(backups.begin(), backups.end());
    // Adding to i instead of subtracting from size() avoids unsigned wrap-around when fewer than
    // kBackupsKept exist; then nothing is removed.
    for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i) fs::remove(backups[i]);
}

}  // namespace

bool back_up_for_the_day(Database& database, const std::string& data_folder,
                         const std::string& day) {
    const std::string folder = data_folder + "/backups";
    const std::string file = folder + "/pathwick-" + day + ".db";
    std::string part;
    try {
        // A later call on the same day keeps the first copy and skips pruning.
        if (fs::exists(file_system_path(file))) return true;
        make_private_directory(folder);
        // Made under another name and renamed: a copy cut short never looks
        // like the day's backup.
        part = new_file_beside(file);
        database.copy_to(part);
        fs::rename(file_system_path(part), file_system_path(file));
        prune(file_system_path(folder));
        return true;
    } catch (const std::exception& error) {
        // With an error_code a failed removal does not throw out of this handler.
        std::error_code ignored;
        if (!part.empty()) fs::remove(file_system_path(part), ignored);
        std::cerr << "pathwick: the daily backup " << file << " failed: " << error.what()
                  << std::endl;
        return false;
    }
}

}  // namespace pathwick
