#pragma once

#include <optional>
#include <vector>

#include "support/x_client.h"

namespace pathwick::testkit {

// The rows of text that the main window's tree shows, counted in a capture of
// the window (XClient::capture): sections and the rows below them alike. The
// tree is found as the window's white area (its right part, beyond the last
// column, holds no text); a row is a band of lines with dark pixels in it.
// nullopt when no such area is found. Only for the rows on screen, and only
// while no row is selected (a selected row is not white).
std::optional<int> count_tree_text_rows(const Image& window);

// Lines of a capture, [top, bottom).
struct RowBand {
    int top = 0;
    int bottom = 0;
    int middle() const { return (top + bottom) / 2; }
};

// The tree's selected row, found by its highlight (the style's blue, drawn
// across every column while the tree has the focus), in the capture's
// coordinates. nullopt when no row is highlighted.
std::optional<RowBand> find_selected_row(const Image& window);
// Every highlighted row, from the top.
std::vector<RowBand> find_selected_rows(const Image& window);

// What the selected row is, from where its text lies in the highlight: a
// section row has its text in the tree column only, the rows below sections
// in the data columns only. nullopt when no row is highlighted or it shows no
// text.
enum class RowKind { section, below_section };
std::optional<RowKind> selected_row_kind(const Image& window);

}  // namespace pathwick::testkit
