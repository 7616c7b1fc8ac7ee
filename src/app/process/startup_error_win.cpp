#include "app/process/startup_error.h"

#include <iostream>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace pathwick {
namespace {

std::wstring wide_from_utf8(const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

// The Win32 call rather than QMessageBox: the failed start-up has already
// taken the QApplication down with it.
void show_message_box(const std::string& message) {
    const std::wstring text = wide_from_utf8("pathwick could not start.\n\n" + message);
    MessageBoxW(nullptr, text.c_str(), L"pathwick", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

void report_startup_error(const std::string& message) {
    std::cerr << "pathwick: " << message << std::endl;
    show_message_box(message);
}

}  // namespace pathwick
