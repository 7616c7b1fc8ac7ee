#pragma once

#include <QString>

class QWidget;

namespace pathwick {

// The program's colours; set once at start-up and used by every window and
// dialog of its own. Message boxes, prompts, pickers and the tree keep Qt's look.
struct ThemeColours {
    QString bg_color = "#2C2C2C";
    QString fg_color = "#FFFFFF";
    QString button_color = "#3A3A3A";
    QString hover_color = "#4A4A4A";
    QString input_bg_color = "#3A3A3A";
    QString input_fg_color = "#FFFFFF";
};

// Paints `widget`'s background without a style sheet, so that windows opened
// on top of it (message boxes) keep Qt's own look.
void set_background(QWidget* widget, const QString& color);

// Style sheet for a container whose buttons, labels and entries use the theme.
// Applied to frames and our own dialogs only, never to the main window itself.
QString themed_style_sheet(const ThemeColours& colours);

}  // namespace pathwick
