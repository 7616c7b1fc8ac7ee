#pragma once

#include <QByteArray>
#include <QIcon>
#include <QSize>
#include <vector>

// The program's icon as its file holds it: one PNG image per size, each
// decoded only when a picture of about its size is asked for. A hidden
// program's tray wants one small size; the largest (a quarter of a megabyte
// decoded) waits for a window to show.
namespace pathwick {

struct PngSize {
    QSize size;      // as the image's header says
    QByteArray png;  // the image, still compressed
};

// The sizes of an ICO file whose every entry is a PNG image, their headers
// read by Qt's own PNG reader; nothing when the file is not such a one. Read
// through the ICO plugin, each PNG entry would be offered to every other
// image plugin first, loading them all.
std::vector<PngSize> png_sizes_of_ico(const QByteArray& file);

// An icon of those sizes; a size asked for is drawn from the smallest that
// is at least as large, else from the largest.
QIcon icon_of_png_sizes(std::vector<PngSize> sizes);

}  // namespace pathwick
