#pragma once

#include <filesystem>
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

// The folder a copy that a command starts (a file manager's entry, the menu,
// Explorer's entry) works in, so that it reads the settings file that the
// copy started at login reads, and holds no folder the user was browsing:
// the home folder on Linux; on Windows the data folder, made when missing,
// as the Start menu's shortcut starts pathwick there.
std::string resident_working_directory();

// True when the working directory is the folder of the program's own file
// (pathwick.exe double-clicked where it lies): no place for the settings,
// which would go when the program is removed.
bool working_in_program_folder();

// The program's own file, as the system names it; empty when it cannot tell.
std::filesystem::path program_file();

// Makes `path` and its missing parents, each readable by its owner only: the
// notes are the user's own. Folders that exist keep their permissions.
// Throws std::runtime_error naming the folder and the reason.
void make_private_directory(const std::string& path);

}  // namespace pathwick
