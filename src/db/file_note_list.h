#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/stored_value.h"

// The tree's rows as a read gives them, kept compactly: every row's path and
// note side by side in a few large blocks shared by the rows of one read,
// each row three words pointing into them. A million rows then cost a few
// dozen allocations instead of two million, in the read, in memory and when
// they are let go.
namespace pathwick {

// One row of the tree as its own values: a change's rows, read one path at a
// time, come so.
struct FileNote {
    SqlValue file_path;
    std::string note_text;
    // Where the tree's statement places the row in its section: in a group,
    // by the path's first membership (file_groups.id); ungrouped, by the
    // note's first row (notes.id). A row read any other way keeps 0.
    std::int64_t place = 0;
};

// A stored value seen without a copy of its own: its storage class (as
// SqlValue's alternative) and its bytes, which for a number are the number's
// own eight bytes.
struct StoredView {
    std::size_t type = 0;
    std::string_view bytes;

    SqlValue value() const;
    // The text or BLOB bytes, nothing for NULL and numbers (as stored_bytes).
    std::string_view stored() const;
    bool operator==(const SqlValue& other) const;
    bool operator==(const StoredView& other) const;
};
StoredView view_of(const SqlValue& value);
// As as_text: NULL empty, a number in decimal, text and BLOB their bytes.
std::string as_text(const StoredView& value);

// One row of the tree: a path, its note's text, and where the tree's
// statement places it (FileNote::place).
struct FileNoteView {
    StoredView file_path;
    std::string_view note_text;
    std::int64_t place = 0;

    FileNote owned() const;
};

// Where rows' bytes are kept: blocks that never move, so that a row's views
// stay valid while others are added. Only ever added to; what a row no
// longer uses stays until the whole is let go. A copy is found again by a
// 32-bit place (its mebibyte and its offset there): four gibibytes in all.
class RowTexts {
  public:
    RowTexts() = default;
    RowTexts(const RowTexts&) = delete;
    RowTexts& operator=(const RowTexts&) = delete;

    struct Kept {
        const char* at;
        std::uint32_t place;
    };
    // `first` and `second` copied next to each other: where the copy is.
    Kept keep(std::string_view first, std::string_view second = {});
    const char* at(std::uint32_t place) const {
        return mebibytes_[place >> kOffsetBits] + (place & kOffsetMask);
    }

  private:
    static constexpr unsigned kOffsetBits = 20;
    static constexpr std::uint32_t kOffsetMask = (std::uint32_t{1} << kOffsetBits) - 1;
    static constexpr std::size_t kBlockBytes = std::size_t{1} << kOffsetBits;
    static constexpr std::size_t kMostMebibytes = std::size_t{1} << (32 - kOffsetBits);
    char* new_block(std::size_t mebibytes);
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<char*> mebibytes_;  // each mebibyte of the blocks, in order
    std::size_t used_ = 0;          // of the last mebibyte of the current block
    std::size_t block_first_ = 0;   // its first mebibyte
    std::size_t block_size_ = 0;    // and how many it has
};

// A section's rows, in order. Rows from one read share one RowTexts; rows
// added later keep their bytes in it too.
class FileNoteList {
    // The path's length with its storage class in the top bits.
    static constexpr unsigned kTypeShift = 29;
    static constexpr std::uint32_t kSizeMask = (std::uint32_t{1} << kTypeShift) - 1;

  public:
    // Twenty bytes a row (static_assert below).
    struct Packed {
        std::uint32_t bytes;  // RowTexts' place of the path, its note right after it
        std::uint32_t path_size_and_type;
        std::uint32_t note_size;
        std::uint32_t place_low;
        std::int32_t place_high;
        std::int64_t place() const {
            return static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(place_high)) << 32) |
                place_low);
        }
    };

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = FileNoteView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = FileNoteView;

        const_iterator() = default;
        const_iterator(const Packed* at, const RowTexts* texts) : at_(at), texts_(texts) {}
        FileNoteView operator*() const { return view(*texts_, *at_); }
        FileNoteView operator[](difference_type n) const { return view(*texts_, at_[n]); }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { auto was = *this; ++at_; return was; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { auto was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

      private:
        const Packed* at_ = nullptr;
        const RowTexts* texts_ = nullptr;
    };

    FileNoteList();
    explicit FileNoteList(std::shared_ptr<RowTexts> texts);
    FileNoteList(std::initializer_list<FileNote> rows);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    FileNoteView operator[](std::size_t row) const { return view(*texts_, rows_[row]); }
    FileNoteView front() const { return (*this)[0]; }
    FileNoteView back() const { return (*this)[rows_.size() - 1]; }
    const_iterator begin() const { return const_iterator(rows_.data(), texts_.get()); }
    const_iterator end() const { return const_iterator(rows_.data() + rows_.size(), texts_.get()); }
    void reserve(std::size_t rows) { rows_.reserve(rows); }
    void shrink_to_fit() { rows_.shrink_to_fit(); }
    const std::shared_ptr<RowTexts>& texts() const { return texts_; }
    // A row's path's length and storage class, read from the row alone: a
    // scan for a path compares its bytes only where these match, and so
    // fetches the bytes of few rows.
    std::uint32_t path_shape(std::size_t row) const { return rows_[row].path_size_and_type; }
    static std::uint32_t shape_of(const StoredView& path) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(path.bytes.size(), kSizeMask)) |
               static_cast<std::uint32_t>(path.type << kTypeShift);
    }

    // A row whose bytes are copied into this list's texts.
    void push_back(const FileNote& row);
    void push_back(const FileNoteView& row);
    // A row whose path and note lie next to each other in this list's
    // texts already (a read keeps them so): nothing is copied.
    void push_back_kept(std::size_t path_type, std::uint32_t bytes, std::size_t path_size,
                        std::size_t note_size, std::int64_t place);
    // Rows `first` to `last` of `other` inserted before row `at`; bytes kept
    // elsewhere are copied in.
    void insert(std::size_t at, const FileNoteList& other, std::size_t first, std::size_t last);
    void erase(std::size_t first, std::size_t last);
    void set_note_text(std::size_t row, std::string_view text);
    // The rows in the order `order` gives (order[i] is the row that goes to i).
    void reorder(const std::vector<std::size_t>& order);
    // Row `from` moved to `to`, those between shifted.
    void move_row(std::size_t from, std::size_t to);

    static FileNoteView view(const RowTexts& texts, const Packed& row);
    static_assert(sizeof(Packed) == 20);

  private:
    std::shared_ptr<RowTexts> texts_;
    std::vector<Packed> rows_;
};

bool operator==(const FileNoteView& a, const FileNoteView& b);

}  // namespace pathwick
