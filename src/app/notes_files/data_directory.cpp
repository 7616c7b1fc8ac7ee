/*
 * Tells whether the working directory is the program's own folder, comparing the folders
 * themselves rather than their spelling.
 */
#include "app/notes_files/data_directory.h"

#include <filesystem>
#include <system_error>

namespace pathwick {

bool working_in_program_folder() {
    std::error_code error;
    const std::filesystem::path program = program_file();
    if (program.empty()) return false;
    // A failure in either call gives false.
    return std::filesystem::equivalent(program.parent_path(), std::filesystem::current_path(error),
                                       error);
}

}  // namespace pathwick
