/*
 * Turns an ICO file made of PNG images into a QIcon that decodes a picture only when it is drawn.
 * The parser checks the file's directory and cuts out each compressed image with its size; the
 * engine then picks the best source for a request, decodes it and scales it down if needed. Small
 * decoded pictures stay in the engine for the next request. Both halves read images through the
 * same helper, which is tied to the PNG format.
 */
#include "app/desktop/png_sizes_icon.h"

#include <QBuffer>
#include <QIconEngine>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <cstdint>
#include <map>
#include <utility>

namespace pathwick {
namespace {

// Pictures up to this side are kept once decoded (the tray repaints its
// own often); larger ones are decoded each time a window asks.
constexpr int kLargestKept = 64;

// Starts at the last byte, the most significant: the bytes 10 27 (hex) give 0x27, then 0x2710,
// which is 10000. The cast to an unsigned byte keeps values from 0x80 up from being sign-extended.
// The caller checks that the bytes exist, and width is at most 4.
std::uint32_t little_endian(const QByteArray& bytes, qsizetype at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

// Without guessing the format, which would ask every plugin first.
template <typename Use>
auto through_png_reader(QByteArray png, Use use) {
    // The buffer points at the by-value parameter, which outlives the reader. What `use` returns
    // must not refer to the reader, which ends with this call.
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return use(reader);
}

// Needs at least one size, as chosen() takes the first without a test; icon_of_png_sizes sees to
// that. Mode and state do not change the picture.
class PngSizesEngine : public QIconEngine {
  public:
    explicit PngSizesEngine(std::vector<PngSize> sizes) : sizes_(std::move(sizes)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The rectangle is in logical units: 22x22 on a screen of ratio 2 asks for a 44x44
        // picture, which is drawn into the 22x22 rectangle and stays sharp.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSize found = chosen(size).size;
        // Never larger than asked for, as Qt's own engines answer.
        if (found.width() <= size.width() && found.height() <= size.height()) return found;
        return found.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const PngSize& source = chosen(size);
        QPixmap picture = picture_of(source);
        const QSize shown = actualSize(size, mode, state);
        // A picture that could not be decoded is returned null, not scaled.
        if (picture.isNull() || picture.size() == shown) return picture;
        return picture.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> found;
        for (const PngSize& size : sizes_) found << size.size;
        return found;
    }

    // The copy takes along the pictures already decoded; QPixmap shares its data, so this costs
    // little.
    QIconEngine* clone() const override { return new PngSizesEngine(*this); }
    QString key() const override { return QStringLiteral("pathwick.png_sizes"); }
    bool isNull() override { return sizes_.empty(); }

  private:
    // The smallest size at least as large as `size`; the largest when none is.
    const PngSize& chosen(const QSize& size) const {
        // With sides 16, 32 and 64, a request for 22 gets 32 and one for 100 gets 64. The sizes
        // may come in any order, and of equal widths the first wins.
        const PngSize* best = nullptr;
        const PngSize* largest = &sizes_.front();
        for (const PngSize& candidate : sizes_) {
            if (candidate.size.width() > largest->size.width()) largest = &candidate;
            if (candidate.size.width() < size.width() || candidate.size.height() < size.height())
                continue;
            if (!best || candidate.size.width() < best->size.width()) best = &candidate;
        }
        return best ? *best : *largest;
    }

    QPixmap picture_of(const PngSize& source) {
        const int side = source.size.width();
        if (const auto kept = kept_.find(side); kept != kept_.end()) return kept->second;
        QPixmap picture = QPixmap::fromImage(
            through_png_reader(source.png, [](QImageReader& reader) { return reader.read(); }));
        // A failed decode is not kept, so the next request tries again.
        if (side <= kLargestKept && !picture.isNull()) kept_.emplace(side, picture);
        return picture;
    }

    std::vector<PngSize> sizes_;
    std::map<int, QPixmap> kept_;
};

}  // namespace

// All or nothing: one entry that is out of bounds, not a PNG or without a valid size makes the
// whole result empty.
std::vector<PngSize> png_sizes_of_ico(const QByteArray& file) {
    constexpr qsizetype kHeader = 6;
    constexpr qsizetype kEntry = 16;
    static const QByteArray png_signature("\x89PNG\r\n\x1a\n", 8);
    if (file.size() < kHeader || little_endian(file, 0, 2) != 0 || little_endian(file, 2, 2) != 1) {
        return {};
    }
    const qsizetype count = little_endian(file, 4, 2);
    // Checked before any entry is read: three entries need 6 + 3 * 16 = 54 bytes.
    if (count == 0 || file.size() < kHeader + count * kEntry) return {};
    std::vector<PngSize> sizes;
    for (qsizetype entry = 0; entry < count; ++entry) {
        const qsizetype at = kHeader + entry * kEntry;
        const qsizetype length = little_endian(file, at + 8, 4);
        const qsizetype offset = little_endian(file, at + 12, 4);
        // The offset is tested first, so that the subtraction cannot go below zero; adding offset
        // and length is avoided, as the sum could overflow a narrow type.
        if (offset > file.size() || length > file.size() - offset) return {};
        QByteArray png = file.mid(offset, length);
        if (!png.startsWith(png_signature)) return {};
        const QSize size =
            through_png_reader(png, [](QImageReader& reader) { return reader.size(); });
        if (!size.isValid() || size.isEmpty()) return {};
        sizes.push_back({size, std::move(png)});
    }
    return sizes;
}

QIcon icon_of_png_sizes(std::vector<PngSize> sizes) {
    if (sizes.empty()) return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new PngSizesEngine(std::move(sizes)));
}

}  // namespace pathwick
