#pragma once

#include <filesystem>
#include <string>

namespace pathwick {

// A path held as the program keeps it (data_directory(), the command line's
// file names) as the file system names it: its bytes as they are on Linux,
// where a name need not be UTF-8; UTF-8 on Windows, where a narrow
// std::filesystem::path would read the ANSI code page instead.
std::filesystem::path file_system_path(const std::string& path);

// The separator the platform spells paths with, in the names told to the
// user: "/", and "\\" on Windows.
extern const char kPathSeparator[];

}  // namespace pathwick
