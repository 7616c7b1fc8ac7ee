/*
 * Answers path questions on Linux, where "/" is the one separator. Path text is turned back into
 * bytes before stat or opendir sees it, so a name that is not UTF-8 still reaches its own file.
 * Paths that arrive as bytes, from a URL, the current folder or a directory listing, go through
 * path_text on their way out.
 */
#include "ui/path_text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <vector>

namespace pathwick {

QString shown_path(const QString& text) {
    return readable_path(text);
}

QString long_path_name(const QString& text) {
    return text;
}

QByteArray path_url(const QString& text) {
    return "file://" + QByteArray::fromStdString(path_bytes(text)).toPercentEncoding("/");
}

std::optional<QString> path_of_url(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    // A host other than this one is a share's name, as Qt reads it.
    if (!url.host().isEmpty()) return url.toLocalFile();
    // Decoded as bytes: Qt's own decoding gives U+FFFD for bytes that are
    // not UTF-8.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return path_text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString absolute_path_text(const QString& text) {
    if (text.startsWith(QLatin1Char('/'))) return QDir::cleanPath(text);
    // Qt's current folder is decoded, and loses bytes that are not UTF-8.
    std::vector<char> folder(4096);
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        // ERANGE means the buffer is too small, and it doubles from 4096 to 8192 and on. Other
        // failures, such as a deleted current folder, fall back to Qt's answer.
        if (errno != ERANGE) return QDir::cleanPath(QDir::current().absoluteFilePath(text));
        folder.resize(folder.size() * 2);
    }
    return QDir::cleanPath(path_text(folder.data()) + QLatin1Char('/') + text);
}

QString containing_folder(const QString& text) {
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    // "." and "/" both give themselves back, which is what ends the climb to the nearest existing
    // folder in PathKindLookup::check_path.
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return text.left(slash);
}

std::optional<QString> path_found_from_decoded(const QString& decoded) {
    if (!decoded.startsWith(QLatin1Char('/')) || !decoded.contains(QChar::ReplacementCharacter)) {
        return std::nullopt;
    }
    // The real bytes found so far, so that each further folder is opened by its true name and not
    // its decoded one.
    std::string bytes;
    for (const QString& part : decoded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!part.contains(QChar::ReplacementCharacter)) {
            bytes += '/' + path_bytes(part);
            continue;
        }
        DIR* folder = ::opendir(bytes.empty() ? "/" : bytes.c_str());
        if (!folder) return std::nullopt;
        std::optional<std::string> found;
        bool ambiguous = false;
        while (const dirent* entry = ::readdir(folder)) {
            if (QString::fromUtf8(entry->d_name) != part) continue;
            // Names ending in byte FE and in byte FF both decode to U+FFFD, so a second match
            // leaves no way to choose.
            ambiguous = found.has_value();
            found = entry->d_name;
            if (ambiguous) break;
        }
        ::closedir(folder);
        if (!found || ambiguous) return std::nullopt;
        bytes += '/' + *found;
    }
    return path_text(bytes);
}

FileState file_state(const QString& text) {
    struct stat status {};
    // Any failure of stat, a dangling link included, reads as nothing there.
    if (::stat(path_bytes(text).c_str(), &status) != 0) return {};
    return {true, S_ISREG(status.st_mode), S_ISDIR(status.st_mode)};
}

qsizetype last_separator(const QString& text) {
    return text.lastIndexOf(u'/');
}

}  // namespace pathwick
