/*
 * Derives the program's paths from the environment and the password database, and makes folders.
 * data_directory() only builds a name; make_private_directory() is what touches the disk. The
 * organization and application names must be set on QCoreApplication before data_directory() runs,
 * since they end the path.
 */
#include "app/notes_files/data_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace pathwick {
namespace {

std::string home_directory() {
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty()) return home.toStdString();
    // Reached when HOME is unset or empty. getpwuid() may return null, and "/" is then the last
    // resort.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

}  // namespace

std::filesystem::path program_file() {
    std::error_code error;
    // With an error code passed, a failed read gives an empty path instead of an exception.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::string resident_working_directory() {
    return home_directory();
}

// A relative XDG_DATA_HOME is ignored, as QStandardPaths ignores it.
std::string data_directory() {
    std::string base = qgetenv("XDG_DATA_HOME").toStdString();
    if (base.empty() || base.front() != '/') base = home_directory() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + QCoreApplication::organizationName().toStdString() + "/" +
           QCoreApplication::applicationName().toStdString();
}

// Makes missing parents first: for "/a/b/c" with only "/a" there, it makes "/a/b", then "/a/b/c",
// each with mode 0700. A folder already there keeps its mode.
void make_private_directory(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return;
        throw std::runtime_error("cannot create the data directory " + path +
                                 ": something that is not a folder is in its place");
    }
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) make_private_directory(path.substr(0, slash));
    // Another process may have made the folder since stat(), so EEXIST is no failure.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create the data directory " + path + ": " +
                                 std::strerror(errno));
    }
}

}  // namespace pathwick
