/*
 * Packs square images into one ICO file held in memory. Each frame is checked and encoded as PNG
 * before anything is written, because the directory at the front needs the size of each PNG. The
 * entries and the image data must follow the same frame order, since the offsets are running sums.
 */
#include "ico_file.h"

#include <QBuffer>
#include <QDataStream>
#include <stdexcept>
#include <string>

namespace pathwick::icon {
namespace {

constexpr quint16 kIconType = 1;
constexpr int kHeaderBytes = 6;
constexpr int kEntryBytes = 16;
constexpr int kLargestSide = 256;

void check_frame(const QImage& frame) {
    // The sides are equal once the first test passes, so checking the width covers the height. A
    // null image is 0x0 and is rejected.
    if (frame.width() != frame.height() || frame.width() < 1 || frame.width() > kLargestSide) {
        throw std::invalid_argument("an icon frame must be square and 1 to 256 px, not " +
                                    std::to_string(frame.width()) + "x" +
                                    std::to_string(frame.height()));
    }
}

// The entry's width and height bytes hold 0 for 256.
quint8 side_byte(int side) {
    return static_cast<quint8>(side == kLargestSide ? 0 : side);
}

// The fields add up to kEntryBytes: four single bytes, two 16-bit and two 32-bit values. The
// offsets rely on that.
void write_entry(QDataStream& out, int side, quint32 data_size, quint32 data_offset) {
    out << side_byte(side) << side_byte(side);
    out << quint8(0) << quint8(0);     // no palette, reserved
    out << quint16(1) << quint16(32);  // colour planes, bits per pixel
    out << data_size << data_offset;
}

}  // namespace

QByteArray encode_png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("cannot encode a " + std::to_string(image.width()) + "x" +
                                 std::to_string(image.height()) + " image as PNG");
    }
    return bytes;
}

QByteArray encode_ico(const std::vector<QImage>& frames) {
    std::vector<QByteArray> pngs;
    for (const QImage& frame : frames) {
        check_frame(frame);
        pngs.push_back(encode_png(frame));
    }

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, while ICO fields are little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << kIconType << static_cast<quint16>(frames.size());

    // The first PNG starts right after the directory: four frames give 6 + 16 * 4 = 70. If it
    // takes 500 bytes, the second starts at 570.
    auto data_offset = static_cast<quint32>(kHeaderBytes + kEntryBytes * frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto data_size = static_cast<quint32>(pngs[i].size());
        write_entry(out, frames[i].width(), data_size, data_offset);
        data_offset += data_size;
    }
    for (const QByteArray& png : pngs) {
        // The << operator would put a length before each array and shift the data away from its
        // offsets.
        out.writeRawData(png.constData(), static_cast<int>(png.size()));
    }
    return file;
}

}  // namespace pathwick::icon
