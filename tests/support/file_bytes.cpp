/*
 * Writes and reads whole files as raw bytes, turning a failed open or a short write into an
 * exception.
 */
#include "support/file_bytes.h"

#include <QFile>
#include <stdexcept>

namespace pathwick::testkit {

void write_file(const std::filesystem::path& path, const QByteArray& bytes) {
    std::filesystem::create_directories(path.parent_path());
    QFile file(qt_path(path));
    // WriteOnly alone truncates an existing file, so no old bytes remain after a shorter text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

QByteArray read_file(const std::filesystem::path& path) {
    QFile file(qt_path(path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.string());
    return file.readAll();
}

}  // namespace pathwick::testkit
