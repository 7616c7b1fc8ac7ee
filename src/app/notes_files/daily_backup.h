#pragma once

#include <string>

namespace pathwick {

class Database;

// Once a day, a consistent copy of the database in `backups/` of the data
// folder: backups/pathwick-YYYY-MM-DD.db, readable by its owner only, the
// newest kBackupsKept of them kept. A live SQLite file is easily lost (a sync
// tool, a deleted file); a copy of yesterday's is not.
inline constexpr int kBackupsKept = 7;

// Makes the copy for `day` ("2026-12-21") unless it is there, then prunes:
// the newest by when they were made are kept, a file made "later" than now
// (the clock was ahead then) counts as the oldest, and the copy just made is
// never deleted. Never throws: a failure is one line on standard error, what
// it left is removed, and its reason is returned; empty on success.
std::string back_up_for_the_day(Database& database, const std::string& data_folder,
                                const std::string& day);

// `pathwick --restore FILE`: the database as it is now is copied first to
// backups/pathwick-before-restore-YYYY-MM-DD-HHMMSS.db (a name the daily
// rotation leaves alone), then every note, group and Current note is
// replaced with those of `source`, through `database`'s own connection, in
// one transaction. Returns the lines to tell the user; throws
// std::runtime_error with the reason, and then nothing was replaced.
std::string restore_backup(Database& database, const std::string& data_folder,
                           const std::string& source);
// The same with a connection of its own to the database in `data_folder`
// (made when missing), for a restore while no copy runs.
std::string restore_backup(const std::string& data_folder, const std::string& source);

}  // namespace pathwick
