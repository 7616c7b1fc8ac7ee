/*
 * Works out the text colour and the shortened path a tree row is painted with. initStyleOption
 * takes the row's tag colour from the foreground role and passes it to readable_on, which tries
 * shades against the palette's base colour by contrast_ratio. Nothing is kept between rows, so
 * each call follows the palette it is given.
 */
#include "ui/row_colours.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/path_elision.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

// Relative luminance, as the contrast ratio defines it.
double luminance(const QColor& colour) {
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

constexpr double kLightnessStep = 0.01;

}  // namespace

double contrast_ratio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readable_on(const QColor& colour, const QColor& base) {
    if (contrast_ratio(colour, base) >= kReadableContrast) return colour;
    // At 0.18 both ends still reach 4.5: white gives 1.05 / 0.23, about 4.57, and black 0.23 /
    // 0.05 = 4.6. The fallback after the loop is therefore readable on either kind of base.
    const bool dark_base = luminance(base) < 0.18;
    const double step = dark_base ? kLightnessStep : -kLightnessStep;
    QColor shade = colour.toHsl();
    // Starts at the colour's own lightness and stops at the first shade that passes, so the tag
    // changes as little as the step allows.
    for (double lightness = shade.lightnessF(); lightness >= 0.0 && lightness <= 1.0;
         lightness += step) {
        shade.setHslF(shade.hslHueF(), shade.hslSaturationF(), lightness);
        if (contrast_ratio(shade, base) >= kReadableContrast) return shade.toRgb();
    }
    return dark_base ? QColor(Qt::white) : QColor(Qt::black);
}

void RowColourDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    // Fills in the text and palette that the steps below read and overwrite, so it comes first.
    QStyledItemDelegate::initStyleOption(option, index);
    // A path too long for its column keeps its start and its file name.
    if (index.column() == kFilepathColumn) {
        option->textElideMode = Qt::ElideMiddle;
        // Without a rect or a widget there is no width to measure, and the text stays whole.
        if (option->rect.isValid() && option->widget) {
            const QStyle* style = option->widget->style();
            // As the style lays the text out: its room less a margin each side.
            const int margin =
                style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
            const int room =
                style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget).width() -
                2 * margin;
            option->text = elide_path(option->text, option->fontMetrics, room);
        }
    }
    const QVariant tag = index.data(Qt::ForegroundRole);
    // A row without a tag colour keeps the palette's own text colour.
    if (!tag.canConvert<QBrush>()) return;
    const QColor base = option->palette.color(QPalette::Base);
    option->palette.setColor(QPalette::Text, readable_on(tag.value<QBrush>().color(), base));
}

}  // namespace pathwick
