#include "ui/folded_text.h"

#include <QChar>
#include <QList>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

namespace pathwick {
namespace {

constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// One code point decoded from `bytes` at `at`, which moves past it; a byte
// that starts no valid sequence reads as kNoCharacter and moves one byte on.
char32_t next_code_point(std::string_view bytes, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    const int length = lead >= 0xF5   ? 0
                       : lead >= 0xF0 ? 4
                       : lead >= 0xE0 ? 3
                       : lead >= 0xC2 ? 2
                                      : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > bytes.size()) {
        ++at;
        return kNoCharacter;
    }
    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kNoCharacter;
        }
        code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    if (overlong || surrogate || code > 0x10FFFF) {
        ++at;
        return kNoCharacter;
    }
    at += static_cast<std::size_t>(length);
    return code;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Every decomposition, canonical and compatibility, applied until none is
// left (Qt's tables give one step at a time); the marks dropped.
void append_decomposed(std::string& out, char32_t code, int depth = 0) {
    const QString parts = QChar::decomposition(code);
    if (parts.isEmpty() || depth > 8) {
        if (QChar::category(code) == QChar::Mark_NonSpacing) return;
        append_utf8(out, code);
        return;
    }
    for (const char32_t part : parts.toUcs4()) append_decomposed(out, part, depth + 1);
}

// The fold of one code point beyond ASCII: decomposed without marks, each
// letter case folded and decomposed again (a fold can give a letter that
// decomposes: "Ω" for the ohm sign). Qt folds one letter to one; the one
// fold to two letters that decomposition leaves is "ß" (and "ẞ", which Qt
// folds to it) to "ss".
std::string fold_of(char32_t code) {
    std::string decomposed;
    append_decomposed(decomposed, code);
    std::string out;
    for (std::size_t at = 0; at < decomposed.size();) {
        const char32_t letter = QChar::toCaseFolded(next_code_point(decomposed, at));
        if (letter == U'\u00DF') {
            out += "ss";
        } else if (letter < 0x80) {
            out.push_back(static_cast<char>(letter));
        } else {
            append_decomposed(out, letter);
        }
    }
    return out;
}

// The folds of the first plane, worked out the first time each is met and
// kept, by any thread: a fold of up to seven bytes is kept with its length
// in the low byte (zero: not worked out yet; the length is stored plus one,
// as a fold can be empty, a mark's). Two threads working out the same fold
// store the same value. Longer folds (a few ligatures) are worked out each
// time.
class FoldTable {
  public:
    void append(std::string& out, char32_t code) {
        std::atomic<std::uint64_t>& slot = slots_[code];
        std::uint64_t kept = slot.load(std::memory_order_relaxed);
        if (kept == 0) {
            const std::string fold = fold_of(code);
            if (fold.size() > 7) {
                out += fold;
                return;
            }
            kept = fold.size() + 1;
            for (std::size_t i = 0; i < fold.size(); ++i) {
                kept |= static_cast<std::uint64_t>(static_cast<unsigned char>(fold[i]))
                        << (8 * (i + 1));
            }
            slot.store(kept, std::memory_order_relaxed);
        }
        const std::size_t length = (kept & 0xFF) - 1;
        for (std::size_t i = 0; i < length; ++i) {
            out.push_back(static_cast<char>((kept >> (8 * (i + 1))) & 0xFF));
        }
    }

  private:
    std::array<std::atomic<std::uint64_t>, 0x10000> slots_{};
};

// How often a byte is met in paths and notes, roughly: lower is rarer.
int commonness(char c) {
    static constexpr std::string_view kByFrequency = " etaoinsrhl/dc0um1fp2g.wy-b3v_k5x4j96q78z";
    const std::size_t at = kByFrequency.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(kByFrequency.size() - at);
}

FoldTable& fold_table() {
    static FoldTable table;
    return table;
}

// Eight bytes at a time: a byte's high bit, and a byte that is zero.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t word_at(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A byte of `word` that is zero sets its high bit in the result; the lowest
// bit set is the first zero byte (bits above it may be set wrongly).
std::uint64_t zero_bytes(std::uint64_t word) {
    return (word - kEveryByte) & ~word & kHighBits;
}

unsigned char lowered(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte | 0x20) : byte;
}

}  // namespace

bool folds_beyond_ascii(std::string_view text) {
    const char* at = text.data();
    std::size_t left = text.size();
    std::uint64_t seen = 0;
    for (; left >= 8; at += 8, left -= 8) seen |= word_at(at);
    for (; left > 0; ++at, --left) seen |= static_cast<unsigned char>(*at);
    return (seen & kHighBits) != 0;
}

void append_folded(std::string& out, std::string_view text) {
    FoldTable& table = fold_table();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t at = 0; at < text.size();) {
        // Most paths and notes are ASCII, or mostly so: a run of it is
        // lowered in one go.
        std::size_t run = at;
        while (run < text.size() && byte(run) < 0x80) ++run;
        if (run > at) {
            const std::size_t old = out.size();
            out.resize(old + (run - at));
            char* const to = out.data() + old;
            for (std::size_t i = at; i < run; ++i) {
                const unsigned char c = byte(i);
                to[i - at] = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
            }
            at = run;
            continue;
        }
        const char32_t code = next_code_point(text, at);
        if (code == kNoCharacter) {
            out.push_back(kFoldedBreak);
        } else if (code < 0x10000) {
            table.append(out, code);
        } else {
            out += fold_of(code);
        }
    }
}

std::string folded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_folded(out, text);
    return out;
}

FoldedNeedle::FoldedNeedle(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    folded_ = folded(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A lone surrogate stands for a byte of a path that is no text: the
    // folded texts keep no such byte to be found.
    matches_nothing_ = !text.isValidUtf16() || folded_.find(kFoldedBreak) != std::string::npos;
    ascii_ = !folds_beyond_ascii(folded_);
    for (std::size_t i = 1; i < folded_.size(); ++i) {
        if (commonness(folded_[i]) < commonness(folded_[rare_at_])) rare_at_ = i;
    }
}

bool FoldedNeedle::narrows(const FoldedNeedle& wider) const {
    return !wider.matches_nothing_ && folded_.find(wider.folded_) != std::string::npos;
}

std::size_t FoldedNeedle::first_in_folded(std::string_view text, std::size_t from) const {
    if (matches_nothing_ || from > text.size()) return std::string_view::npos;
    if (folded_.empty()) return from;
    // The needle's least common byte is looked for with memchr, far quicker
    // than a look at every byte, and the needle compared where it lands.
    const std::size_t length = folded_.size();
    if (text.size() < length || from > text.size() - length) return std::string_view::npos;
    const char* const begin = text.data();
    const char* at = begin + from + rare_at_;
    const char* const last = begin + (text.size() - length) + rare_at_;
    const char rare = folded_[rare_at_];
    while (at <= last) {
        at = static_cast<const char*>(
            std::memchr(at, rare, static_cast<std::size_t>(last - at) + 1));
        if (!at) return std::string_view::npos;
        const char* const start = at - rare_at_;
        if (std::memcmp(start, folded_.data(), length) == 0) {
            return static_cast<std::size_t>(start - begin);
        }
        ++at;
    }
    return std::string_view::npos;
}

bool FoldedNeedle::found_in_folded(std::string_view text) const {
    return first_in_folded(text, 0) != std::string_view::npos;
}

bool FoldedNeedle::found_in_ascii(std::string_view text) const {
    if (!can_match_ascii()) return false;
    const std::size_t length = folded_.size();
    if (length == 0) return true;
    if (text.size() < length) return false;
    const auto holds_at = [&](const char* start) {
        for (std::size_t i = 0; i < length; ++i) {
            if (lowered(start[i]) != static_cast<unsigned char>(folded_[i])) return false;
        }
        return true;
    };
    // Where the needle's rarest byte stands for each place the needle could
    // start, the last included.
    const char* at = text.data() + rare_at_;
    const char* const end = text.data() + (text.size() - length) + rare_at_ + 1;
    const char rare = folded_[rare_at_];
    if (rare < 'a' || rare > 'z') {
        // Not a letter: the text holds it as it is.
        while (at < end) {
            at = static_cast<const char*>(std::memchr(at, rare, static_cast<std::size_t>(end - at)));
            if (!at) return false;
            if (holds_at(at - rare_at_)) return true;
            ++at;
        }
        return false;
    }
    // A letter, in either case: a byte with 0x20 set is it.
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t wanted = kEveryByte * static_cast<unsigned char>(rare);
        while (end - at >= 8) {
            const std::uint64_t found = zero_bytes((word_at(at) | (kEveryByte * 0x20)) ^ wanted);
            if (found == 0) {
                at += 8;
                continue;
            }
            const char* const hit = at + std::countr_zero(found) / 8;
            if (holds_at(hit - rare_at_)) return true;
            at = hit + 1;
        }
    }
    for (; at < end; ++at) {
        if ((static_cast<unsigned char>(*at) | 0x20) == static_cast<unsigned char>(rare) &&
            holds_at(at - rare_at_)) {
            return true;
        }
    }
    return false;
}

bool FoldedNeedle::found_in(std::string_view text) const {
    if (folded_.empty()) return !matches_nothing_;
    return found_in_folded(folded(text));
}

}  // namespace pathwick
