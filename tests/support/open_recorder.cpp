#include "support/open_recorder.h"

#include <fstream>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

constexpr const char* kDesktopFileName = "recorder.desktop";

// A NUL after each argument: a path may hold any other byte, line breaks too.
constexpr const char* kScript =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$@\" >> \"$(dirname \"$0\")/opened\"\n";

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

OpenRecorder::OpenRecorder(const XDisplaySession& session,
                           const std::vector<std::string>& mime_types) {
    const std::filesystem::path directory = session.dirs().root() / "recorder";
    const std::filesystem::path script = directory / "record.sh";
    // xdg-open takes the Exec line's first word, unquoted, as the program, and a
    // desktop file's Exec line gives '%' a meaning of its own.
    if (script.string().find_first_of(" \t%'\"\\") != std::string::npos) {
        throw std::runtime_error("the recorder's path has to be a single plain word: " +
                                 script.string());
    }
    log_file_ = directory / "opened";
    write_file(script, kScript);
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    std::string defaults = "[Default Applications]\n";
    std::string types;
    for (const std::string& type : mime_types) {
        defaults += type + "=" + kDesktopFileName + "\n";
        types += type + ";";
    }
    write_file(session.dirs().config_home() / "mimeapps.list", defaults);
    write_file(session.dirs().data_home() / "applications" / kDesktopFileName,
               "[Desktop Entry]\nType=Application\nName=recorder\nExec=" + script.string() +
                   " %f\nMimeType=" + types + "\n");
}

std::vector<std::string> OpenRecorder::opened() const {
    const std::string text = read_text_file(log_file_);
    std::vector<std::string> arguments;
    std::size_t begin = 0;
    // An argument still being written has no NUL yet: it is left for later.
    for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
        arguments.push_back(text.substr(begin, end - begin));
    }
    return arguments;
}

bool OpenRecorder::wait_for(std::size_t count, milliseconds timeout) const {
    return wait_until([&] { return opened().size() >= count; }, timeout, milliseconds(20));
}

}  // namespace pathwick::testkit
