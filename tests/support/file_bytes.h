#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>

// Files as bytes for Qt-side tests; paths as TempHome gives them.
namespace pathwick::testkit {

// Writes `bytes` to `path`, creating parent directories. Throws on failure.
void write_file(const std::filesystem::path& path, const QByteArray& bytes);
// Throws when the file cannot be read.
QByteArray read_file(const std::filesystem::path& path);

// A path in the form Qt's file APIs take.
inline QString qt_path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace pathwick::testkit
