// Any bytes in the settings file either read as settings or raise
// SettingsError; settings that were read are written in a form that reads
// back to the same text.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/settings/settings.h"
#include "app/settings/settings_file.h"

namespace {

// One file in a folder of this run's own, under the test's TMPDIR.
const std::string& settings_path() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) abort();
        return pattern + "/pathwick_settings.json";
    }();
    return path;
}

void write_file(const std::string& path, const char* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    if (!file.flush()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = settings_path();
    write_file(path, reinterpret_cast<const char*>(data), size);
    std::string written;
    try {
        written = pathwick::format_settings(pathwick::read_settings_file(path));
    } catch (const pathwick::SettingsError&) {
        return 0;
    }
    // Escaping non-ASCII can take a file near the limit past it.
    if (written.size() > 1024 * 1024) return 0;
    write_file(path, written.data(), written.size());
    try {
        if (pathwick::format_settings(pathwick::read_settings_file(path)) != written)
            __builtin_trap();
    } catch (const pathwick::SettingsError&) {
        // What the program wrote, it must read again.
        __builtin_trap();
    }
    return 0;
}
