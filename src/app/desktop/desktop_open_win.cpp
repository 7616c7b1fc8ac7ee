// Windows: the shell's ShellExecuteExW, with the file's own folder as the
// working folder (Qt passes none, so a batch file would run in pathwick's), and
// the shell's own reason when it fails; for a file type with no program, the
// shell's own "How do you want to open this file?"; Explorer's /select to show
// a file in its folder.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <string>

#include "app/desktop/desktop_open.h"

namespace pathwick {
namespace {

// The system's sentence for `code`, without its line break.
QString system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length > 0 ? QString::fromWCharArray(text, length).trimmed()
                                 : QString("the shell's error %1").arg(code);
    LocalFree(text);
    return message;
}

// The shell's own answer (hInstApp, 32 or below on failure) as a system error
// code: it says "no program is associated" where the thread's last error may
// say something less to the point.
DWORD reason_code(const SHELLEXECUTEINFOW& request) {
    switch (reinterpret_cast<INT_PTR>(request.hInstApp)) {
        case SE_ERR_FNF:
            return ERROR_FILE_NOT_FOUND;
        case SE_ERR_PNF:
            return ERROR_PATH_NOT_FOUND;
        case SE_ERR_ACCESSDENIED:
            return ERROR_ACCESS_DENIED;
        case SE_ERR_OOM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_DLL_NOT_FOUND;
        default:
            return GetLastError();
    }
}

// The shell's chooser of a program for `target`, which opens it with the one
// chosen (and may keep it for the type). False when the shell has none to show
// (wine), and the caller tells the reason.
bool offer_program_choice(const std::wstring& target) {
    OPENASINFO choice{};
    choice.pcszFile = target.c_str();
    choice.oaifInFlags = OAIF_ALLOW_REGISTRATION | OAIF_REGISTER_EXT | OAIF_EXEC;
    const HRESULT shown = SHOpenWithDialog(nullptr, &choice);
    // Cancelled by the user: nothing more to say.
    return SUCCEEDED(shown) || shown == HRESULT_FROM_WIN32(ERROR_CANCELLED);
}

}  // namespace

void open_with_desktop(const QString& path) {
    const QFileInfo file(path);
    const std::wstring target = QDir::toNativeSeparators(file.absoluteFilePath()).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(file.absolutePath()).toStdWString();
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    // The shell's own error boxes stay away: the reason goes into ours.
    request.fMask = SEE_MASK_FLAG_NO_UI;
    request.lpFile = target.c_str();
    request.lpDirectory = folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&request)) {
        const DWORD code = reason_code(request);
        // No program for the type: the user chooses one, as Explorer offers.
        if (code == ERROR_NO_ASSOCIATION && offer_program_choice(target)) return;
        QString reason = system_message(code);
        if (target.size() >= MAX_PATH) {
            reason += QString(
                          " (the path has %1 characters; many Windows programs open no "
                          "path longer than %2)")
                          .arg(target.size())
                          .arg(MAX_PATH - 1);
        }
        throw std::runtime_error(reason.toStdString());
    }
}

// The shell's own call first: Explorer's window of the folder with the item
// selected, for any path. Where the shell lacks it (wine), Explorer's
// command line: /select,PATH, quoted when a comma would end the path early
// (wine's Explorer takes the quotes for part of the path). Explorer answers
// nothing about the path (its exit status means nothing): only a failure to
// start it falls back to opening the folder.
void show_in_folder(const QString& path, const ShowFailed& failed) {
    const QFileInfo file(path);
    const std::wstring target = QDir::toNativeSeparators(file.absoluteFilePath()).toStdWString();
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(target.c_str())) {
        const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        ILFree(item);
        if (SUCCEEDED(shown)) return;
    }
    const bool comma = target.find(L',') != std::wstring::npos;
    const std::wstring arguments = L"/select," + (comma ? L"\"" + target + L"\"" : target);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_FLAG_NO_UI;
    request.lpFile = L"explorer.exe";
    request.lpParameters = arguments.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&request)) return;
    try {
        open_with_desktop(file.absolutePath());
    } catch (const std::exception& e) {
        failed(e);
    }
}

}  // namespace pathwick
