/*
 * Keeps the settings as one JSON object and looks values up on demand, so keys without a method
 * here survive from read to write. Getters check a value's type and fall back instead of throwing.
 */
#include "app/settings/settings.h"

#include <nlohmann/json.hpp>

#include "app/settings/settings_file.h"

namespace pathwick {

Settings::Settings()
    : values_(std::make_unique<nlohmann::ordered_json>(
          nlohmann::ordered_json{{"hotkey", kDefaultHotkey}})) {}

// Defined here because the header only forward-declares the JSON type, and unique_ptr needs it
// complete to delete it.
Settings::~Settings() = default;
Settings::Settings(Settings&&) noexcept = default;
// The moved-from object is left with a null values_, so it may only be destroyed or assigned to.
Settings& Settings::operator=(Settings&&) noexcept = default;

Settings Settings::read(const std::string& path) {
    Settings settings;
    *settings.values_ = read_settings_file(path);
    return settings;
}

void Settings::write(const std::string& path) const {
    write_settings_file(path, *values_);
}

std::string Settings::hotkey_text() const {
    return pathwick::hotkey_text(*values_);
}

void Settings::set_hotkey_text(const std::string& text) {
    (*values_)["hotkey"] = text;
}

bool Settings::changed_column_shown() const {
    const auto found = values_->find("show_changed_column");
    // get<bool>() throws on another type, so is_boolean() comes first; the text "true" gives
    // false.
    return found != values_->end() && found->is_boolean() && found->get<bool>();
}

void Settings::set_changed_column_shown(bool shown) {
    (*values_)["show_changed_column"] = shown;
}

std::string Settings::sync_folder() const {
    auto it = values_->find("sync_folder");
    if (it == values_->end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::vector<std::pair<std::string, std::string>> Settings::path_roots() const {
    std::vector<std::pair<std::string, std::string>> roots;
    auto it = values_->find("path_roots");
    if (it == values_->end() || !it->is_object()) return roots;
    for (auto root = it->begin(); root != it->end(); ++root) {
        if (root->is_string()) roots.emplace_back(root.key(), root->get<std::string>());
    }
    return roots;
}

}  // namespace pathwick
