#pragma once

#include <string>

// Where the database lives: the per-user data folder for the organisation
// and program, "$XDG_DATA_HOME/Tessilune/pathwick" on Linux (or
// "~/.local/share/..."), "%LOCALAPPDATA%\Tessilune\pathwick" on Windows.
namespace pathwick {

// The folder as the file system names it: on Linux the environment's bytes
// as they are, so that a path that is not UTF-8 is not turned into another
// one (QStandardPaths decodes it, U+FFFD in place of such bytes); UTF-8 on
// Windows, as SQLite takes it there.
std::string data_directory();

// The database in a data folder.
inline std::string database_file(const std::string& data_folder) {
    return data_folder + "/pathwick.db";
}

// Makes `path` and its missing parents, each readable by its owner only: the
// notes are the user's own. Folders that exist keep their permissions.
// Throws std::runtime_error naming the folder and the reason.
void make_private_directory(const std::string& path);

}  // namespace pathwick
