/*
 * Answers the same questions on Windows, mostly through Qt's file classes, since names there are
 * UTF-16 and need no conversion to bytes. Paths from a URL or made absolute pass through
 * long_path_name, so a short name is replaced by its long form where the file system knows one.
 */
#include "ui/path_text.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace pathwick {

QString shown_path(const QString& text) {
    // A path Windows names: on a drive (C:/...) or a share (//server/...).
    // Anything else (a path from another system's export) stays as it came.
    const bool on_drive = text.size() >= 2 && text.at(0).isLetter() && text.at(1) == u':';
    const bool on_share = text.size() >= 2 && (text.at(0) == u'/' || text.at(0) == u'\\') &&
                          (text.at(1) == u'/' || text.at(1) == u'\\');
    if (!on_drive && !on_share) return readable_path(text);
    return QDir::toNativeSeparators(readable_path(text));
}

QString long_path_name(const QString& text) {
    if (!text.contains(QLatin1Char('~'))) return text;
    const std::wstring native = QDir::toNativeSeparators(text).toStdWString();
    // Asked without a buffer, the call returns the size with the terminating null; the second call
    // returns the length without it. C:\data gives 8, then 7, so a result not below `needed` means
    // the name no longer fits, and the text is returned unchanged.
    const DWORD needed = GetLongPathNameW(native.c_str(), nullptr, 0);
    if (needed == 0) return text;
    std::wstring long_name(needed, L'\0');
    const DWORD length = GetLongPathNameW(native.c_str(), long_name.data(), needed);
    if (length == 0 || length >= needed) return text;
    long_name.resize(length);
    const QString found = QString::fromStdWString(long_name);
    // Kept with the separator it came with.
    return text.contains(QLatin1Char('\\')) ? found : QDir::fromNativeSeparators(found);
}

QByteArray path_url(const QString& text) {
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()).toEncoded();
}

std::optional<QString> path_of_url(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    return long_path_name(url.toLocalFile());
}

QString containing_folder(const QString& text) {
    // A relative path is resolved against the current folder first, so the answer is absolute.
    return QFileInfo(text).absolutePath();
}

QString absolute_path_text(const QString& text) {
    return long_path_name(QDir::cleanPath(QDir::current().absoluteFilePath(text)));
}

FileState file_state(const QString& text) {
    const QFileInfo info(text);
    return {info.exists(), info.isFile(), info.isDir()};
}

std::optional<QString> path_found_from_decoded(const QString&) {
    return std::nullopt;
}

qsizetype last_separator(const QString& text) {
    // A missing separator counts as -1 and loses to any real position: C:\a/b gives 4, the slash.
    return std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
}

}  // namespace pathwick
