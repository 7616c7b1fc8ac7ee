#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pathwick {

inline constexpr const char* kSettingsFileName = "pathwick_settings.json";
inline constexpr const char* kDefaultHotkey = "ctrl+shift+f";

// A settings file that exists but cannot be used; the message names the file
// and the problem.
class SettingsError : public std::runtime_error {
  public:
    explicit SettingsError(const std::string& message) : std::runtime_error(message) {}
};

// The settings file's contents. Only "hotkey" means anything to the program;
// every other key, and the keys' order, are kept as they were read and
// written back with it.
class Settings {
  public:
    // The defaults: the default hotkey.
    Settings();
    ~Settings();
    Settings(Settings&&) noexcept;
    Settings& operator=(Settings&&) noexcept;

    // The settings in `path`; a missing file gives the defaults. Raises
    // SettingsError naming the file when it cannot be used.
    static Settings read(const std::string& path);
    // Replaces the file atomically: on failure the old file stays whole and
    // SettingsError says why.
    void write(const std::string& path) const;

    // The "hotkey" value, or the default when the settings have none.
    std::string hotkey_text() const;
    void set_hotkey_text(const std::string& text);

    // "show_changed_column": whether the tree shows when each note was last
    // changed; false when the settings have no such true or false.
    bool changed_column_shown() const;
    void set_changed_column_shown(bool shown);
    // "sync_folder": the folder a sync tool keeps the same on every machine;
    // empty (the default) when the notes are not synced.
    std::string sync_folder() const;
    // "path_roots": {"name": "folder"}, in the file's order; entries whose
    // folder is not text are left out.
    std::vector<std::pair<std::string, std::string>> path_roots() const;

  private:
    std::unique_ptr<nlohmann::ordered_json> values_;
};

// User notation ("ctrl+shift+f") to listener notation ("<ctrl>+<shift>+f"):
// exact "ctrl", "alt" and "shift" parts are bracketed, every other part
// (empty ones included) is kept as it is.
std::string convert_hotkey(const std::string& hotkey);

}  // namespace pathwick
