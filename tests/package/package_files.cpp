/*
 * Runs commands for the package checks and picks apart the texts and files they yield. run_in()
 * builds on the test's own environment, with the home's variables put over it. The text helpers
 * all split through lines_of(), so they agree on what a line is.
 */
#include "package_files.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pathwick::testkit {

CommandResult run_in(const TempHome& home, const std::vector<std::string>& command,
                     milliseconds time_limit) {
    std::vector<std::string> changes = {"DESTDIR"};  // unset: installs go where asked
    for (const auto& [name, value] : home.variables()) changes.push_back(name + "=" + value);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    // env changes the folder in the child only; the test's own working folder stays as it is.
    std::vector<std::string> in_work_dir = {"env", "-C", home.work_dir().string()};
    in_work_dir.insert(in_work_dir.end(), command.begin(), command.end());
    return run_command(in_work_dir, with_overrides(std::move(environment), changes), home.root(),
                       time_limit);
}

std::string describe(const CommandResult& result) {
    return "status " + std::to_string(result.status) + "\n" + result.out + result.err;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty line: "a\nb\n" gives two lines, and an empty text gives
    // none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& each : lines_of(text))
        if (each == line) return true;
    return false;
}

std::string desktop_section(const std::string& entry, const std::string& section) {
    std::string lines;
    bool inside = false;
    for (const std::string& line : lines_of(entry)) {
        // Every header line decides anew, so the section ends at the next '['. Its own header is
        // part of the result.
        if (!line.empty() && line.front() == '[') inside = line == "[" + section + "]";
        if (inside) lines += line + "\n";
    }
    return lines;
}

PngHeader read_png_header(const std::filesystem::path& path) {
    // The signature, then the IHDR chunk: length, type, width, height, depth, colour type.
    constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::ifstream file(path, std::ios::binary);
    unsigned char bytes[26] = {};
    // A missing file and one shorter than 26 bytes both end here, with all fields 0.
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return {};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), bytes)) return {};
    if (std::string(reinterpret_cast<char*>(bytes + 12), 4) != "IHDR") return {};
    const auto big_endian = [&](int at) {
        return (unsigned{bytes[at]} << 24) | (unsigned{bytes[at + 1]} << 16) |
               (unsigned{bytes[at + 2]} << 8) | unsigned{bytes[at + 3]};
    };
    // The width follows 8 bytes of signature, 4 of length and 4 of type, hence 16. The bytes 00 00
    // 01 00 give 256.
    return {big_endian(16), big_endian(20), bytes[24], bytes[25]};
}

}  // namespace pathwick::testkit
