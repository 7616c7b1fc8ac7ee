/*
 * Applies the theme in two ways: a palette colour for one widget's background, and a style sheet
 * for the controls inside a container.
 */
#include "ui/theme.h"

#include <QPalette>
#include <QWidget>

namespace pathwick {

void set_background(QWidget* widget, const QString& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(color));
    widget->setPalette(palette);
    // Without this a child widget would let its parent's background show through.
    widget->setAutoFillBackground(true);
}

// The numbers follow the order of the arguments, so %3, the hover colour, also draws the buttons'
// normal border.
QString themed_style_sheet(const ThemeColours& c) {
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
               " padding: 4px 10px; }"
               "QPushButton:hover, QPushButton:pressed { background-color: %3; }"
               // The button the keyboard is on stands out: Space presses it.
               "QPushButton:focus { border: 1px solid %2; }"
               "QLabel { background-color: %4; color: %2; }"
               "QLineEdit, QPlainTextEdit { background-color: %5; color: %6; }")
        .arg(c.button_color, c.fg_color, c.hover_color, c.bg_color, c.input_bg_color,
             c.input_fg_color);
}

}  // namespace pathwick
