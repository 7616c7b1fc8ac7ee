#include "ui/path_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <vector>

namespace pathwick {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(byte(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !continuation(byte(1)) || !continuation(byte(2))) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(byte(1)) || !continuation(byte(2)) ||
            !continuation(byte(3))) {
            return 0;
        }
        if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// 0x80..0xFF: always two digits.
QString hex_escape(char16_t unit) {
    return QStringLiteral("\\x") + QString::number(unit - kEscapeBase, 16).toUpper();
}

}  // namespace

QString path_text(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = sequence_length(bytes, at);
        if (length == 0) {
            text +=
                QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
        at += length;
    }
    return text;
}

std::string path_bytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype size = text.size();
    qsizetype run = 0;  // where the text not yet written begins
    const auto write_run = [&](qsizetype end) {
        if (end > run) bytes += QStringView(text).mid(run, end - run).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ++i;  // a pair: ordinary text
            continue;
        }
        if (!QChar::isSurrogate(unit)) continue;
        write_run(i);
        run = i + 1;
        if (unit >= kFirstEscape && unit <= kLastEscape) {
            bytes += static_cast<char>(unit - kEscapeBase);
        } else {
            bytes += "\xEF\xBF\xBD";
        }
    }
    write_run(size);
    return bytes;
}

QString path_text_of(const SqlValue& stored) {
    return path_text(as_text(stored));
}

QString readable_path(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= kFirstEscape && unit <= kLastEscape) {
            shown += hex_escape(unit);
        } else {
            shown += c;
        }
    }
    return shown;
}

QString shown_path(const QString& text) {
#ifdef _WIN32
    // A path Windows names: on a drive (C:/...) or a share (//server/...).
    // Anything else (a path from another system's export) stays as it came.
    const bool on_drive = text.size() >= 2 && text.at(0).isLetter() && text.at(1) == u':';
    const bool on_share = text.size() >= 2 && (text.at(0) == u'/' || text.at(0) == u'\\') &&
                          (text.at(1) == u'/' || text.at(1) == u'\\');
    if (!on_drive && !on_share) return readable_path(text);
    return QDir::toNativeSeparators(readable_path(text));
#else
    return readable_path(text);
#endif
}

QStringList paths_meant(const QString& word) {
    if (!word.contains(QLatin1Char('"'))) return {word};
    QStringList paths;
    const QStringList parts = word.split(QLatin1Char('"'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (i > 0) {
            qsizetype spaces = 0;
            while (spaces < part.size() && part.at(spaces) == QLatin1Char(' ')) ++spaces;
            part.remove(0, spaces);
        }
        if (part.isEmpty()) continue;
        paths << (i + 1 < parts.size() ? part + QLatin1Char('\\') : part);
    }
    return paths;
}

#ifdef _WIN32

QString long_path_name(const QString& text) {
    if (!text.contains(QLatin1Char('~'))) return text;
    const std::wstring native = QDir::toNativeSeparators(text).toStdWString();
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

#else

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
        if (errno != ERANGE) return QDir::cleanPath(QDir::current().absoluteFilePath(text));
        folder.resize(folder.size() * 2);
    }
    return QDir::cleanPath(path_text(folder.data()) + QLatin1Char('/') + text);
}

QString containing_folder(const QString& text) {
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return text.left(slash);
}

std::optional<QString> path_found_from_decoded(const QString& decoded) {
    if (!decoded.startsWith(QLatin1Char('/')) || !decoded.contains(QChar::ReplacementCharacter)) {
        return std::nullopt;
    }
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
    if (::stat(path_bytes(text).c_str(), &status) != 0) return {};
    return {true, S_ISREG(status.st_mode), S_ISDIR(status.st_mode)};
}

#endif

}  // namespace pathwick
