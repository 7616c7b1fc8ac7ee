#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace pathwick {

inline constexpr const char* kSettingsFileName = "pathwick_settings.json";
inline constexpr const char* kDefaultHotkey = "ctrl+shift+f";

// A settings file that exists but cannot be used; the message names the file
// and the problem.
class SettingsError : public std::runtime_error {
  public:
    explicit SettingsError(const std::string& message) : std::runtime_error(message) {}
};

// Reads the settings object from `path`. A missing file gives the defaults;
// anything else that is not a JSON object with a text "hotkey" (when present)
// raises SettingsError.
nlohmann::ordered_json read_settings_file(const std::string& path);

// The one-line form the program writes: ", " between items, ": " after keys,
// non-ASCII as \u escapes, no trailing newline.
std::string format_settings(const nlohmann::ordered_json& settings);

// Replaces the file atomically: on failure the old file stays whole and
// SettingsError says why.
void write_settings_file(const std::string& path, const nlohmann::ordered_json& settings);

// The "hotkey" value, or the default when the settings have none.
std::string hotkey_text(const nlohmann::ordered_json& settings);

// User notation ("ctrl+shift+f") to listener notation ("<ctrl>+<shift>+f"):
// exact "ctrl", "alt" and "shift" parts are bracketed, every other part
// (empty ones included) is kept as it is.
std::string convert_hotkey(const std::string& hotkey);

}  // namespace pathwick
