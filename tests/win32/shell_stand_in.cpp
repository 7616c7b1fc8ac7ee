// What Windows itself does around a program, for the tests under wine, which
// cannot ask Explorer or a console window directly:
//   shell_stand_in console OUT PROGRAM [ARG...]
//       runs PROGRAM in a new console with no standard handles, as a console
//       starts a GUI-subsystem program, and writes what the console then
//       shows to OUT (UTF-8); ends with PROGRAM's exit status
//   shell_stand_in verb VERB PATH
//       runs the context-menu entry VERB of the user's classes on PATH, as
//       Explorer does when it is chosen; ends with the started program's status
//   shell_stand_in resources PROGRAM
//       prints PROGRAM's version strings and its manifest
//   shell_stand_in drop PROGRAM PATH
//       runs PROGRAM with PATH as its one argument, as Explorer does for a
//       file dropped on it: no console, no standard handles; ends with
//       PROGRAM's exit status
//   shell_stand_in short PATH
//       prints PATH's short 8.3 name, as the file system gives it
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring quoted(const wchar_t* word) {
    return L"\"" + std::wstring(word) + L"\"";
}

DWORD wait_for(HANDLE process) {
    WaitForSingleObject(process, 60000);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return status;
}

int run_in_console(int argc, wchar_t** argv) {
    FreeConsole();
    if (!AllocConsole()) return 100;
    std::wstring command_line;
    for (int i = 3; i < argc; ++i) command_line += (i > 3 ? L" " : L"") + quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // A GUI-subsystem program gets no standard handles from a console.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 101;
    }
    CloseHandle(started.hThread);
    const DWORD status = wait_for(started.hProcess);

    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::string shown;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(info.dwSize.X, L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), info.dwSize.X, {0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        shown += utf8(line) + "\n";
    }
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) return 102;
    fwrite(shown.data(), 1, shown.size(), out);
    fclose(out);
    return static_cast<int>(status);
}

// As Explorer runs a static verb of the user's classes: the command of
// HKCU\Software\Classes\{*,Directory}\shell\VERB with "%1" replaced by the
// item's path, started as it stands. (Wine's own shell reads no per-user
// classes, so it cannot be asked.)
int run_verb(wchar_t** argv) {
    const std::wstring path = argv[3];
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const std::wstring key = std::wstring(L"Software\\Classes\\") + (folder ? L"Directory" : L"*") +
                             L"\\shell\\" + argv[2] + L"\\command";
    wchar_t command[4096];
    DWORD size = sizeof command;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command,
                     &size) != ERROR_SUCCESS) {
        std::fprintf(stderr, "no command for the verb\n");
        return 103;
    }
    std::wstring line = command;
    for (auto at = line.find(L"%1"); at != std::wstring::npos;
         at = line.find(L"%1", at + path.size())) {
        line.replace(at, 2, path);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Explorer has no standard handles to give: what the program prints
    // reaches nobody (wine would hand this program's own on otherwise).
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 104;
    }
    CloseHandle(started.hThread);
    return static_cast<int>(wait_for(started.hProcess));
}

int print_resources(wchar_t** argv) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[2], &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(argv[2], 0, size, block.data())) {
        std::printf("no version information\n");
    } else {
        for (const wchar_t* name : {L"CompanyName", L"ProductName", L"FileDescription",
                                    L"FileVersion", L"ProductVersion", L"OriginalFilename"}) {
            void* value = nullptr;
            UINT length = 0;
            const std::wstring key = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
            if (VerQueryValueW(block.data(), key.c_str(), &value, &length) && length > 0) {
                std::printf("%s=%s\n", utf8(name).c_str(),
                            utf8(static_cast<const wchar_t*>(value)).c_str());
            }
        }
    }
    const HMODULE program = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC manifest = program ? FindResourceW(program, MAKEINTRESOURCEW(1),
                                                   MAKEINTRESOURCEW(24))  // RT_MANIFEST
                                   : nullptr;
    if (manifest) {
        const char* text = static_cast<const char*>(LockResource(LoadResource(program, manifest)));
        std::printf("manifest:\n%.*s\n", static_cast<int>(SizeofResource(program, manifest)), text);
    } else {
        std::printf("no manifest\n");
    }
    return 0;
}

int run_dropped(wchar_t** argv) {
    FreeConsole();
    std::wstring command_line = quoted(argv[2]) + L" " + quoted(argv[3]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 101;
    }
    CloseHandle(started.hThread);
    return static_cast<int>(wait_for(started.hProcess));
}

int print_short_name(wchar_t** argv) {
    std::wstring name(32768, L'\0');
    const DWORD length = GetShortPathNameW(argv[2], name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) return 1;
    name.resize(length);
    std::printf("%s\n", utf8(name).c_str());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"console" && argc > 3) return run_in_console(argc, argv);
    if (mode == L"verb" && argc == 4) return run_verb(argv);
    if (mode == L"resources" && argc == 3) return print_resources(argv);
    if (mode == L"drop" && argc == 4) return run_dropped(argv);
    if (mode == L"short" && argc == 3) return print_short_name(argv);
    std::fprintf(stderr,
                 "usage: shell_stand_in console OUT PROGRAM [ARG...] | verb VERB PATH | "
                 "resources PROGRAM | drop PROGRAM PATH | short PATH\n");
    return 2;
}
