#include "db/engine/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pathwick {

void create_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

void create_private_file_if_missing(const std::string& path) {
    // Names the engine gives a meaning of its own are not files to make.
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL refuses a symbolic link even when nothing is at its end; the
    // engine would then make the target with the usual 0644. A dangling link
    // gets its target made here, private like any new database file.
    struct stat target {};
    if (fd < 0 && errno == EEXIST && ::stat(path.c_str(), &target) != 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace pathwick
