#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Writing a whole file as the user means the name: the export and the
// settings file both write through here.
namespace pathwick {

// Why a file could not be written, without the file's name (the caller says
// which file it meant).
class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The mode of a file that is replaced.
enum class FileMode {
    owner_only,  // readable and writable by its owner only
    kept,        // an existing file's mode; a new file gets the umask's
};

// Writes `bytes` to the file `path` names (its bytes on Linux, UTF-8 on
// Windows):
// - a symbolic link, or a chain of them, is followed to its target; the links
//   stay as they are, and a dangling link's target is created;
// - a regular file, or no file yet, is replaced whole: a new file of our own
//   (an unpredictable name, created exclusively) is written beside the target
//   and renamed over it, and removed again when anything fails; a file we
//   may not write is refused, though its folder would allow the rename;
// - a character device, a FIFO, or an open file that a link in /proc names
//   (/dev/stdout) is opened and written where it is, as a shell's `>` would.
//   A FIFO that no program reads is refused at once rather than waited on;
// - a directory, a block device or a socket is refused.
// Raises FileWriteError.
void write_file_safely(const std::string& path, std::string_view bytes, FileMode mode);

// A new empty file beside `path`, readable by its owner only, with an
// unpredictable name made from it and created exclusively (never through a
// link), for a file made under another name and renamed into place. Returns
// its path; raises FileWriteError.
std::string new_file_beside(const std::string& path);

}  // namespace pathwick
