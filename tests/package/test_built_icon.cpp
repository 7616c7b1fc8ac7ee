// The pathwick_icon.ico that the build puts beside the program.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <vector>

#include "ico_directory.h"

namespace pathwick::testkit {
namespace {

// Checks the built icon at two levels: the raw bytes, through the directory that
// read_ico_directory parses, and the pictures Qt's own readers get from the same path. The fixture
// reads the file anew for each test and stops the test if it got no bytes. kFrameSides is the
// shared expectation and is compared in order, so a change to the icon's frames has to be made
// there too.
const QString kIconPath = QStringLiteral(PATHWICK_BUILT_ICON);
// Largest first: the tray icon is made with QImage::load, which reads frame 0.
// 256 px for Explorer's large views, every frame PNG-compressed.
const std::vector<int> kFrameSides = {256, 64, 48, 32, 16};
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A file that cannot be opened gives an empty array, just as an empty file does; SetUp fails on
// both.
QByteArray built_icon() {
    QFile file(kIconPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

class BuiltIcon : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = built_icon();
        ASSERT_FALSE(file_.isEmpty()) << "cannot read " << kIconPath.toStdString();
        directory_ = read_ico_directory(file_);
    }

    QByteArray file_;
    IcoDirectory directory_;
};

TEST_F(BuiltIcon, DirectoryListsTheFramesLargestFirst) {
    EXPECT_EQ(directory_.reserved, 0);
    EXPECT_EQ(directory_.type, 1) << "1 is an icon, 2 a cursor";
    std::vector<int> sides;
    for (const IcoEntry& entry : directory_.entries) {
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.palette_size, 0);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bits_per_pixel, 32);
        sides.push_back(entry.width);
    }
    // Comparing whole vectors checks number, order and sizes at once. An ICO directory stores a
    // side in one byte, with 0 standing for 256, so the entry's width has to arrive here already
    // turned into 256.
    EXPECT_EQ(sides, kFrameSides);
}

TEST_F(BuiltIcon, FramesArePngImagesOfTheirListedSizeBackToBack) {
    // Five entries make an ICO directory of 6 + 5 * 16 = 86 bytes, so the first frame is due at
    // 86; were it 1000 bytes long, the next would be due at 1086.
    quint32 expected_offset = directory_end(directory_);
    for (const IcoEntry& entry : directory_.entries) {
        SCOPED_TRACE("frame of " + std::to_string(entry.width) + " px");
        EXPECT_EQ(entry.data_offset, expected_offset);
        const QByteArray data = entry_data(file_, entry);
        EXPECT_TRUE(data.startsWith(kPngSignature));
        // Data that does not decode as PNG gives a null image, whose size of 0 x 0 fails the next
        // check.
        const QImage frame = QImage::fromData(data, "PNG");
        EXPECT_EQ(frame.size(), QSize(entry.width, entry.height));
        EXPECT_TRUE(frame.hasAlphaChannel());
        // Counts on from the listed offset, not the expected one, so a single gap is reported once
        // and not again for each later frame.
        expected_offset = entry.data_offset + entry.data_size;
    }
    EXPECT_EQ(expected_offset, quint32(file_.size())) << "bytes after the last frame";
}

TEST_F(BuiltIcon, QIconOffersExactlyTheFrameSizes) {
    const QIcon icon(kIconPath);
    ASSERT_FALSE(icon.isNull());
    std::vector<int> sides;
    for (const QSize& size : icon.availableSizes()) {
        EXPECT_EQ(size.width(), size.height());
        sides.push_back(size.width());
    }
    // Sorted so that the order in which QIcon lists its sizes does not matter; a size listed twice
    // still fails.
    std::sort(sides.begin(), sides.end(), std::greater<>());
    EXPECT_EQ(sides, kFrameSides);
    for (int side : kFrameSides) {
        EXPECT_EQ(icon.pixmap(side).size(), QSize(side, side));
    }
}

TEST_F(BuiltIcon, QImageLoadsTheLargestFrame) {
    QImage image;
    ASSERT_TRUE(image.load(kIconPath));
    EXPECT_EQ(image.size(), QSize(kFrameSides.front(), kFrameSides.front()));
}

// Alpha of the corner pixel and of the centre pixel.
std::pair<int, int> corner_and_centre_alpha(const QImage& frame) {
    // The width serves for both coordinates, so the frame must be square; the caller asserts its
    // size first. A 16 px frame is sampled at (8, 8).
    const int middle = frame.width() / 2;
    return {qAlpha(frame.pixel(0, 0)), qAlpha(frame.pixel(middle, middle))};
}

// The mean difference per colour channel, 0 to 255.
double mean_difference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    // A 16 px frame has 16 * 16 * 4 = 1024 channel values, so a limit of 4.0 means a total below
    // 4096. The loops follow the size of `a`, so `b` must be at least as large.
    return total / (4.0 * left.width() * left.height());
}

// Every frame is the same picture: the largest one shrunk comes out close to
// each smaller one, which a frame drawn at the wrong scale or left blank would not.
TEST_F(BuiltIcon, EveryFrameShowsTheSamePicture) {
    QImageReader reader(kIconPath);
    ASSERT_EQ(reader.imageCount(), int(kFrameSides.size()));
    // Read before any jump, this is frame 0, which the loop then shrinks to each side.
    const QImage largest = reader.read();
    ASSERT_EQ(largest.size(), QSize(kFrameSides.front(), kFrameSides.front()));
    for (std::size_t i = 0; i < kFrameSides.size(); ++i) {
        const int side = kFrameSides[i];
        SCOPED_TRACE("frame of " + std::to_string(side) + " px");
        // Jumping by index also goes back to frame 0, so the first round compares the largest
        // frame with itself.
        ASSERT_TRUE(reader.jumpToImage(int(i)));
        const QImage frame = reader.read();
        ASSERT_EQ(frame.size(), QSize(side, side));
        const auto [corner, centre] = corner_and_centre_alpha(frame);
        EXPECT_LT(corner, 128) << "the rounded corner is see-through";
        EXPECT_EQ(centre, 255);
        const QImage shrunk =
            largest.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(mean_difference(frame, shrunk), 4.0);
    }
}

}  // namespace
}  // namespace pathwick::testkit
