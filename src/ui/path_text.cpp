/*
 * Converts between path bytes and path text by scanning from left to right. path_text takes one
 * well-formed UTF-8 sequence at a time, as measured by sequence_length, and turns a byte that
 * begins none into a lone low surrogate; path_bytes encodes the ordinary runs between such
 * surrogates and puts the single bytes back. paths_meant stands apart: it works on a command-line
 * word and splits it at its quotes.
 */
#include "ui/path_text.h"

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
    // `at` must be inside `bytes`, as the lead byte is read unconditionally. The later bytes are
    // read only after `left` is tested, so a sequence cut off at the end gives 0 instead of a read
    // past the view.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms.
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
            // Only one byte is consumed, so the next one gets its own chance to begin a sequence:
            // E2 82 41 becomes U+DCE2, U+DC82 and then a plain "A".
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
        // Pairs must be passed over before the escape test, since their low half can fall in the
        // escape range: U+1F480 is D83D DC80, and its second unit alone would be written as byte
        // 0x80.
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

QString path_text_of(const StoredView& stored) {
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

QStringList paths_meant(const QString& word) {
    if (!word.contains(QLatin1Char('"'))) return {word};
    QStringList paths;
    const QStringList parts = word.split(QLatin1Char('"'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        // The first part follows no quote, so its leading spaces belong to the path.
        if (i > 0) {
            qsizetype spaces = 0;
            while (spaces < part.size() && part.at(spaces) == QLatin1Char(' ')) ++spaces;
            part.remove(0, spaces);
        }
        // A quote at the very end leaves an empty last part, which is no path; a word of nothing
        // but quotes gives an empty list.
        if (part.isEmpty()) continue;
        paths << (i + 1 < parts.size() ? part + QLatin1Char('\\') : part);
    }
    return paths;
}

}  // namespace pathwick
