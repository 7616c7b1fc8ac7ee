/*
 * Finds a reason why a database cannot be written by asking about the file system first, then the
 * file, then its folder, and stops at the first refusal.
 */
#include "db/file_access.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace pathwick {
namespace {

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// As the process's effective ids would be let: what the engine's own open meets.
bool may(const std::string& path, int what) {
    return ::faccessat(AT_FDCWD, path.c_str(), what, AT_EACCESS) == 0;
}

bool read_only_file_system(const std::string& path) {
    struct statvfs info {};
    return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::string why_not_writable(const std::string& db_path) {
    const std::string folder = folder_of(db_path);
    // Comes first because on a read-only mount the later write checks fail with EROFS, while they
    // report only EACCES.
    if (read_only_file_system(folder)) {
        return "the file system holding " + folder + " is mounted read-only";
    }
    const bool file_exists = may(db_path, F_OK);
    if (file_exists && !may(db_path, W_OK) && errno == EACCES) {
        return "the file " + db_path + " is read-only";
    }
    // Asked even when the file itself is writable. A folder that does not exist fails with ENOENT
    // and gives no reason.
    if (!may(folder, W_OK) && errno == EACCES) {
        return "the folder " + folder +
               " is not writable, and the database keeps its journal file beside it there";
    }
    return {};
}

}  // namespace pathwick
