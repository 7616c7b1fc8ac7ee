#include "icon_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace pathwick::icon {
namespace {

// The design lives on a 16 by 16 grid; whole-unit coordinates land on whole
// pixels at every size we write, which keeps the 16 px frame sharp.
constexpr qreal kGrid = 16.0;

const QColor kTeal(0x0f, 0x5c, 0x63);
const QColor kSheet(0xff, 0xff, 0xff);
const QColor kFold(0xa8, 0xd0, 0xcc);
const QColor kFolderBody(0xf4, 0xb9, 0x42);
const QColor kFolderTab(0xd8, 0x8f, 0x1f);

void draw_background(QPainter& painter) {
    painter.setBrush(kTeal);
    painter.drawRoundedRect(QRectF(0, 0, kGrid, kGrid), 3, 3);
}

// A note sheet whose top right corner is folded over.
void draw_sheet(QPainter& painter) {
    const QPolygonF outline({{3, 2}, {9, 2}, {12, 5}, {12, 14}, {3, 14}});
    painter.setBrush(kSheet);
    painter.drawPolygon(outline);

    const QPolygonF fold({{9, 2}, {9, 5}, {12, 5}});
    painter.setBrush(kFold);
    painter.drawPolygon(fold);

    // Two written lines; the lower one stops short of the folder.
    painter.setBrush(kTeal);
    painter.drawRect(QRectF(5, 6, 5, 1));
    painter.drawRect(QRectF(5, 8, 2, 1));
}

// The folder the note is about, in the lower right corner. A ring of the
// background colour keeps it apart from the white sheet even at 16 px.
void draw_folder(QPainter& painter) {
    painter.setBrush(kTeal);
    painter.drawRect(QRectF(8, 9, 7, 6));

    painter.setBrush(kFolderTab);
    painter.drawRect(QRectF(9, 10, 3, 1));
    painter.setBrush(kFolderBody);
    painter.drawRect(QRectF(9, 11, 5, 3));
}

}  // namespace

QImage draw_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(size / kGrid, size / kGrid);
    draw_background(painter);
    draw_sheet(painter);
    draw_folder(painter);
    return image;
}

}  // namespace pathwick::icon
