/*
 * Decodes the header and the 16-byte entries of an ICO file into plain numbers, without judging
 * them: only lengths are checked, and values such as the type are left to the caller. The entries
 * then serve entry_data() to cut out a frame and directory_end() to tell where the first one may
 * begin.
 */
#include "ico_directory.h"

#include <stdexcept>
#include <string>

namespace pathwick::testkit {
namespace {

constexpr int kHeaderBytes = 6;
constexpr int kEntryBytes = 16;

// Goes from the last byte to the first, as the last is the most significant: 00 01 gives 1 * 256 +
// 0 = 256. The caller makes sure that the bytes exist.
quint32 little_endian(const QByteArray& bytes, int at, int count) {
    quint32 value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    }
    return value;
}

int side(quint32 stored) {
    return stored == 0 ? 256 : static_cast<int>(stored);
}

IcoEntry read_entry(const QByteArray& file, int at) {
    IcoEntry entry;
    entry.width = side(little_endian(file, at, 1));
    entry.height = side(little_endian(file, at + 1, 1));
    entry.palette_size = static_cast<int>(little_endian(file, at + 2, 1));
    entry.planes = static_cast<int>(little_endian(file, at + 4, 2));
    entry.bits_per_pixel = static_cast<int>(little_endian(file, at + 6, 2));
    entry.data_size = little_endian(file, at + 8, 4);
    entry.data_offset = little_endian(file, at + 12, 4);
    return entry;
}

}  // namespace

IcoDirectory read_ico_directory(const QByteArray& file) {
    if (file.size() < kHeaderBytes) throw std::runtime_error("shorter than an ICO header");
    IcoDirectory directory;
    directory.reserved = static_cast<int>(little_endian(file, 0, 2));
    directory.type = static_cast<int>(little_endian(file, 2, 2));
    const int count = static_cast<int>(little_endian(file, 4, 2));
    // Four entries need 6 + 4 * 16 = 70 bytes. Checked once here, so read_entry() can index
    // freely.
    if (file.size() < kHeaderBytes + qsizetype(count) * kEntryBytes) {
        throw std::runtime_error("shorter than its " + std::to_string(count) + " entries");
    }
    for (int i = 0; i < count; ++i) {
        directory.entries.push_back(read_entry(file, kHeaderBytes + i * kEntryBytes));
    }
    return directory;
}

QByteArray entry_data(const QByteArray& file, const IcoEntry& entry) {
    // Added in 64 bits, since the sum of two 32-bit values could wrap round and pass the check.
    const quint64 end = quint64(entry.data_offset) + entry.data_size;
    if (end > quint64(file.size())) throw std::runtime_error("frame data past the end");
    return file.mid(entry.data_offset, entry.data_size);
}

quint32 directory_end(const IcoDirectory& directory) {
    return kHeaderBytes + kEntryBytes * static_cast<quint32>(directory.entries.size());
}

}  // namespace pathwick::testkit
