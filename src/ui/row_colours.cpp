/*
 * Tag colours are fixed while the tree's background follows the desktop theme, so each row's
 * colour is checked against the background as its style option is set up. The delegate takes the
 * row's foreground and the palette's base, and readable_on shifts only the lightness until
 * contrast_ratio reaches kReadableContrast.
 */
#include "ui/row_colours.h"

#include <algorithm>
#include <cmath>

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
    // At a luminance of about 0.18, white and black contrast equally: 1.05 / 0.23 is 4.57 and 0.23
    // / 0.05 is 4.6. Stepping away from the base therefore always has an end that passes 4.5.
    const bool dark_base = luminance(base) < 0.18;
    const double step = dark_base ? kLightnessStep : -kLightnessStep;
    QColor shade = colour.toHsl();
    for (double lightness = shade.lightnessF(); lightness >= 0.0 && lightness <= 1.0;
         lightness += step) {
        shade.setHslF(shade.hslHueF(), shade.hslSaturationF(), lightness);
        if (contrast_ratio(shade, base) >= kReadableContrast) return shade.toRgb();
    }
    // Reached when the steps leave the range 0 to 1 before any shade passes.
    return dark_base ? QColor(Qt::white) : QColor(Qt::black);
}

void RowColourDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant tag = index.data(Qt::ForegroundRole);
    if (!tag.canConvert<QBrush>()) return;
    const QColor base = option->palette.color(QPalette::Base);
    option->palette.setColor(QPalette::Text, readable_on(tag.value<QBrush>().color(), base));
}

}  // namespace pathwick
