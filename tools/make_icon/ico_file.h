// Windows ICO files with several frames, each stored as a PNG image.
#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

namespace pathwick::icon {

// The image as a PNG file. Throws std::runtime_error when Qt cannot encode it.
QByteArray encode_png(const QImage& image);

// The whole file: an ICONDIR header, one ICONDIRENTRY per frame in the given
// order, then the frames' PNG data. Readers that pick a single image (such as
// QImage::load) take the first frame. Throws std::invalid_argument for a frame
// that is not square or is larger than 256 px, which ICO cannot describe.
QByteArray encode_ico(const std::vector<QImage>& frames);

}  // namespace pathwick::icon
