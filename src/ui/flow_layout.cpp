/*
 * Wraps items into rows with one routine, arrange(): heightForWidth() runs it only to measure and
 * setGeometry() runs it to place, so both break rows by the same rule. The layout owns the items
 * in items_ until takeAt() gives one up, and the destructor deletes what remains.
 */
#include "ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace pathwick {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // QList::takeAt() needs a valid index, while callers of a layout's takeAt() go on until null
    // comes back, as the destructor's loop does.
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // Height 0 is enough here, since arrange() uses only the area's left, top and right edges.
    return arrange(QRect(0, 0, width, 0), false);
}

// As narrow as the widest item: everything else can go in further rows.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// Everything in one row.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (width > 0) width += spacing_;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    for (QLayoutItem* item : items_) {
        const QSize size = item->sizeHint();
        // QRect::right() is x + width - 1, hence the + 1: in an area 100 wide from 0, with spacing
        // 10, a second item of width 45 starts at 55, ends at 100 and stays. An item at the row's
        // start does not wrap, however wide, as a new row would give it no more room.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += row_height + spacing_;
            row_height = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + spacing_;
        row_height = std::max(row_height, size.height());
    }
    return y + row_height - rect.y() + contentsMargins().bottom();
}

}  // namespace pathwick
