// The program's icon read from its file one size at a time: every size the
// file holds comes back as that size's own picture, a size in between is
// drawn from the next larger one (never enlarged), and a file that is not all
// PNG sizes gives none, to be read whole by Qt's ICO reader instead.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <vector>

#include "app/desktop/png_sizes_icon.h"

using namespace pathwick;

namespace {

QByteArray built_icon() {
    QFile file(QFileInfo(QStringLiteral(PATHWICK_BINARY)).dir().filePath("pathwick_icon.ico"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the program shows for a PNG picture, made the plain way.
QImage shown(const QByteArray& png) {
    return QPixmap::fromImage(QImage::fromData(png, "PNG")).toImage();
}

const PngSize* of_side(const std::vector<PngSize>& sizes, int side) {
    for (const PngSize& size : sizes) {
        if (size.size == QSize(side, side)) return &size;
    }
    return nullptr;
}

void put_le32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

class IconSizesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void each_size_is_its_own_picture();
    void a_size_between_comes_from_the_next_larger_data();
    void a_size_between_comes_from_the_next_larger();
    void a_file_not_all_png_sizes_gives_none_data();
    void a_file_not_all_png_sizes_gives_none();

  private:
    QByteArray file_;
    std::vector<PngSize> sizes_;
};

void IconSizesTest::initTestCase() {
    file_ = built_icon();
    QVERIFY2(!file_.isEmpty(), "no pathwick_icon.ico beside the program");
    sizes_ = png_sizes_of_ico(file_);
}

void IconSizesTest::each_size_is_its_own_picture() {
    std::vector<int> sides;
    for (const PngSize& size : sizes_) sides.push_back(size.size.width());
    QCOMPARE(sides, (std::vector<int>{256, 64, 48, 32, 16}));
    QIcon icon = icon_of_png_sizes(sizes_);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes().size(), qsizetype(sides.size()));
    for (const PngSize& size : sizes_) {
        QVERIFY(icon.availableSizes().contains(size.size));
        QCOMPARE(icon.pixmap(size.size).toImage(), shown(size.png));
    }
}

void IconSizesTest::a_size_between_comes_from_the_next_larger_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("given");
    QTest::newRow("between 32 and 48") << 40 << 48 << 40;
    QTest::newRow("between 16 and 32") << 20 << 32 << 20;
    QTest::newRow("below the smallest") << 8 << 16 << 8;
    QTest::newRow("above the largest, not enlarged") << 512 << 256 << 256;
}

void IconSizesTest::a_size_between_comes_from_the_next_larger() {
    QFETCH(int, asked);
    QFETCH(int, from);
    QFETCH(int, given);
    const PngSize* source = of_side(sizes_, from);
    QVERIFY(source);
    const QPixmap picture = icon_of_png_sizes(sizes_).pixmap(QSize(asked, asked));
    QCOMPARE(picture.size(), QSize(given, given));
    const QImage expected = QPixmap::fromImage(QImage::fromData(source->png, "PNG"))
                                .scaled(given, given, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .toImage();
    QCOMPARE(picture.toImage(), expected);
}

void IconSizesTest::a_file_not_all_png_sizes_gives_none_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray icon = built_icon();
    // The directory's first entry: its length at 14, its offset at 18.
    const quint32 first_offset =
        static_cast<quint8>(icon[18]) | static_cast<quint8>(icon[19]) << 8 |
        static_cast<quint8>(icon[20]) << 16 | static_cast<quint8>(icon[21]) << 24;
    QByteArray not_png = icon;
    not_png[first_offset + 1] = 'B';
    QByteArray past_the_end = icon;
    put_le32(past_the_end, 18, static_cast<quint32>(icon.size()) + 1);
    QByteArray no_header = icon;
    // The first entry's header chunk, after the signature and its length, renamed.
    no_header[first_offset + 12] = 'X';
    const quint32 first_length =
        static_cast<quint8>(icon[14]) | static_cast<quint8>(icon[15]) << 8 |
        static_cast<quint8>(icon[16]) << 16 | static_cast<quint8>(icon[17]) << 24;
    QTest::newRow("a PNG file itself") << icon.mid(first_offset, first_length);
    QTest::newRow("an entry that is not PNG") << not_png;
    QTest::newRow("an entry past the end of the file") << past_the_end;
    QTest::newRow("an entry with no PNG header") << no_header;
    QTest::newRow("cut inside the directory") << icon.left(20);
    QTest::newRow("empty") << QByteArray();
}

void IconSizesTest::a_file_not_all_png_sizes_gives_none() {
    QFETCH(QByteArray, file);
    QVERIFY(png_sizes_of_ico(file).empty());
    QVERIFY(icon_of_png_sizes(png_sizes_of_ico(file)).isNull());
}

QTEST_MAIN(IconSizesTest)
#include "test_icon_sizes.moc"
