#pragma once

#include <string>

namespace pathwick {

class Database;

// Once a day, a consistent copy of the database in `backups/` of the data
// folder: backups/pathwick-YYYY-MM-DD.db, readable by its owner only, the
// newest kBackupsKept of them kept. A live SQLite file is easily lost (a sync
// tool, a deleted file); a copy of yesterday's is not.
inline constexpr int kBackupsKept = 7;

// Makes the copy for `day` ("2026-12-21") unless it is there, then prunes.
// Never throws: a failure is one line on standard error, and false.
bool back_up_for_the_day(Database& database, const std::string& data_folder,
                         const std::string& day);

}  // namespace pathwick
