#include "app/process/control_channel_platform.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <string>

namespace pathwick {
namespace {

// The full name of the program file that process `pid` runs; empty when it
// cannot be asked.
QString program_file_of(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    std::wstring name(32768, L'\0');
    DWORD length = static_cast<DWORD>(name.size());
    const bool named = QueryFullProcessImageNameW(process, 0, name.data(), &length) != 0;
    CloseHandle(process);
    return named ? QString::fromWCharArray(name.data(), static_cast<qsizetype>(length)) : QString();
}

// The other processes that run this very program file (this folder's
// pathwick.exe), whether or not they listen where this user's copies do: one
// started with another temporary folder does not, and still holds the file.
std::vector<DWORD> others_running_this_program() {
    std::vector<DWORD> found;
    const QString own = program_file_of(GetCurrentProcessId());
    if (own.isEmpty()) return found;
    const QString own_name = own.section(QLatin1Char('\\'), -1);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) continue;
        if (QString::fromWCharArray(entry.szExeFile).compare(own_name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (program_file_of(entry.th32ProcessID).compare(own, Qt::CaseInsensitive) == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return found;
}

// True once process `pid` has ended, waiting up to `wait_ms` for it.
bool process_ends(DWORD pid, DWORD wait_ms) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, wait_ms) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace

// What still runs this program file once every copy that listens has been
// asked: a copy that said it would end is waited for until `deadline`; one
// that was never reached is named, for it holds the file that an update
// replaces.
QStringList copies_not_reached(const std::vector<qint64>& asked, const std::vector<qint64>& ending,
                               const QDeadlineTimer& deadline) {
    QStringList problems;
    for (const DWORD pid : others_running_this_program()) {
        const auto among = [pid](const std::vector<qint64>& pids) {
            return std::find(pids.begin(), pids.end(), qint64{pid}) != pids.end();
        };
        if (among(asked) && !among(ending)) continue;  // named already
        const auto wait_ms = among(ending) ? static_cast<DWORD>(deadline.remainingTime()) : 0;
        if (process_ends(pid, wait_ms)) continue;
        if (among(ending)) continue;  // its lock said so already, below
        problems << QString(
                        "pathwick: %1 runs from %2 but answers nowhere this user's copies "
                        "listen (it was started with another temporary folder, or by another "
                        "user), and was not ended")
                        .arg(copy_named(pid), program_file_of(pid));
    }
    return problems;
}

}  // namespace pathwick
