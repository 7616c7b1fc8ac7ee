#pragma once

#include <cstddef>
#include <optional>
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
bool file_names_have_other_spellings();

// A separator of path names: "/", and on Windows "\\" too.
bool is_path_separator(char c);

// `path` without the separators it ends in, save the root's own ("/", and on
// Windows a drive's, "C:\\").
std::string_view without_end_separators(std::string_view path);

// For each of `names` (UTF-8), the position of the first of them that names
// the same file as it does, compared as the collation compares (elsewhere:
// the same bytes). Sorts once, so a merge of many paths is not a search each.
std::vector<std::size_t> first_of_same_file(const std::vector<std::string_view>& names);

// Whether `a` and `b` name the same file, as the collation compares them
// (elsewhere: the same bytes).
bool same_file_name(std::string_view a, std::string_view b);

// When `path` is `folder` itself or lies under it, what follows the folder in
// `path` (empty, or starting with a separator); nothing otherwise. Folders
// are matched on whole names: "/a/b" holds "/a/b/c" but not "/a/bc". Separators
// that `folder` ends in are not part of it; an empty folder (the root alone)
// holds nothing. Compared as the collation compares.
std::optional<std::string_view> rest_under_folder(std::string_view path, std::string_view folder);

// Adds the collation to the connection (on Windows); throws DbError when the
// engine refuses.
void add_path_collation(sqlite3* db);

}  // namespace pathwick
