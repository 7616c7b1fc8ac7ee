// encode_ico on frames that the built icon does not have: the 256 px entry,
// odd sizes, and frames that ICO cannot hold.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <stdexcept>
#include <string>
#include <vector>

#include "ico_directory.h"
#include "ico_file.h"

namespace pathwick::testkit {
namespace {

// ARGB32 stores alpha unpremultiplied, so a translucent colour such as (20, 40, 200, 128) is held
// exactly and can be compared after a round trip.
QImage filled_frame(int width, int height, QColor colour) {
    QImage frame(width, height, QImage::Format_ARGB32);
    frame.fill(colour);
    return frame;
}

// Decodes with Qt's reader, independently of read_ico_directory. A failed jump ends the list
// early, which the callers notice as a wrong frame count.
std::vector<QImage> read_all_frames(const QByteArray& file) {
    QByteArray copy = file;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "ico");
    std::vector<QImage> frames;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) break;
        frames.push_back(reader.read());
    }
    return frames;
}

TEST(IcoEncoding, EntryAndQtReaderAgreeOnTheSide) {
    struct Case {
        int side;
        int stored_side;  // what the entry's width and height bytes hold
    };
    // The entry has one byte per side, and 256 does not fit in it: ICO writes 0 for 256, while 255
    // is still stored as itself.
    for (const auto& [side, stored_side] :
         std::vector<Case>{{1, 1}, {16, 16}, {255, 255}, {256, 0}}) {
        SCOPED_TRACE(std::to_string(side) + " px");
        const QByteArray file = icon::encode_ico({filled_frame(side, side, Qt::red)});

        const IcoDirectory directory = read_ico_directory(file);
        ASSERT_EQ(directory.entries.size(), 1u);
        // Bytes 6 and 7 follow the 6-byte file header: the first entry's width and height. The
        // cast matters where char is signed, since 255 would otherwise compare as -1.
        EXPECT_EQ(quint8(file[6]), stored_side);
        EXPECT_EQ(quint8(file[7]), stored_side);
        // With a single frame, its data starts right behind the directory and ends with the file,
        // leaving no gap and no trailing bytes.
        EXPECT_EQ(directory.entries[0].data_offset, directory_end(directory));
        EXPECT_EQ(directory.entries[0].data_offset + directory.entries[0].data_size,
                  quint32(file.size()));

        const std::vector<QImage> frames = read_all_frames(file);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].size(), QSize(side, side));
    }
}

TEST(IcoEncoding, KeepsFrameOrderAndPixels) {
    const QColor half_blue(20, 40, 200, 128);
    const QByteArray file =
        icon::encode_ico({filled_frame(16, 16, Qt::green), filled_frame(48, 48, half_blue)});

    const std::vector<QImage> frames = read_all_frames(file);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), QSize(16, 16));
    EXPECT_EQ(frames[0].pixelColor(5, 5), QColor(Qt::green));
    // Asserted, because (47, 47) is the last pixel of a 48 px frame and lies outside a smaller
    // one.
    ASSERT_EQ(frames[1].size(), QSize(48, 48));
    EXPECT_EQ(frames[1].pixelColor(47, 47), half_blue);
}

TEST(IcoEncoding, RejectsFramesThatIcoCannotDescribe) {
    struct Case {
        const char* what;
        QImage frame;
    };
    // Each case breaks a different rule. The null image is 0 by 0, so it would pass both a
    // squareness check and an upper limit; 257 cut down to a byte would read as 1.
    const std::vector<Case> cases = {{"empty", QImage()},
                                     {"not square", filled_frame(32, 16, Qt::red)},
                                     {"larger than 256 px", filled_frame(257, 257, Qt::red)}};
    for (const auto& [what, frame] : cases) {
        SCOPED_TRACE(what);
        // After a good frame, so that a check made only on the first would not do.
        EXPECT_THROW(icon::encode_ico({filled_frame(16, 16, Qt::red), frame}),
                     std::invalid_argument);
    }
}

}  // namespace
}  // namespace pathwick::testkit
