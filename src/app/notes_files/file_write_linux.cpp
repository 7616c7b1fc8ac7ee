#include "app/notes_files/file_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pathwick {
namespace {

// More links than this in a chain is a loop, as the kernel counts.
constexpr int kMaxLinks = 40;

[[noreturn]] void fail(int error) {
    throw FileWriteError(std::strerror(error));
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// /proc's links name open files (a pipe, a terminal, the file a shell
// redirected to) rather than paths to replace.
bool in_proc(const std::string& link) {
    constexpr decltype(statfs::f_type) kProcMagic = 0x9fa0;
    struct statfs fs {};
    return ::statfs(folder_of(link).c_str(), &fs) == 0 && fs.f_type == kProcMagic;
}

enum class Found { nothing, regular, in_place, refused };

struct Target {
    std::string path;
    Found found = Found::nothing;
    mode_t mode = 0;
};

// Follows the links at `path` to what they name.
Target resolve(const std::string& path) {
    Target target{path};
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.path.c_str(), &st) != 0) {
            if (errno == ENOENT) return target;
            fail(errno);
        }
        target.mode = st.st_mode;
        if (S_ISLNK(st.st_mode)) {
            if (links == kMaxLinks) fail(ELOOP);
            if (in_proc(target.path)) {
                target.found = Found::in_place;
                return target;
            }
            std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
            const ssize_t length = ::readlink(target.path.c_str(), text.data(), text.size());
            if (length < 0) fail(errno);
            // A link that grew meanwhile is read again.
            if (static_cast<std::size_t>(length) == text.size()) {
                --links;
                continue;
            }
            const std::string next(text.data(), static_cast<std::size_t>(length));
            target.path = next.starts_with('/') ? next : folder_of(target.path) + "/" + next;
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            target.found = Found::regular;
        } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            target.found = Found::in_place;
        } else {
            target.found = Found::refused;
        }
        return target;
    }
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A reader that goes away is an error to report, not a signal that ends the
// program; the disposition is put back after.
class PipeSignalIgnored {
  public:
    PipeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &saved_);
    }
    ~PipeSignalIgnored() { ::sigaction(SIGPIPE, &saved_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

  private:
    struct sigaction saved_ {};
};

void write_in_place(const Target& target, std::string_view bytes) {
    // Without blocking: a FIFO with no reader says so (ENXIO) instead of
    // holding the command up with no word.
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ENXIO && ::stat(target.path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            throw FileWriteError("it is a FIFO that no program reads");
        }
        fail(error);
    }
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0) fail(errno);
        if (S_ISBLK(st.st_mode)) throw FileWriteError("it is a block device");
        // An open file a link in /proc names is written from its start, as `>` does.
        if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) fail(errno);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno);
        {
            const PipeSignalIgnored ignored;
            write_all(fd, bytes);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

// Opens a new file named after `path` in its folder; `name` gets its path.
int create_beside(const std::string& path, std::string& name) {
    static constexpr std::string_view kSuffix = ".part";
    std::string pattern = path + ".XXXXXX" + std::string(kSuffix);
    // mkostemps creates with O_EXCL, which a link at the name makes fail.
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    if (fd < 0) fail(errno);
    name = pattern;
    return fd;
}

mode_t umask_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void replace(const Target& target, std::string_view bytes, FileMode mode) {
    // A file its owner made read-only stays as it is, as `>` leaves it,
    // though its folder would let it be replaced.
    if (target.found == Found::regular &&
        ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        fail(EACCES);
    }
    std::string part;
    const int fd = create_beside(target.path, part);
    try {
        mode_t wanted = 0600;
        if (mode == FileMode::kept) {
            wanted = target.found == Found::regular ? (target.mode & 07777) : umask_mode();
        }
        if (::fchmod(fd, wanted) != 0) fail(errno);
        write_all(fd, bytes);
        if (::fsync(fd) != 0) fail(errno);
        const int closed = ::close(fd);
        if (closed != 0 && errno != EINTR) {
            const int error = errno;
            ::unlink(part.c_str());
            fail(error);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(part.c_str());
        throw;
    }
    if (::rename(part.c_str(), target.path.c_str()) != 0) {
        const int error = errno;
        ::unlink(part.c_str());
        fail(error);
    }
}

}  // namespace

void write_file_safely(const std::string& path, std::string_view bytes, FileMode mode) {
    const Target target = resolve(path);
    if (target.found == Found::in_place) return write_in_place(target, bytes);
    if (target.found == Found::refused) {
        if (S_ISDIR(target.mode)) fail(EISDIR);
        throw FileWriteError(S_ISBLK(target.mode) ? "it is a block device" : "it is a socket");
    }
    replace(target, bytes, mode);
}

std::string new_file_beside(const std::string& path) {
    std::string name;
    ::close(create_beside(path, name));
    return name;
}

}  // namespace pathwick
