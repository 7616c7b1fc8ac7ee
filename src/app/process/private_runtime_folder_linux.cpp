/*
 * Picks the folder for private runtime files and checks it before handing it out. XDG_RUNTIME_DIR
 * wins if it passes; otherwise a per-user folder under the temporary one is made, or closed to
 * others again, and put through the same ownership and mode checks. A refusal comes back as an
 * empty path with its reason.
 */
#include "app/process/private_runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace pathwick {

namespace {

// Empty when `folder` is a folder of this user's that nobody else can enter.
std::string why_not_private(const std::string& folder) {
    struct stat info {};
    // lstat looks at the link itself, so even a link to the user's own folder is refused.
    if (::lstat(folder.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return "it is not a folder";
    if (info.st_uid != ::getuid()) return "it belongs to another user";
    // Masks the group and other bits: 0750 leaves 050 and is refused, 0700 leaves 0.
    if ((info.st_mode & 077) != 0) return "other users can enter it";
    return {};
}

bool usable_runtime_dir(const std::string& folder) {
    return !folder.empty() && folder.front() == '/' && why_not_private(folder).empty() &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

RuntimeFolder private_runtime_folder() {
    const std::string runtime_dir = qgetenv("XDG_RUNTIME_DIR").toStdString();
    if (usable_runtime_dir(runtime_dir)) return {runtime_dir, {}};

    const std::string folder = QFile::encodeName(QDir::tempPath()).toStdString() + "/pathwick-" +
                               std::to_string(::getuid());
    // An existing folder is no failure yet: whose it is gets decided below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {{}, "cannot make the folder " + folder + ": " + std::strerror(errno)};
    }
    struct stat info {};
    // The user's own folder, made open by hand: private again, and used.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) != 0) {
        ::chmod(folder.c_str(), 0700);
    }
    // Reads the mode afresh, so a chmod that failed ends in a refusal here.
    if (const std::string why = why_not_private(folder); !why.empty()) {
        return {{}, "the folder " + folder + " cannot be used: " + why};
    }
    return {folder, {}};
}

std::string not_owned_by_user(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    if (info.st_uid != ::getuid()) return path + " belongs to another user";
    return {};
}

}  // namespace pathwick
