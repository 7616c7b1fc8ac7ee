// Windows: the shell's ShellExecuteExW, with the file's own folder as the
// working folder (Qt passes none, so a batch file would run in pathwick's), and
// the shell's own reason when it fails.
#include <windows.h>
#include <shellapi.h>

#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <string>

#include "app/desktop_open.h"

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
        QString reason = system_message(GetLastError());
        if (target.size() >= MAX_PATH) {
            reason += QString(" (the path has %1 characters; many Windows programs open no "
                              "path longer than %2)")
                          .arg(target.size())
                          .arg(MAX_PATH - 1);
        }
        throw std::runtime_error(reason.toStdString());
    }
}

}  // namespace pathwick
