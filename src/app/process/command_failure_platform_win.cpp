/*
 * Standard error counts as read when the program had a stream at its start or has a console window
 * after attaching.
 */
#include "app/process/command_failure_platform.h"

#include <windows.h>

#include <string>

#include "app/process/parent_console.h"

namespace pathwick {

bool standard_error_is_read() {
    // Asked before attaching, so that it describes the start.
    const bool nowhere_to_print = stream_missing(stderr);
    use_the_parent_console();
    return !nowhere_to_print || GetConsoleWindow() != nullptr;
}

void show_failure_box(const QString& text, const QString&, int&, char**) {
    const std::wstring wide = text.toStdWString();
    MessageBoxW(nullptr, wide.c_str(), L"pathwick", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace pathwick
