#include "ui/note_preview.h"

#include <algorithm>

#include "ui/stored_text.h"

namespace pathwick {
namespace {

// A character takes at most four bytes of UTF-8 (and at most two QChars).
constexpr std::size_t kMostBytesShown = 4 * kRowNoteLength;

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

QString row_note_preview(std::string_view note_text) {
    const std::size_t line_end = std::min(note_text.find_first_of("\r\n"), note_text.size());
    std::size_t end = std::min(line_end, kMostBytesShown);
    // Never cut inside a character: its first bytes would show as U+FFFD.
    if (end < line_end) {
        while (end > 0 && is_continuation_byte(note_text[end])) --end;
    }
    QString shown = from_stored(note_text.substr(0, end));
    bool cut = end < note_text.size();
    if (shown.size() > kRowNoteLength) {
        qsizetype keep = kRowNoteLength;
        if (shown.at(keep - 1).isHighSurrogate()) --keep;
        shown.truncate(keep);
        cut = true;
    }
    return cut ? shown + QChar(0x2026) : shown;
}

}  // namespace pathwick
