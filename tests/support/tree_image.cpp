#include "support/tree_image.h"

#include <algorithm>
#include <cstdint>

namespace pathwick::testkit {
namespace {

// Where the tree's background is looked for, from the window's right edge:
// the tree stops 10 px short of it, and a vertical scroll bar, when the rows
// overflow, takes the next 15 or so; short notes leave the rest of the last
// column bare.
constexpr int kProbesFromRight[] = {25, 45, 65};
constexpr int kMinimumTreeHeight = 100;
constexpr int kMinimumTreeWidth = 200;

int channel(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

int darkest_channel(std::uint32_t pixel) {
    return std::min({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)});
}

bool is_background(std::uint32_t pixel) {
    return darkest_channel(pixel) >= 0xF0;
}

// The core of a glyph, in black, blue or green alike; not its anti-aliased rim.
bool is_ink(std::uint32_t pixel) {
    return darkest_channel(pixel) < 0x90;
}

struct Span {
    int begin = 0;
    int end = 0;
    int length() const { return end - begin; }
};

Span longest_background_run(const Image& image, int x) {
    Span best;
    Span current;
    for (int y = 0; y < image.height; ++y) {
        if (!is_background(image.at(x, y))) {
            current = {y + 1, y + 1};
            continue;
        }
        current.end = y + 1;
        if (current.length() > best.length()) best = current;
    }
    return best;
}

// Along a line of bare background, from `x` out to both sides.
Span background_extent(const Image& image, int x, int y) {
    Span extent{x, x + 1};
    while (extent.begin > 0 && is_background(image.at(extent.begin - 1, y))) --extent.begin;
    while (extent.end < image.width && is_background(image.at(extent.end, y))) ++extent.end;
    return extent;
}

bool line_has_ink(const Image& image, int y, Span columns) {
    for (int x = columns.begin; x < columns.end; ++x) {
        if (is_ink(image.at(x, y))) return true;
    }
    return false;
}

// The highlight is a shaded blue, about (48, 141, 200); blue or green text
// and its anti-aliased rim on white keep red and green, or red and blue, level.
bool is_highlight(std::uint32_t pixel) {
    const int red = channel(pixel, 16);
    const int green = channel(pixel, 8);
    const int blue = channel(pixel, 0);
    return green - red > 0x40 && blue - green > 0x20;
}

// A highlighted line runs across the columns, hundreds of pixels; text, even
// in the highlight's colours, never fills that much of a line.
constexpr int kMinimumHighlightWidth = 200;

bool line_is_highlighted(const Image& image, int y) {
    int highlighted = 0;
    for (int x = 0; x < image.width; ++x) {
        if (is_highlight(image.at(x, y))) ++highlighted;
    }
    return highlighted >= kMinimumHighlightWidth;
}

// The tree column ends this far into the window: the tree's 10 px padding,
// its frame and its 200 px column. Section names start well left of it, the
// first data column's text well right of it.
constexpr int kTreeColumnEndX = 212;

// The highlighted text is drawn in the style's light highlighted-text colour.
bool is_highlighted_text(std::uint32_t pixel) {
    return darkest_channel(pixel) >= 0xC0;
}

bool band_has_text(const Image& image, RowBand band, int from_x, int to_x) {
    for (int y = band.top; y < band.bottom; ++y) {
        for (int x = from_x; x < std::min(to_x, image.width); ++x) {
            if (is_highlighted_text(image.at(x, y))) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<RowKind> selected_row_kind(const Image& window) {
    const std::optional<RowBand> band = find_selected_row(window);
    if (!band) return std::nullopt;
    // Only inside the highlight: the branch area left of it and the bare
    // background right of the last column are light too.
    int first = window.width;
    int last = -1;
    for (int x = 0; x < window.width; ++x) {
        if (!is_highlight(window.at(x, band->middle()))) continue;
        first = std::min(first, x);
        last = x;
    }
    const bool in_tree_column = band_has_text(window, *band, first, kTreeColumnEndX - 4);
    const bool in_data_columns = band_has_text(window, *band, kTreeColumnEndX + 2, last + 1);
    if (in_tree_column == in_data_columns) return std::nullopt;
    return in_tree_column ? RowKind::section : RowKind::below_section;
}

std::vector<RowBand> find_selected_rows(const Image& window) {
    std::vector<RowBand> bands;
    bool in_band = false;
    for (int y = 0; y < window.height; ++y) {
        const bool highlighted = line_is_highlighted(window, y);
        if (highlighted && !in_band) bands.push_back(RowBand{y, y});
        if (highlighted) bands.back().bottom = y + 1;
        in_band = highlighted;
    }
    return bands;
}

std::optional<RowBand> find_selected_row(const Image& window) {
    const std::vector<RowBand> bands = find_selected_rows(window);
    if (bands.empty()) return std::nullopt;
    return bands.front();
}

std::optional<int> count_tree_text_rows(const Image& window) {
    Span lines;
    Span columns;
    for (const int from_right : kProbesFromRight) {
        const int probe_x = window.width - from_right;
        if (probe_x <= 0) return std::nullopt;
        lines = longest_background_run(window, probe_x);
        if (lines.length() < kMinimumTreeHeight) continue;
        // A line between two rows, or below the last row of a short tree, is
        // bare from edge to edge: the widest bare line is the tree's width.
        columns = Span{};
        for (int y = lines.begin; y < lines.end; ++y) {
            const Span extent = background_extent(window, probe_x, y);
            if (extent.length() > columns.length()) columns = extent;
        }
        if (columns.length() >= kMinimumTreeWidth) break;
    }
    if (lines.length() < kMinimumTreeHeight || columns.length() < kMinimumTreeWidth) {
        return std::nullopt;
    }

    int rows = 0;
    bool in_row = false;
    for (int y = lines.begin; y < lines.end; ++y) {
        const bool ink = line_has_ink(window, y, columns);
        if (ink && !in_row) ++rows;
        in_row = ink;
    }
    return rows;
}

}  // namespace pathwick::testkit
