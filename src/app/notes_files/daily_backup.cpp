/*
 * Makes, rotates and restores copies of the database in the `backups` folder. The daily path
 * clears old leftovers, copies to a temporary name, renames the copy into place and only then
 * prunes, so older backups are deleted only once the new one stands. The restore path checks the
 * source file, picks an unused name for a copy of the present notes, and lets the database do the
 * copy and the replacement. The daily path reports failure by its return value, the restore path
 * by exceptions.
 */
#include "app/notes_files/daily_backup.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <stdexcept>
#include <vector>

#include "app/notes_files/data_directory.h"
#include "app/notes_files/file_system_path.h"
#include "app/notes_files/file_write.h"
#include "db/database.h"
#include "db/db_error.h"

namespace pathwick {
namespace {

namespace fs = std::filesystem;

// regex_match needs the whole name to fit, so a pathwick-before-restore file is neither counted
// nor deleted by prune().
const std::regex kBackupName(R"(pathwick-\d{4}-\d{2}-\d{2}\.db)");
// What a copy cut short leaves: the file being made (new_file_beside's name)
// and SQLite's journal of it.
const std::regex kLeftover(
    R"(pathwick-\d{4}-\d{2}-\d{2}\.db(\.[0-9A-Za-z]+)?\.part(-journal|-wal)?)");
// Another copy of the program may be making one now: only older ones are left over.
constexpr auto kLeftoverAge = std::chrono::hours(1);
// A file this much ahead of the clock was made while the clock was wrong.
constexpr auto kClockSlack = std::chrono::minutes(1);

// The flag is worked out once, against a single `now`, so the order cannot shift while the list is
// sorted.
struct Backup {
    fs::path path;
    bool from_the_future = false;
    fs::file_time_type made;
};

// Oldest first: those made "later" than now, then the rest by when they were made.
bool older(const Backup& a, const Backup& b) {
    // Files dated ahead sort first and are therefore deleted first. Equal times fall back to the
    // path, where the date in the name decides: 2026-12-20 comes before 2026-12-21.
    if (a.from_the_future != b.from_the_future) return a.from_the_future;
    if (a.made != b.made) return a.made < b.made;
    return a.path < b.path;
}

void prune(const fs::path& folder, const fs::path& just_made) {
    const fs::file_time_type now = fs::file_time_type::clock::now();
    // Gathered first and deleted after the loop, so the folder does not change while it is being
    // read.
    std::vector<Backup> others;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Paths are compared as text here, so `folder` and `just_made` must be spelled from the
        // same base.
        if (!entry.is_regular_file() ||
            !std::regex_match(entry.path().filename().string(), kBackupName) ||
            entry.path() == just_made) {
            continue;
        }
        const fs::file_time_type made = entry.last_write_time();
        others.push_back({entry.path(), made > now + kClockSlack, made});
    }
    std::sort(others.begin(), others.end(), older);
    // The new copy takes one of the seven places, leaving six. With eight others, i = 0 and 1 are
    // deleted; with three, none. Adding on the left avoids an unsigned subtraction that would wrap
    // for short lists.
    const std::size_t keep_others = kBackupsKept - 1;
    for (std::size_t i = 0; i + keep_others < others.size(); ++i) fs::remove(others[i].path);
}

// What copies cut short on earlier runs left (a crash, a power cut).
void remove_leftovers(const fs::path& folder) {
    const fs::file_time_type before = fs::file_time_type::clock::now() - kLeftoverAge;
    // Clearing up is optional: the error-code forms end the loop or skip the entry instead of
    // throwing, so the backup still goes ahead.
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code unknown;
        const fs::file_time_type made = entry->last_write_time(unknown);
        if (!unknown && made < before &&
            std::regex_match(entry->path().filename().string(), kLeftover)) {
            std::error_code ignored;
            fs::remove(entry->path(), ignored);
        }
    }
}

// The file's first bytes: an SQLite 3 database starts with these.
bool looks_like_sqlite(const fs::path& file) {
    static constexpr char kHeader[] = "SQLite format 3";
    std::ifstream in(file, std::ios::binary);
    // Sixteen bytes: the fifteen characters and the terminating zero, which is part of SQLite's
    // header too. A shorter file fails the gcount() test.
    char start[sizeof kHeader] = {};
    in.read(start, sizeof start);
    return in.gcount() == sizeof start && std::equal(start, start + sizeof start, kHeader);
}

std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string back_up_for_the_day(Database& database, const std::string& data_folder,
                                const std::string& day) {
    const std::string folder = data_folder + kPathSeparator + "backups";
    const std::string file = folder + kPathSeparator + "pathwick-" + day + ".db";
    // Declared outside the try so that the handler can see it; it stays empty until a temporary
    // name has been chosen.
    std::string part;
    try {
        // Later calls on the same day stop here, without a copy or a prune.
        if (fs::exists(file_system_path(file))) return {};
        make_private_directory(folder);
        // Made under another name and renamed: a copy cut short never looks
        // like the day's backup.
        remove_leftovers(file_system_path(folder));
        part = new_file_beside(file);
        database.copy_to(part);
        // Renaming within one folder makes the finished copy appear under the day's name in one
        // step.
        fs::rename(file_system_path(part), file_system_path(file));
        prune(file_system_path(folder), file_system_path(file));
        return {};
    } catch (const std::exception& error) {
        std::error_code ignored;
        if (!part.empty()) {
            fs::remove(file_system_path(part), ignored);
            fs::remove(file_system_path(part + "-journal"), ignored);
        }
        // An empty return means success, so a failure without a message needs some text.
        std::string reason = error.what();
        if (reason.empty()) reason = "unknown error";
        std::cerr << "pathwick: the daily backup " << file << " failed: " << reason << std::endl;
        return reason;
    }
}

std::string restore_backup(Database& database, const std::string& data_folder,
                           const std::string& source) {
    const fs::path from = file_system_path(source);
    std::error_code error;
    // The error code keeps a missing file from throwing the library's message, so the user gets
    // one of the two short reasons.
    if (!fs::is_regular_file(from, error)) {
        throw std::runtime_error(fs::exists(from, error) ? "it is not a file" : "no such file");
    }
    // Compares the files themselves, not their names, so a link or another spelling of the
    // database's path is caught as well.
    if (fs::equivalent(from, file_system_path(database.path()), error)) {
        throw std::runtime_error("it is the database itself");
    }
    if (!looks_like_sqlite(from)) {
        throw std::runtime_error("not a pathwick database: it is no SQLite database");
    }
    const std::string folder = data_folder + kPathSeparator + "backups";
    make_private_directory(folder);
    const std::string stamp =
        QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmmss").toStdString();
    const std::string name = folder + kPathSeparator + "pathwick-before-restore-" + stamp;
    std::string kept = name + ".db";
    // Two restores within one second would share a stamp; the second gets "-2" before ".db", the
    // next "-3", and no kept copy is overwritten.
    for (int n = 2; fs::exists(file_system_path(kept), error); ++n) {
        kept = name + "-" + std::to_string(n) + ".db";
    }
    Database::RestoredCounts counts;
    try {
        // `kept` receives the present notes; the counts returned are used for the message below.
        counts = database.restore_from(source, kept);
    } catch (const DbError&) {
        // Nothing was replaced: the database is still what the copy holds.
        std::error_code ignored;
        fs::remove(file_system_path(kept), ignored);
        fs::remove(file_system_path(kept + "-journal"), ignored);
        throw;
    }
    return "the notes as they were are kept in " + kept + "\nrestored " +
           plural(counts.notes, "note", "notes") + ", " + plural(counts.groups, "group", "groups") +
           ", " + plural(counts.memberships, "group membership", "group memberships") + " and " +
           plural(counts.current_notes, "Current note", "Current notes") + " from " + source + "\n";
}

std::string restore_backup(const std::string& data_folder, const std::string& source) {
    // Has to come first, since SQLite creates a missing file but not a missing folder.
    make_private_directory(data_folder);
    Database database(database_file(data_folder));
    database.create_schema();
    return restore_backup(database, data_folder, source);
}

}  // namespace pathwick
