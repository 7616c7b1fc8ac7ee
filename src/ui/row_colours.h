#pragma once

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

namespace pathwick {

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast_ratio(const QColor& first, const QColor& second);

// The least a row's text keeps against the tree's background.
inline constexpr double kReadableContrast = 4.5;

// `colour` itself when it reads well on `base`; otherwise the nearest shade of
// its hue that does: lighter on a dark base, darker on a light one.
QColor readable_on(const QColor& colour, const QColor& base);

// Paints the tree's rows with their tag colours ("blue" files, "green"
// folders) made readable on the tree's own background, which a dark desktop
// theme turns dark; a path cut to its column loses its middle, not its end.
class RowColourDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Public so that what a row is painted with can be read back.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace pathwick
