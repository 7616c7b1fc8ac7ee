/*
 * Gives the program somewhere to print when the C runtime lacks a standard stream. The streams are
 * checked first; if one is missing, the parent's console is attached and opened, and only the
 * missing ones are redirected. Output must go through std::cout or std::cerr, which can share one
 * converting buffer, since the C stdout and stderr stay as they were.
 */
#include "app/process/parent_console.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

namespace pathwick {

bool stream_missing(FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return true;
    const intptr_t handle = _get_osfhandle(descriptor);
    // -1 stands for a bad descriptor, -2 for a standard one the runtime has tied to no stream.
    return handle == -1 || handle == -2;
}

namespace {

// Writes the program's UTF-8 text to a console as UTF-16, so that every
// letter shows whatever the console's code page.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

  protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) pending_ += static_cast<char>(c);
        // No put area is set, so single characters land here one by one; they wait for a newline,
        // a flush or a block write.
        if (c == '\n') write_complete_letters();
        return c == traits_type::eof() ? 0 : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        write_complete_letters();
        return count;
    }
    int sync() override {
        write_complete_letters();
        return 0;
    }

  private:
    // Everything but a letter whose UTF-8 bytes have not all come yet.
    void write_complete_letters() {
        std::size_t end = pending_.size();
        // Looks back for the last lead byte; a cut letter has at most three bytes. With "é" (C3
        // A9) cut after C3, back is 1 and length 2, so C3 is held back; once A9 has come, back
        // reaches 2 and both go out.
        for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
            const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
            if ((byte & 0xC0) != 0x80) {
                const std::size_t length = byte >= 0xF0   ? 4
                                           : byte >= 0xE0 ? 3
                                           : byte >= 0xC0 ? 2
                                                          : 1;
                if (length > back) end = pending_.size() - back;
                break;
            }
        }
        if (end == 0) return;
        const int wide_length =
            MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), wide.data(),
                            wide_length);
        DWORD written = 0;
        WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        // A held-back start of a letter stays at the front, where the next bytes complete it.
        pending_.erase(0, end);
    }

    HANDLE console_;
    std::string pending_;
};

}  // namespace

void use_the_parent_console() {
    const bool out = stream_missing(stdout);
    const bool err = stream_missing(stderr);
    const bool in = stream_missing(stdin);
    if (!(out || err || in)) return;
    // Denied: attached to a console already (wine attaches a GUI program to
    // its parent's), which serves as well.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    // Static, because the streams keep a bare pointer to it after this function returns.
    static ConsoleBuffer buffer(console);
    if (out) std::cout.rdbuf(&buffer);
    if (err) std::cerr.rdbuf(&buffer);
    if (in) {
        FILE* reopened = nullptr;
        freopen_s(&reopened, "CONIN$", "r", stdin);
        std::cin.clear();
    }
}

}  // namespace pathwick
