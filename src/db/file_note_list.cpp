/*
 * Keeps rows of path, note and place as small packed records, with the path's and note's bytes
 * copied into large blocks that lists can share. A row stores one 32-bit position for its bytes,
 * and a view is made from it on demand without copying. Adding a row keeps its bytes first and
 * then packs the position it got. Reordering, moving and erasing touch only the packed records,
 * while a changed note is written anew and its row pointed there.
 */
#include "db/file_note_list.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pathwick {

namespace {

// These must match the order of SqlValue's alternatives, since types are compared with and taken
// from its index().
constexpr std::size_t kNull = 0;
constexpr std::size_t kInteger = 1;
constexpr std::size_t kReal = 2;
constexpr std::size_t kText = 3;
constexpr std::size_t kBlob = 4;

template <typename Number>
Number number_of(std::string_view bytes) {
    // Copied out because kept bytes follow one another without alignment, so a number may start at
    // an odd address. Bytes of another length read as zero.
    Number number{};
    if (bytes.size() == sizeof number) std::memcpy(&number, bytes.data(), sizeof number);
    return number;
}

// A number's own bytes, for a view of it.
template <typename Number>
std::string_view bytes_of(const Number& number) {
    return {reinterpret_cast<const char*>(&number), sizeof number};
}

}  // namespace

SqlValue StoredView::value() const {
    switch (type) {
        case kInteger:
            return number_of<std::int64_t>(bytes);
        case kReal:
            return number_of<double>(bytes);
        case kText:
            return std::string(bytes);
        case kBlob:
            return SqlBlob{std::string(bytes)};
        default:
            return nullptr;
    }
}

// Empty for NULL and for numbers, whose bytes are their form in memory and not stored text.
std::string_view StoredView::stored() const {
    return type == kText || type == kBlob ? bytes : std::string_view();
}

// Types must match first, so integer 1 and real 1.0 differ.
bool StoredView::operator==(const SqlValue& other) const {
    if (type != other.index()) return false;
    // A real compares as a number (0.0 and -0.0 are one value), as SqlValue does.
    if (type == kReal) return number_of<double>(bytes) == std::get<double>(other);
    if (type == kInteger) return number_of<std::int64_t>(bytes) == std::get<std::int64_t>(other);
    return type == kNull || bytes == stored_bytes(other);
}

bool StoredView::operator==(const StoredView& other) const {
    if (type != other.type) return false;
    if (type == kReal) return number_of<double>(bytes) == number_of<double>(other.bytes);
    return bytes == other.bytes;
}

// The view of a number points into `value` itself, so `value` must outlive it.
StoredView view_of(const SqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return {kInteger, bytes_of(*number)};
    if (const auto* real = std::get_if<double>(&value)) return {kReal, bytes_of(*real)};
    return {value.index(), stored_bytes(value)};
}

std::string as_text(const StoredView& value) {
    if (value.type == kInteger || value.type == kReal) return as_text(value.value());
    return std::string(value.bytes);
}

FileNote FileNoteView::owned() const {
    return {file_path.value(), std::string(note_text), place};
}

bool operator==(const FileNoteView& a, const FileNoteView& b) {
    return a.file_path == b.file_path && a.note_text == b.note_text && a.place == b.place;
}

char* RowTexts::new_block(std::size_t mebibytes) {
    // Tested before anything is allocated, so a refusal here leaves the blocks as they were.
    if (mebibytes_.size() + mebibytes > kMostMebibytes)
        throw std::length_error("the notes' texts are too long for the tree");
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(mebibytes * kBlockBytes));
    char* block = blocks_.back().get();
    // One entry for each mebibyte, even inside a longer block, so that an index into this list
    // finds its address directly.
    for (std::size_t i = 0; i < mebibytes; ++i) mebibytes_.push_back(block + i * kBlockBytes);
    return block;
}

RowTexts::Kept RowTexts::keep(std::string_view first, std::string_view second) {
    const std::size_t size = first.size() + second.size();
    const auto copy = [&](char* at) {
        if (!first.empty()) std::memcpy(at, first.data(), first.size());
        if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
    };
    // Since only texts up to a quarter of a block go on to the shared block, less than a quarter
    // is left unused when the next one is begun.
    if (size > kBlockBytes / 4) {
        // A long text gets mebibytes of its own; the current block stays.
        const std::size_t mebibytes = (size + kBlockBytes - 1) / kBlockBytes;
        // Taken before new_block grows the list: its size now is the index the new block's first
        // mebibyte will get. The offset is 0.
        const auto place = static_cast<std::uint32_t>(mebibytes_.size() << kOffsetBits);
        char* at = new_block(mebibytes);
        copy(at);
        return {at, place};
    }
    if (block_size_ == 0 || used_ + size > kBlockBytes) {
        // Remembered because long texts may add entries after the current block. With the current
        // block at 0 and a long text at 1 and 2, short texts still go to 0, and the next short
        // block is 3.
        block_first_ = mebibytes_.size();
        block_size_ = 1;
        new_block(1);
        used_ = 0;
    }
    const std::size_t mebibyte = block_first_ + block_size_ - 1;
    const auto place = static_cast<std::uint32_t>((mebibyte << kOffsetBits) | used_);
    char* at = mebibytes_[mebibyte] + used_;
    copy(at);
    used_ += size;
    return {at, place};
}

FileNoteList::FileNoteList() : texts_(std::make_shared<RowTexts>()) {}

FileNoteList::FileNoteList(std::shared_ptr<RowTexts> texts) : texts_(std::move(texts)) {}

FileNoteList::FileNoteList(std::initializer_list<FileNote> rows) : FileNoteList() {
    for (const FileNote& row : rows) push_back(row);
}

// The note has no position of its own: it starts where the path ends, so a path of 3 bytes puts it
// at offset 3. The view points into the texts, not into the rows.
FileNoteView FileNoteList::view(const RowTexts& texts, const Packed& row) {
    const std::size_t path_size = row.path_size_and_type & kSizeMask;
    const char* bytes = texts.at(row.bytes);
    return {{row.path_size_and_type >> kTypeShift, {bytes, path_size}},
            {bytes + path_size, row.note_size},
            row.place()};
}

// `bytes` must be a position in this list's own texts, with the path and note already kept there
// back to back.
void FileNoteList::push_back_kept(std::size_t path_type, std::uint32_t bytes,
                                  std::size_t path_size, std::size_t note_size,
                                  std::int64_t place) {
    if (path_size > kSizeMask || note_size > UINT32_MAX)
        throw std::length_error("a stored path or note too long for the tree");
    // Split into two 32-bit halves by way of unsigned, so negative places keep their bits:
    // 4294967301 becomes low 5 and high 1, and -1 becomes low 0xffffffff and high -1.
    const auto unsigned_place = static_cast<std::uint64_t>(place);
    rows_.push_back({bytes,
                     static_cast<std::uint32_t>(path_size) |
                         static_cast<std::uint32_t>(path_type << kTypeShift),
                     static_cast<std::uint32_t>(note_size),
                     static_cast<std::uint32_t>(unsigned_place & 0xffffffffu),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(unsigned_place >> 32))});
}

void FileNoteList::push_back(const FileNoteView& row) {
    const RowTexts::Kept kept = texts_->keep(row.file_path.bytes, row.note_text);
    push_back_kept(row.file_path.type, kept.place, row.file_path.bytes.size(),
                   row.note_text.size(), row.place);
}

void FileNoteList::push_back(const FileNote& row) {
    push_back(FileNoteView{view_of(row.file_path), row.note_text, row.place});
}

void FileNoteList::insert(std::size_t at, const FileNoteList& other, std::size_t first,
                          std::size_t last) {
    const auto begin = other.rows_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = other.rows_.begin() + static_cast<std::ptrdiff_t>(last);
    const auto position = rows_.begin() + static_cast<std::ptrdiff_t>(at);
    // With shared texts a position means the same in both lists, so the records are copied as they
    // are.
    if (other.texts_ == texts_) {
        rows_.insert(position, begin, end);
        return;
    }
    // Rows of another list bring their bytes: a row never points into texts
    // its own list does not hold.
    std::vector<Packed> copied(begin, end);
    // Only the position changes; sizes, type and place carry over from the other list.
    for (Packed& row : copied) {
        const FileNoteView shown = view(*other.texts_, row);
        row.bytes = texts_->keep(shown.file_path.bytes, shown.note_text).place;
    }
    rows_.insert(position, copied.begin(), copied.end());
}

void FileNoteList::erase(std::size_t first, std::size_t last) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                rows_.begin() + static_cast<std::ptrdiff_t>(last));
}

// The path is copied again with the new note because the two must lie together. The old bytes stay
// in their block, so each call uses more of the texts.
void FileNoteList::set_note_text(std::size_t row, std::string_view text) {
    Packed& packed = rows_[row];
    const FileNoteView was = view(*texts_, packed);
    if (text.size() > UINT32_MAX) throw std::length_error("a stored note too long for the tree");
    packed.bytes = texts_->keep(was.file_path.bytes, text).place;
    packed.note_size = static_cast<std::uint32_t>(text.size());
}

// order[i] is the present index of the row that goes to i: {2, 0, 1} turns a, b, c into c, a, b. A
// row whose index is left out is dropped.
void FileNoteList::reorder(const std::vector<std::size_t>& order) {
    std::vector<Packed> ordered;
    ordered.reserve(order.size());
    for (std::size_t row : order) ordered.push_back(rows_[row]);
    rows_ = std::move(ordered);
}

// `to` is the row's index after the move: in a, b, c, d, moving 0 to 2 gives b, c, a, d, and
// moving 2 to 0 gives c, a, b, d. Rows outside that span stay put.
void FileNoteList::move_row(std::size_t from, std::size_t to) {
    const auto at = [this](std::size_t row) { return rows_.begin() + static_cast<std::ptrdiff_t>(row); };
    if (from < to) {
        std::rotate(at(from), at(from) + 1, at(to) + 1);
    } else {
        std::rotate(at(to), at(from), at(from) + 1);
    }
}

}  // namespace pathwick
