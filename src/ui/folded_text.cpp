#include "ui/folded_text.h"

#include <QChar>
#include <algorithm>
#include <cstring>

namespace pathwick {
namespace {

bool is_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// The only letters beyond ASCII that fold to ASCII ones: the long s (U+017F,
// to "s") and the Kelvin sign (U+212A, to "k").
bool holds_letter_folding_to_ascii(std::string_view bytes) {
    return bytes.find("\xC5\xBF") != std::string_view::npos ||
           bytes.find("\xE2\x84\xAA") != std::string_view::npos;
}

// One code point decoded from `bytes` at `at`, which moves past it; a byte
// that starts no valid sequence reads as U+FFFD, as QString::fromUtf8 has it.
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
        return U'\uFFFD';
    }
    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++at;
            return U'\uFFFD';
        }
        code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    if (overlong || surrogate || code > 0x10FFFF) {
        ++at;
        return U'\uFFFD';
    }
    at += static_cast<std::size_t>(length);
    return code;
}

std::u32string folded(std::string_view bytes) {
    std::u32string letters;
    letters.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        letters.push_back(QChar::toCaseFolded(next_code_point(bytes, at)));
    }
    return letters;
}

}  // namespace

FoldedNeedle::FoldedNeedle(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    folded_ = folded(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (std::all_of(folded_.begin(), folded_.end(), [](char32_t c) { return c < 0x80; })) {
        ascii_.assign(folded_.begin(), folded_.end());
    }
}

bool FoldedNeedle::narrows(const FoldedNeedle& wider) const {
    return folded_.find(wider.folded_) != std::u32string::npos;
}

bool FoldedNeedle::found_in(std::string_view haystack) const {
    if (folded_.empty()) return true;
    if (!ascii_.empty()) {
        // Most paths and notes are ASCII, or mostly so: their bytes are
        // compared as they are stored. A letter beyond ASCII can only match
        // here if it folds to ASCII.
        if (ascii_found_in(haystack)) return true;
        return holds_letter_folding_to_ascii(haystack) && folded_found_in(haystack);
    }
    // A letter beyond ASCII in the needle needs one in the text.
    return !is_ascii(haystack) && folded_found_in(haystack);
}

bool FoldedNeedle::ascii_found_in(std::string_view haystack) const {
    const std::size_t length = ascii_.size();
    if (haystack.size() < length) return false;
    const auto rest_matches = [&](const char* at) {
        for (std::size_t i = 1; i < length; ++i) {
            if (lower_ascii(at[i]) != ascii_[i]) return false;
        }
        return true;
    };
    // The first letter's places are found with memchr, in either case: far
    // quicker than looking at every byte.
    const char lower = ascii_[0];
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 0x20) : lower;
    const char* const end = haystack.data() + (haystack.size() - length) + 1;
    const auto next = [end](const char* from, char c) {
        return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
    };
    const char* next_lower = next(haystack.data(), lower);
    const char* next_upper = upper != lower ? next(haystack.data(), upper) : nullptr;
    while (next_lower || next_upper) {
        const bool take_lower = next_lower && (!next_upper || next_lower < next_upper);
        const char* at = take_lower ? next_lower : next_upper;
        if (rest_matches(at)) return true;
        if (take_lower) {
            next_lower = next(at + 1, lower);
        } else {
            next_upper = next(at + 1, upper);
        }
    }
    return false;
}

bool FoldedNeedle::folded_found_in(std::string_view haystack) const {
    return folded(haystack).find(folded_) != std::u32string::npos;
}

}  // namespace pathwick
