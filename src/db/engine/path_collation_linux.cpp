/*
 * Treats a path as plain bytes, so two names match when their strings are equal and repeats can be
 * found with a hash table instead of a sort.
 */
#include "db/engine/path_collation.h"

#include <unordered_map>

namespace pathwick {

void add_path_collation(sqlite3*) {}

bool same_file_name(std::string_view a, std::string_view b) {
    return a == b;
}

bool is_path_separator(char c) {
    return c == '/';
}

bool file_names_have_other_spellings() {
    return false;
}

std::string_view without_end_separators(std::string_view path) {
    std::size_t end = path.size();
    while (end > 1 && is_path_separator(path[end - 1])) --end;
    return path.substr(0, end);
}

std::vector<std::size_t> first_of_same_file(const std::vector<std::string_view>& names) {
    std::unordered_map<std::string_view, std::size_t> first_of;
    first_of.reserve(names.size());
    std::vector<std::size_t> first(names.size());
    // emplace keeps an entry that is already there, so a repeat gets the earlier position: "x",
    // "y", "x" gives 0, 1, 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        first[i] = first_of.emplace(names[i], i).first->second;
    return first;
}

}  // namespace pathwick
