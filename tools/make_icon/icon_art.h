// pathwick's icon, drawn at any size from one 16-unit design.
#pragma once

#include <QImage>

namespace pathwick::icon {

// A square picture, `size` pixels wide, with a transparent outside.
// Sizes that are multiples of 16 keep every straight edge on whole pixels.
QImage draw_icon(int size);

}  // namespace pathwick::icon
