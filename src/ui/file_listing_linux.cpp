/*
 * Asks Linux, through stat, lstat and readdir, what a folder holds and which file a path leads to.
 * Each path goes to the system as bytes, and the names found come back as path text. Device and
 * inode number together make the identity; may_hold compares the same device number, so a folder
 * can be ruled out without listing it.
 */
#include "ui/file_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include "ui/path_text.h"

namespace pathwick {
namespace {

FileIdentity identity_of_status(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file_id = static_cast<std::uint64_t>(status.st_ino);
    identity.is_dir = S_ISDIR(status.st_mode);
    if (!identity.is_dir) {
        identity.size = static_cast<std::int64_t>(status.st_size);
        // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
        identity.modified_ns =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return identity;
}

}  // namespace

std::optional<FileIdentity> identity_of_handle_at(const QString& path) {
    struct stat status {};
    // stat follows links, so one that points nowhere fails here.
    if (::stat(path_bytes(path).c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return std::nullopt;
    return identity_of_status(status);
}

std::vector<FolderEntry> entries_of(const QString& folder, std::size_t most) {
    std::vector<FolderEntry> entries;
    const std::string bytes = path_bytes(folder);
    DIR* listing = ::opendir(bytes.c_str());
    if (!listing) return entries;
    // Counts kept entries only: skipped names use up none of `most`.
    while (entries.size() < most) {
        const dirent* found = ::readdir(listing);
        if (!found) break;
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        // The root already ends in a slash: "/" and "etc" give "/etc".
        const std::string path = bytes.ends_with('/') ? bytes + name : bytes + '/' + name;
        struct stat status {};
        // lstat describes a link itself; stat would never let is_link be true. A name gone since
        // readdir is skipped.
        if (::lstat(path.c_str(), &status) != 0) continue;
        FolderEntry entry;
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

bool may_hold(const QString& folder, const FileIdentity& identity) {
    struct stat status {};
    return ::stat(path_bytes(folder).c_str(), &status) == 0 &&
           static_cast<std::uint64_t>(status.st_dev) == identity.device;
}

}  // namespace pathwick
