#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_home.h"

// What the install-tree and package checks share: commands run in a private
// home, and the texts they read.
namespace pathwick::testkit {

// Runs a command with the home's HOME and XDG folders, in its working folder.
CommandResult run_in(const TempHome& home, const std::vector<std::string>& command,
                     milliseconds time_limit = kDefaultWait);
// The command's status and output, for a failure message.
std::string describe(const CommandResult& result);

// Every line of `text`, without its line break.
std::vector<std::string> lines_of(const std::string& text);
bool has_line(const std::string& text, const std::string& line);
// The lines of one [Section] of a desktop entry.
std::string desktop_section(const std::string& entry, const std::string& section);

// A PNG's width, height, bit depth and colour type, read from its header;
// all 0 when the file is no PNG.
struct PngHeader {
    unsigned width = 0;
    unsigned height = 0;
    int bit_depth = 0;
    int colour_type = 0;  // 6: RGBA
};
PngHeader read_png_header(const std::filesystem::path& path);

}  // namespace pathwick::testkit
