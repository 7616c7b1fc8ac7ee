// A reader for the ICO directory, written apart from the encoder so that the
// tests check the file against the format rather than against itself.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

namespace pathwick::testkit {

struct IcoEntry {
    int width = 0;  // 1 to 256; the file stores 256 as 0
    int height = 0;
    int palette_size = 0;
    int planes = 0;
    int bits_per_pixel = 0;
    quint32 data_size = 0;
    quint32 data_offset = 0;
};

struct IcoDirectory {
    int reserved = 0;
    int type = 0;
    std::vector<IcoEntry> entries;
};

// Throws std::runtime_error when the file is too short for the entries it
// announces.
IcoDirectory read_ico_directory(const QByteArray& file);

// The frame's own bytes; throws std::runtime_error when they run past the end.
QByteArray entry_data(const QByteArray& file, const IcoEntry& entry);

// Where the data may start at the earliest: right after the directory.
quint32 directory_end(const IcoDirectory& directory);

}  // namespace pathwick::testkit
