/*
 * Reads a file named by path whole into memory for an import, accepting regular files only and no
 * more than kMaxImportBytes. The path is checked with stat, opened, then checked again through the
 * descriptor, so the second check speaks of the file that is actually read. The size is tested
 * before the read and again on each block. Failed system calls and refused kinds leave as
 * ImportError with a short reason.
 */
#include "app/notes_files/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/notes_files/export_reader.h"
#include "app/notes_files/file_system_path.h"

namespace pathwick {
namespace {

std::string reason_of(int error) {
    if (error == ENOENT) return "no such file";
    if (error == EACCES || error == EPERM) return "no permission to read it";
    return std::string("cannot read it: ") + std::strerror(error);
}

// stat and fstat follow symbolic links, so a link is judged by its target here.
void refuse_unless_regular(mode_t mode) {
    if (S_ISREG(mode)) return;
    if (S_ISDIR(mode)) throw ImportError("a folder, not a file");
    if (S_ISFIFO(mode))
        throw ImportError("a FIFO, not a regular file (--import - reads standard input)");
    throw ImportError(std::string(S_ISCHR(mode)    ? "a character device"
                                  : S_ISBLK(mode)  ? "a block device"
                                  : S_ISSOCK(mode) ? "a socket"
                                                   : "something") +
                      ", not a regular file");
}

class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    // A copy would close the same descriptor a second time, when the number may already belong to
    // another file.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::string read_import_file(const std::string& source) {
    const std::filesystem::path path = file_system_path(source);
    // Looked at before it is opened: opening a device may act on it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw ImportError(reason_of(errno));
    refuse_unless_regular(info.st_mode);
    // Without waiting for a writer, should a FIFO have taken the file's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw ImportError(reason_of(errno));
    const OpenFile file(fd);
    // Asks about the descriptor, not the path, which may name a different file by now.
    if (::fstat(fd, &info) != 0) throw ImportError(reason_of(errno));
    refuse_unless_regular(info.st_mode);
    // A file of exactly the limit passes. The test comes before the reserve, so a huge size never
    // turns into a huge allocation.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxImportBytes)
        throw ImportError(kImportTooLarge);

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the call before it read anything, so trying again loses no bytes.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ImportError(reason_of(errno));
        if (got == 0) return bytes;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxImportBytes)
            throw ImportError(kImportTooLarge);
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace pathwick
