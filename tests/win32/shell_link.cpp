/*
 * Loads a whole shortcut file into memory and walks it front to back with one running offset, past
 * the header, the optional ID list and the link info to the optional strings. Each part's position
 * depends on the sizes of those before it, so even unwanted parts must be measured. Reader does
 * the byte decoding, and the walk checks bounds with has() before it reads a size or a string.
 */
#include "shell_link.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace pathwick::testkit {
namespace {

// The header's LinkFlags: which parts follow it, in this order.
constexpr std::uint32_t kHasTargetIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasRelativePath = 0x08;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::size_t kHeaderSize = 0x4C;

class Reader {
  public:
    explicit Reader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    bool has(std::size_t at, std::size_t count) const { return at + count <= bytes_.size(); }
    // Little-endian, built from the highest byte down: 4C 00 00 00 gives 0x4C. It checks no
    // bounds, so call has() first.
    std::uint32_t number(std::size_t at, std::size_t size) const {
        std::uint32_t value = 0;
        for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes_[at + i];
        return value;
    }
    // A NUL-ended string of the local code page (ASCII paths here).
    std::string narrow(std::size_t at) const {
        std::string text;
        while (at < bytes_.size() && bytes_[at] != 0) text += static_cast<char>(bytes_[at++]);
        return text;
    }
    // `count` characters; UTF-16 ones as UTF-8. Any NUL at the end is dropped.
    std::string characters(std::size_t at, std::size_t count, bool unicode) const {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t c = unicode ? number(at + 2 * i, 2) : bytes_[at + i];
            if (c < 0x80) {
                text += static_cast<char>(c);
            } else if (c < 0x800) {
                // Two-byte UTF-8: 0xE9 becomes C3 A9.
                text += static_cast<char>(0xC0 | c >> 6);
                text += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                text += static_cast<char>(0xE0 | c >> 12);
                text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }

  private:
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::optional<ShellLink> read_shell_link(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const Reader link(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
    // The header starts with its own size; the length test comes first so that a short file is
    // never indexed.
    if (!link.has(0, kHeaderSize) || link.number(0, 4) != kHeaderSize) return std::nullopt;
    const std::uint32_t flags = link.number(20, 4);
    std::size_t at = kHeaderSize;
    if (flags & kHasTargetIdList) {
        if (!link.has(at, 2)) return std::nullopt;
        // The stored size leaves out its own two bytes: a list of 0x10 bytes moves the offset from
        // 0x4C to 0x5E.
        at += 2 + link.number(at, 2);
    }
    ShellLink result;
    if (!(flags & kHasLinkInfo) || !link.has(at, 20)) return std::nullopt;
    const std::uint32_t info_size = link.number(at, 4);
    // The offset stored at byte 16 counts from the start of this block, not of the file.
    result.target = link.narrow(at + link.number(at + 16, 4));
    // Unlike the ID list's size, this one includes its own field.
    at += info_size;
    const bool unicode = flags & kIsUnicode;
    for (const std::uint32_t part : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments}) {
        if (!(flags & part)) continue;
        if (!link.has(at, 2)) return std::nullopt;
        const std::size_t count = link.number(at, 2);
        at += 2;
        // The count is in characters, so five UTF-16 ones take ten bytes.
        if (!link.has(at, count * (unicode ? 2 : 1))) return std::nullopt;
        const std::string text = link.characters(at, count, unicode);
        if (part == kHasWorkingDir) result.working_directory = text;
        if (part == kHasArguments) result.arguments = text;
        at += count * (unicode ? 2 : 1);
    }
    // narrow() gives an empty string for an offset past the end, which is refused here.
    if (result.target.empty()) return std::nullopt;
    return result;
}

}  // namespace pathwick::testkit
