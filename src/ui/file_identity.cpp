#include "ui/file_identity.h"

#include <QSet>
#include <deque>
#include <utility>
#include <vector>

#include "ui/path_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace pathwick {
namespace {

// One name in a folder, as listing the folder gives it.
struct Entry {
    QString path;
    bool is_dir = false;
    // A symbolic link, a junction: never entered, never the file itself.
    bool is_link = false;
    // What the listing tells without opening the file; the identity itself
    // is asked only of what may match.
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool times_known = false;
};

#ifdef _WIN32

std::wstring wide(const QString& path) {
    return QString(path).replace('/', '\\').toStdWString();
}

std::int64_t nanoseconds_of(const FILETIME& time) {
    // 100 ns steps since 1601.
    const std::uint64_t ticks =
        (std::uint64_t{time.dwHighDateTime} << 32) | std::uint64_t{time.dwLowDateTime};
    constexpr std::uint64_t kTicksTo1970 = 116444736000000000ULL;
    return static_cast<std::int64_t>(ticks - kTicksTo1970) * 100;
}

std::optional<FileIdentity> identity_of_handle_at(const QString& path) {
    // Backup semantics: a folder opens too; no access asked beyond its attributes.
    const HANDLE file = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!read) return std::nullopt;
    const bool is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.file_id = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.is_dir = is_dir;
    if (!is_dir) {
        identity.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) |
                                                  info.nFileSizeLow);
        identity.modified_ns = nanoseconds_of(info.ftLastWriteTime);
    }
    return identity;
}

std::vector<Entry> entries_of(const QString& folder, std::size_t most) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(wide(folder + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == "." || name == "..") continue;
        Entry entry;
        entry.path = folder.endsWith('/') ? folder + name : folder + '/' + name;
        entry.is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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

#else

FileIdentity identity_of_status(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file_id = static_cast<std::uint64_t>(status.st_ino);
    identity.is_dir = S_ISDIR(status.st_mode);
    if (!identity.is_dir) {
        identity.size = static_cast<std::int64_t>(status.st_size);
        identity.modified_ns =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return identity;
}

std::optional<FileIdentity> identity_of_handle_at(const QString& path) {
    struct stat status {};
    if (::stat(path_bytes(path).c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return std::nullopt;
    return identity_of_status(status);
}

std::vector<Entry> entries_of(const QString& folder, std::size_t most) {
    std::vector<Entry> entries;
    const std::string bytes = path_bytes(folder);
    DIR* listing = ::opendir(bytes.c_str());
    if (!listing) return entries;
    while (entries.size() < most) {
        const dirent* found = ::readdir(listing);
        if (!found) break;
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = bytes.ends_with('/') ? bytes + name : bytes + '/' + name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        Entry entry;
        entry.path = path_text(path);
        entry.is_link = S_ISLNK(status.st_mode);
        entry.is_dir = S_ISDIR(status.st_mode);
        if (!entry.is_link && !entry.is_dir && !S_ISREG(status.st_mode)) continue;
        entry.size = static_cast<std::int64_t>(status.st_size);
        entry.modified_ns =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        entry.times_known = true;
        entries.push_back(std::move(entry));
    }
    ::closedir(listing);
    return entries;
}

#endif

// The folder above `path` that exists, nearest first; nothing at the root.
std::optional<QString> nearest_existing_folder(const QString& path) {
    QString folder = containing_folder(path);
    while (true) {
        const FileState state = file_state(folder);
        if (state.is_dir) return folder;
        const QString above = containing_folder(folder);
        if (above == folder) return std::nullopt;
        folder = above;
    }
}

bool may_be(const Entry& entry, const FileIdentity& identity) {
    if (entry.is_link || entry.is_dir != identity.is_dir) return false;
    if (identity.is_dir || !entry.times_known) return true;
    return entry.size == identity.size && entry.modified_ns == identity.modified_ns;
}

}  // namespace

std::optional<FileIdentity> identity_at(const QString& path) {
    return identity_of_handle_at(path);
}

std::optional<QString> find_moved(const QString& old_path, const FileIdentity& identity,
                                  std::size_t most_entries) {
    const std::optional<QString> start = nearest_existing_folder(old_path);
    if (!start) return std::nullopt;
    std::vector<QString> roots{*start};
    if (const QString parent = containing_folder(*start); parent != *start) roots.push_back(parent);
    std::size_t looked_at = 0;
    QSet<QString> listed;
    for (const QString& root : roots) {
        // Breadth first: the nearest names are looked at before the budget ends.
        std::deque<std::pair<QString, int>> folders{{root, 0}};
        while (!folders.empty() && looked_at < most_entries) {
            const auto [folder, depth] = folders.front();
            folders.pop_front();
            if (listed.contains(folder)) continue;
            listed.insert(folder);
            for (const Entry& entry : entries_of(folder, most_entries - looked_at)) {
                ++looked_at;
                if (may_be(entry, identity) && entry.path != old_path) {
                    const auto found = identity_of_handle_at(entry.path);
                    if (found && *found == identity) return entry.path;
                }
                if (!entry.is_dir || entry.is_link || depth + 1 > kMovedSearchDepth) continue;
#ifndef _WIN32
                // Another file system (a mount below) cannot hold the file:
                // a move there makes a new one.
                struct stat status {};
                if (::stat(path_bytes(entry.path).c_str(), &status) != 0 ||
                    static_cast<std::uint64_t>(status.st_dev) != identity.device) {
                    continue;
                }
#endif
                folders.emplace_back(entry.path, depth + 1);
            }
        }
    }
    return std::nullopt;
}

}  // namespace pathwick
