#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/settings/settings.h"

// The settings file as JSON: how it is read, kept and written. Only the
// settings code and its tests see this; the rest of the program has Settings.
namespace pathwick {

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

}  // namespace pathwick
