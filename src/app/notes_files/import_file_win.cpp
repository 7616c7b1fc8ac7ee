/*
 * Reads a file named by path for an import through the standard library: its kind is checked
 * first, then read_bounded takes the bytes from the open stream.
 */
#include "app/notes_files/import_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/notes_files/export_reader.h"
#include "app/notes_files/file_system_path.h"

namespace pathwick {

std::string read_import_file(const std::string& source) {
    namespace fs = std::filesystem;
    const fs::path path = file_system_path(source);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file may set `error` too, so it is tested first to get its own message.
    if (status.type() == fs::file_type::not_found) throw ImportError("no such file");
    if (error) throw ImportError("cannot read it: " + error.message());
    if (fs::is_directory(status)) throw ImportError("a folder, not a file");
    if (!fs::is_regular_file(status)) throw ImportError("not a regular file");
    // Text mode on Windows would alter line endings and stop at a Ctrl-Z byte.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ImportError("cannot open it");
    return read_bounded(*file.rdbuf());
}

}  // namespace pathwick
