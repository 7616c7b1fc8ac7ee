/*
 * Reads the program's paths as UTF-8 by way of char8_t, and defines the separator shown.
 */
#include "app/notes_files/file_system_path.h"

namespace pathwick {

std::filesystem::path file_system_path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

const char kPathSeparator[] = "\\";

}  // namespace pathwick
