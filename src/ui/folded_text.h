#pragma once

#include <QString>
#include <string>
#include <string_view>

// The find's view of a text: its letters as Unicode decomposes them (NFKD),
// without their accents and other non-spacing marks, case folded in full
// ("ß" to "ss"), kept as UTF-8. "resume" finds "Résumé", "cafe" finds "Café"
// whether its "é" is stored as one character or as "e" and U+0301,
// "istanbul" finds "İstanbul", "strasse" finds "Straße". The dotless "ı" stays
// a letter of its own, as it is in the languages that write it.
//
// A byte of the stored text that starts no valid UTF-8 sequence folds to a
// NUL, as does the end of each text kept side by side: a needle holds no NUL,
// so a match never spans the two.
namespace pathwick {

inline constexpr char kFoldedBreak = '\0';

// Appends the folded form of the stored UTF-8 `text` to `out`.
void append_folded(std::string& out, std::string_view text);
std::string folded(std::string_view text);
// Whether `text` holds a byte beyond ASCII, and so folds to more than its
// letters lowered: a text that does not is its own fold, but for case.
bool folds_beyond_ascii(std::string_view text);

class FoldedNeedle {
  public:
    explicit FoldedNeedle(const QString& text);

    bool empty() const { return folded_.empty(); }
    // Whether `text`, folded already (append_folded), holds the needle.
    bool found_in_folded(std::string_view text) const;
    // The same for stored UTF-8, folded here.
    bool found_in(std::string_view text) const;
    // The same for stored text of ASCII bytes only (folds_beyond_ascii is
    // false), compared on its own bytes, their letters in either case.
    bool found_in_ascii(std::string_view text) const;
    // Whether a text of ASCII bytes only can hold the needle at all: not
    // when its fold holds a byte beyond ASCII.
    bool can_match_ascii() const { return ascii_ && !matches_nothing_; }
    // Whether every text holding this needle also holds `wider`: typing on
    // narrows a find, so only the rows that matched before need asking.
    bool narrows(const FoldedNeedle& wider) const;
    // Where the needle first occurs in folded `text` at or after `from`, or
    // npos.
    std::size_t first_in_folded(std::string_view text, std::size_t from) const;

  private:
    std::string folded_;
    std::size_t rare_at_ = 0;  // the byte looked for first
    bool ascii_ = true;        // the folded needle is ASCII
    // A needle holding a NUL (or a character that is no text) matches
    // nothing.
    bool matches_nothing_ = false;
};

}  // namespace pathwick
