#include "db/engine/path_collation.h"

namespace pathwick {

std::optional<std::string_view> rest_under_folder(std::string_view path, std::string_view folder) {
    while (!folder.empty() && is_path_separator(folder.back())) folder.remove_suffix(1);
    if (folder.empty()) return std::nullopt;
    // Each place where a name of `path` ends is where the folder may end: a
    // spelling of another length (another case, on Windows) is found too.
    for (std::size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && !is_path_separator(path[end])) continue;
        if (same_file_name(path.substr(0, end), folder)) return path.substr(end);
    }
    return std::nullopt;
}

}  // namespace pathwick
