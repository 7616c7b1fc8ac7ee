/*
 * Compares file names on Windows: each name becomes UTF-16 with backslashes and goes through
 * compare_names, whether SQLite hands it over for the collation or a caller passes it as UTF-8.
 * Sharing that one comparison keeps queries, merges and single checks agreed on which names are
 * the same file. The separator helpers look at the UTF-8 bytes and convert nothing.
 */
#include "db/engine/path_collation.h"

#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "db/db_error.h"

namespace pathwick {
namespace {

// The length is in bytes, as SQLite gives it: 6 bytes are 3 UTF-16 units. The text is copied
// because SQLite's own buffer must not be changed.
std::wstring with_backslashes(const void* text, int bytes) {
    std::wstring name(static_cast<const wchar_t*>(text), bytes / sizeof(wchar_t));
    for (wchar_t& c : name) {
        if (c == L'/') c = L'\\';
    }
    return name;
}

// Two names with backslashes as separators, as NTFS orders them.
int compare_names(const std::wstring& a, const std::wstring& b) {
    const int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                           static_cast<int>(b.size()), TRUE);
    // CSTR_LESS_THAN, CSTR_EQUAL, CSTR_GREATER_THAN are 1, 2, 3 (0: failed).
    return order == 0 ? (a < b ? -1 : a == b ? 0 : 1) : order - CSTR_EQUAL;
}

// SQLite hands both texts over in UTF-16, as registered below.
int compare_file_names(void*, int left_bytes, const void* left, int right_bytes,
                       const void* right) {
    return compare_names(with_backslashes(left, left_bytes), with_backslashes(right, right_bytes));
}

std::wstring wide_name(std::string_view name) {
    // MultiByteToWideChar treats a length of zero as an error, so an empty name is answered here.
    // Below, the first call only measures and the second converts.
    if (name.empty()) return {};
    const int size = static_cast<int>(name.size());
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), static_cast<int>(wide.size()));
    return with_backslashes(wide.data(), static_cast<int>(wide.size() * sizeof(wchar_t)));
}

}  // namespace

void add_path_collation(sqlite3* db) {
    // The encoding has to match wchar_t, which is UTF-16 little-endian on Windows, since the
    // callback reads the bytes as wchar_t.
    if (sqlite3_create_collation(db, kSameFileCollation, SQLITE_UTF16LE, nullptr,
                                 compare_file_names) != SQLITE_OK) {
        throw DbError(sqlite3_errmsg(db));
    }
}

std::vector<std::size_t> first_of_same_file(const std::vector<std::string_view>& names) {
    std::vector<std::wstring> wide;
    wide.reserve(names.size());
    for (std::string_view name : names) wide.push_back(wide_name(name));
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable: each run of one file's names starts with the first of them.
    std::stable_sort(order.begin(), order.end(), [&wide](std::size_t a, std::size_t b) {
        return compare_names(wide[a], wide[b]) < 0;
    });
    std::vector<std::size_t> first(names.size());
    // Equal names are neighbours after the sort, so each one takes over the position its neighbour
    // got. For "b", "A", "a" the order is 1, 2, 0 and the result 0, 1, 1.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool same_as_before = i > 0 && compare_names(wide[order[i - 1]], wide[order[i]]) == 0;
        first[order[i]] = same_as_before ? first[order[i - 1]] : order[i];
    }
    return first;
}

bool same_file_name(std::string_view a, std::string_view b) {
    return compare_names(wide_name(a), wide_name(b)) == 0;
}

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

bool file_names_have_other_spellings() {
    return true;
}

std::string_view without_end_separators(std::string_view path) {
    std::size_t end = path.size();
    // A drive's root ("C:\\") keeps its separator.
    while (end > 1 && is_path_separator(path[end - 1]) && path[end - 2] != ':') --end;
    return path.substr(0, end);
}

}  // namespace pathwick
