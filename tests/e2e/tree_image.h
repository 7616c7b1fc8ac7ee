#pragma once

#include <optional>

#include "x_client.h"

namespace pathwick::e2e {

// The rows of text that the main window's tree shows, counted in a capture of
// the window (XClient::capture): sections and the rows below them alike. The
// tree is found as the window's white area (its right part, beyond the last
// column, holds no text); a row is a band of lines with dark pixels in it.
// nullopt when no such area is found. Only for the first screenful of rows,
// and only while no row is selected (a selected row is not white).
std::optional<int> count_tree_text_rows(const Image& window);

}  // namespace pathwick::e2e
