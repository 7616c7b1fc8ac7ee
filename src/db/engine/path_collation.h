#pragma once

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

// Adds the collation to the connection (on Windows); throws DbError when the
// engine refuses.
void add_path_collation(sqlite3* db);

}  // namespace pathwick
