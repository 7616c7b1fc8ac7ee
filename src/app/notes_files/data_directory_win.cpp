/*
 * Asks Qt for the data folder and Windows for the program's own path; resident_working_directory()
 * makes the folder before naming it, so it can throw.
 */
#include "app/notes_files/data_directory.h"

#include <windows.h>

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace pathwick {

std::string data_directory() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .toStdString();
}

std::string resident_working_directory() {
    const std::string folder = data_directory();
    make_private_directory(folder);
    return folder;
}

std::filesystem::path program_file() {
    // Room for the longest extended path, 32767 characters, and its terminator. The returned
    // length leaves the terminator out; a failure returns 0 and so gives an empty path.
    std::wstring name(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    name.resize(length);
    return std::filesystem::path(name);
}

void make_private_directory(const std::string& path) {
    const QString folder = QString::fromStdString(path);
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create the data directory " + path);
    }
}

}  // namespace pathwick
