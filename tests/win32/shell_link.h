#pragma once

#include <filesystem>
#include <optional>
#include <string>

// What a Windows shortcut (.lnk, the Shell Link format) runs, read from the
// file as Explorer would: the target, its arguments and its "Start in".
namespace pathwick::testkit {

struct ShellLink {
    std::string target;  // the local path, as Windows writes it
    std::string arguments;
    std::string working_directory;
};

// Nothing when the file is missing or not a shortcut with a local target.
std::optional<ShellLink> read_shell_link(const std::filesystem::path& file);

}  // namespace pathwick::testkit
