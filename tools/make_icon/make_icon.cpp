// Draws pathwick's icon and writes it in the two forms the program needs:
//   make_icon ICO_FILE THEME_DIR
// ICO_FILE gets the 256, 64, 48, 32 and 16 px frames (the program's window and
// tray icon, Explorer's large views); THEME_DIR gets a hicolor tree, THEME_DIR/NxN/apps/pathwick.png.
//
// Only QImage and QPainter are used, with no QGuiApplication, so the tool runs
// without any display.
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "ico_file.h"
#include "icon_art.h"

namespace {

// Largest first: QImage::load, which the tray icon uses, reads the first
// frame, and a large picture scales down to the tray's size better than a
// small one scales up.
const std::vector<int> kIcoSides = {256, 64, 48, 32, 16};
const std::vector<int> kThemeSides = {16, 32, 48, 64, 128, 256};

void save_file(const QString& path, const QByteArray& contents) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create " + folder.toStdString());
    }
    // QSaveFile: an interrupted build never leaves half an icon behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

void write_ico(const QString& path) {
    std::vector<QImage> frames;
    for (int side : kIcoSides) frames.push_back(pathwick::icon::draw_icon(side));
    save_file(path, pathwick::icon::encode_ico(frames));
}

void write_theme_pngs(const QString& theme_dir) {
    for (int side : kThemeSides) {
        const QString path = QStringLiteral("%1/%2x%2/apps/pathwick.png").arg(theme_dir).arg(side);
        save_file(path, pathwick::icon::encode_png(pathwick::icon::draw_icon(side)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icon ICO_FILE THEME_DIR\n";
        return 2;
    }
    try {
        write_ico(QString::fromLocal8Bit(argv[1]));
        write_theme_pngs(QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& error) {
        std::cerr << "make_icon: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
