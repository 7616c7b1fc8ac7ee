/*
 * Asks Windows for a folder's names and a file's identity. Paths keep forward slashes outside and
 * get backslashes only in wide, on their way into a call. A listing carries size, time and
 * attributes by itself, while the identity (volume serial number and file index) needs an open
 * handle. Both take their times through nanoseconds_of, so the two can be compared.
 */
#include "ui/file_listing.h"

#include <windows.h>

namespace pathwick {
namespace {

std::wstring wide(const QString& path) {
    return QString(path).replace('/', '\\').toStdWString();
}

std::int64_t nanoseconds_of(const FILETIME& time) {
    // 100 ns steps since 1601.
    const std::uint64_t ticks =
        (std::uint64_t{time.dwHighDateTime} << 32) | std::uint64_t{time.dwLowDateTime};
    constexpr std::uint64_t kTicksTo1970 = 116444736000000000ULL;
    // One second past 1970 is 10000000 ticks, so 1000000000 ns. One tick before 1970 wraps in the
    // unsigned subtraction, and the cast turns it into -1, so -100 ns.
    return static_cast<std::int64_t>(ticks - kTicksTo1970) * 100;
}

}  // namespace

std::optional<FileIdentity> identity_of_handle_at(const QString& path) {
    // Backup semantics: a folder opens too; no access asked beyond its attributes.
    const HANDLE file = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info) != 0;
    // Closed before the result is looked at, so a failed query leaks no handle.
    CloseHandle(file);
    if (!read) return std::nullopt;
    const bool is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    // Widened before the shift, which a 32-bit value could not take: high 1 and low 2 give
    // 0x100000002.
    identity.file_id = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.is_dir = is_dir;
    if (!is_dir) {
        identity.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) |
                                                  info.nFileSizeLow);
        identity.modified_ns = nanoseconds_of(info.ftLastWriteTime);
    }
    return identity;
}

std::vector<FolderEntry> entries_of(const QString& folder, std::size_t most) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(wide(folder + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    // FindFirstFileW has already filled in the first name, so the body runs before FindNextFileW
    // is asked. The `continue` below goes to that condition and still moves on.
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.path = folder.endsWith('/') ? folder + name : folder + '/' + name;
        entry.is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A junction or a link to a folder sets is_dir as well, unlike on Linux, so is_dir alone
        // does not mean a folder to enter.
        entry.is_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.size = static_cast<std::int64_t>((std::uint64_t{found.nFileSizeHigh} << 32) |
                                               found.nFileSizeLow);
        entry.modified_ns = nanoseconds_of(found.ftLastWriteTime);
        entry.times_known = true;
        entries.push_back(std::move(entry));
    } while (entries.size() < most && FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

// Even a folder that does not exist passes; entries_of then gives nothing for it.
bool may_hold(const QString&, const FileIdentity&) {
    return true;
}

}  // namespace pathwick
