#include "db/file_access.h"

#include <filesystem>

namespace pathwick {

std::string why_not_writable(const std::string& db_path) {
    std::error_code error;
    // The engine takes UTF-8 file names on Windows; so does this.
    const std::u8string name(reinterpret_cast<const char8_t*>(db_path.data()), db_path.size());
    const auto status = std::filesystem::status(std::filesystem::path(name), error);
    if (!error && (status.permissions() & std::filesystem::perms::owner_write) ==
                      std::filesystem::perms::none) {
        return "the file " + db_path + " is read-only";
    }
    return {};
}

}  // namespace pathwick
