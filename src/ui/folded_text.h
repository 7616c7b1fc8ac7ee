#pragma once

#include <QString>
#include <string>
#include <string_view>

// Whether stored UTF-8 holds a typed text, compared without regard to case as
// Unicode folds it, one letter at a time: "ü" finds "Ü", "ß" does not find
// "SS" (as QString::contains with Qt::CaseInsensitive, without making a
// QString of every row).
namespace pathwick {

class FoldedNeedle {
  public:
    explicit FoldedNeedle(const QString& text);

    bool empty() const { return folded_.empty(); }
    bool found_in(std::string_view haystack) const;
    // Whether every text holding this needle also holds `wider`: typing on
    // narrows a find, so only the rows that matched before need asking.
    bool narrows(const FoldedNeedle& wider) const;

  private:
    bool ascii_found_in(std::string_view haystack) const;
    bool folded_found_in(std::string_view haystack) const;

    std::u32string folded_;  // the text's letters, case folded
    std::string ascii_;      // the same as bytes when all of them are ASCII
};

}  // namespace pathwick
