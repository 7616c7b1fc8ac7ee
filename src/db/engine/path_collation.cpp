/*
 * On Windows, registers a collation with a SQLite connection that treats two spellings of one file
 * name as equal. SQLite calls the comparison with UTF-16 buffers; both sides are copied, given one
 * separator and compared ordinally without case. Elsewhere registration does nothing.
 */
#include "db/engine/path_collation.h"

#ifdef _WIN32
#include <sqlite3.h>
#include <windows.h>

#include <string>

#include "db/db_error.h"
#endif

namespace pathwick {

#ifdef _WIN32
namespace {

std::wstring with_backslashes(const void* text, int bytes) {
    // The length arrives in bytes, not characters: 6 bytes make 3 two-byte units.
    std::wstring name(static_cast<const wchar_t*>(text), bytes / sizeof(wchar_t));
    for (wchar_t& c : name) {
        if (c == L'/') c = L'\\';
    }
    return name;
}

// SQLite hands both texts over in UTF-16, as registered below.
int compare_file_names(void*, int left_bytes, const void* left, int right_bytes,
                       const void* right) {
    const std::wstring a = with_backslashes(left, left_bytes);
    const std::wstring b = with_backslashes(right, right_bytes);
    // Subtracting CSTR_EQUAL yields the sign SQLite expects: 1 - 2 = -1 for less, 3 - 2 = 1 for
    // greater.
    const int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                           static_cast<int>(b.size()), TRUE);
    // CSTR_LESS_THAN, CSTR_EQUAL, CSTR_GREATER_THAN are 1, 2, 3 (0: failed).
    return order == 0 ? (a < b ? -1 : a == b ? 0 : 1) : order - CSTR_EQUAL;
}

}  // namespace

void add_path_collation(sqlite3* db) {
    if (sqlite3_create_collation(db, kSameFileCollation, SQLITE_UTF16LE, nullptr,
                                 compare_file_names) != SQLITE_OK) {
        throw DbError(sqlite3_errmsg(db));
    }
}

#else

void add_path_collation(sqlite3*) {}

#endif

}  // namespace pathwick
