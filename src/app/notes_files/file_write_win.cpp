/*
 * Replaces a file whole by writing a new one beside it and moving that over the target.
 * write_file_safely() follows links, turns folders away and lets written_in_place() write a device
 * or pipe directly; when that declines, it goes on to create_beside(), the flush and the move.
 * Failed Windows calls become a FileWriteError through fail(), and the new file is deleted if
 * writing or moving it fails.
 */
#include "app/notes_files/file_write.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "app/notes_files/file_system_path.h"

namespace pathwick {
namespace {

// More links than this in a chain is a loop, as the kernel counts.
constexpr int kMaxLinks = 40;

[[noreturn]] void fail(DWORD error) {
    throw FileWriteError(std::system_category().message(static_cast<int>(error)));
}

// Follows up to 40 links; a 41st fails. A path that does not exist is no link and is returned as
// it is, so a dangling link yields the file to create.
std::filesystem::path resolve(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error)) return target;
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) throw FileWriteError(error.message());
        // A relative link counts from the link's own folder, not from the working directory.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    fail(ERROR_CANT_RESOLVE_FILENAME);
}

void write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile() takes a 32-bit length, so 3 GiB goes out as three chunks of 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) fail(GetLastError());
        bytes.remove_prefix(written);
    }
}

// A device (NUL, CON) or a pipe is written where it is.
bool written_in_place(const std::filesystem::path& target, std::string_view bytes) {
    // OPEN_EXISTING neither creates nor truncates, so a disk file is left untouched for the caller
    // to replace. False also covers a target that cannot be opened, such as one not there yet.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(file) == FILE_TYPE_DISK) {
        CloseHandle(file);
        return false;
    }
    try {
        write_all(file, bytes);
    } catch (...) {
        CloseHandle(file);
        throw;
    }
    CloseHandle(file);
    return true;
}

// Tries names like "notes.json.4k2z9a0b.part". CREATE_NEW fails if the name is taken, and only
// that failure leads to another try, up to 100. The caller owns the handle and the file.
HANDLE create_beside(const std::filesystem::path& target, std::filesystem::path& name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::wstring tail = L".";
        for (int i = 0; i < 8; ++i) tail += static_cast<wchar_t>(kDigits[random() % 36]);
        tail += L".part";
        name = target;
        name += tail;
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        if (GetLastError() != ERROR_FILE_EXISTS) fail(GetLastError());
    }
    fail(ERROR_FILE_EXISTS);
}

}  // namespace

void write_file_safely(const std::string& path, std::string_view bytes, FileMode mode) {
    (void)mode;  // the user's folders are private by their ACLs
    const std::filesystem::path target = resolve(file_system_path(path));
    if (std::filesystem::is_directory(target)) throw FileWriteError("it is a folder");
    if (written_in_place(target, bytes)) return;
    std::filesystem::path part;
    HANDLE file = create_beside(target, part);
    try {
        write_all(file, bytes);
        // Flushed before the move, so that the target's name is not given to data still waiting in
        // the cache.
        if (!FlushFileBuffers(file)) fail(GetLastError());
    } catch (...) {
        CloseHandle(file);
        DeleteFileW(part.c_str());
        throw;
    }
    // The handle was opened without sharing, so it must be closed before the file can be moved or
    // deleted.
    CloseHandle(file);
    if (!MoveFileExW(part.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Saved first, since DeleteFileW() may overwrite the last error.
        const DWORD error = GetLastError();
        DeleteFileW(part.c_str());
        fail(error);
    }
}

// The empty file stays on disk for the caller to fill or remove. Its path goes back as UTF-8, the
// form file_system_path() reads.
std::string new_file_beside(const std::string& path) {
    std::filesystem::path name;
    CloseHandle(create_beside(file_system_path(path), name));
    const std::u8string text = name.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace pathwick
