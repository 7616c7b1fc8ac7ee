#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct sqlite3;

// "same_file": text compared as the file system compares file names, so that
// a query can find a stored path that names the same file in another
// spelling. On Windows "/" and "\" are one separator and letters are compared
// without case, as NTFS does (ordinal, by the system's upper-case table).
// Elsewhere a name is its bytes, the exact comparison finds every spelling,
// and the collation is not made (nothing may use it there).
namespace pathwick {

inline constexpr const char* kSameFileCollation = "same_file";

// Whether another spelling than the stored bytes can name the same file here.
inline constexpr bool kFileNamesHaveOtherSpellings =
#ifdef _WIN32
    true;
#else
    false;
#endif

// For each of `names` (UTF-8), the position of the first of them that names
// the same file as it does, compared as the collation compares (elsewhere:
// the same bytes). Sorts once, so a merge of many paths is not a search each.
std::vector<std::size_t> first_of_same_file(const std::vector<std::string_view>& names);

// Adds the collation to the connection (on Windows); throws DbError when the
// engine refuses.
void add_path_collation(sqlite3* db);

}  // namespace pathwick
