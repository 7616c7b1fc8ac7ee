#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "hotkey/hotkey_error.h"
#include "hotkey/hotkey_listener.h"
#include "hotkey/key_combination.h"

namespace pathwick::testkit {

// Stands in for the desktop's hotkey registry: combinations in `taken` are
// refused as if another program held them; `active` lists what is registered.
// Both hold listener notation in its fixed order ("<ctrl>+<alt>+<shift>+k"),
// of the key as the desktop grabs it: as on X11 and Windows, a letter in
// either case is one key ("F" is registered as "f"), and an active key cannot
// be registered again.
// With `no_global_hotkey` the session has none at all (Wayland without the
// portal): every combination is refused for that reason.
// `press` is what the desktop calls on a press of the combination registered
// last (empty when none is): call it from a thread of the test's own, as the
// platform's listener would from its thread.
// With `desktop_keeps_key` (a portal's desktop) the listeners say where the
// user changes the key, and `answer` is what the desktop tells the listener
// started last, after its start.
struct FakeHotkeyRegistry {
    bool no_global_hotkey = false;
    std::set<std::string> taken;
    std::multiset<std::string> active;
    hotkey::HotkeyListener::Callback press;
    std::string desktop_keeps_key;
    std::function<void(const hotkey::HotkeyListener::DesktopKey&)> answer;
};

// The key a desktop grabs for `combination`: a Latin-1 letter in either case
// is one key, as the X11 and Windows backends map it.
inline std::string grabbed_key(hotkey::KeyCombination combination) {
    if (auto* character = std::get_if<char32_t>(&combination.key)) {
        const bool upper = (*character >= U'A' && *character <= U'Z') ||
                           (*character >= 0xC0 && *character <= 0xDE && *character != 0xD7);
        if (upper) *character += 0x20;
    }
    return hotkey::to_listener_notation(combination);
}

class FakeHotkeyListener : public hotkey::HotkeyListener {
  public:
    explicit FakeHotkeyListener(std::shared_ptr<FakeHotkeyRegistry> registry)
        : registry_(std::move(registry)) {}
    ~FakeHotkeyListener() override { stop(); }

    void start(const hotkey::KeyCombination& combination, Callback on_press) override {
        if (registry_->no_global_hotkey) {
            throw hotkey::NoGlobalHotkeyError("no desktop portal offers global shortcuts");
        }
        const std::string text = grabbed_key(combination);
        if (registry_->taken.count(text) || registry_->active.count(text)) {
            // As the platforms' backends say it: the caller quotes the
            // combination as the user typed it.
            throw hotkey::HotkeyError("it is taken by another program");
        }
        registered_ = text;
        registry_->active.insert(text);
        registry_->press = std::move(on_press);
        registry_->answer = [this](const DesktopKey& key) { report_desktop_key(key); };
    }

    std::string where_the_key_is_changed() const override { return registry_->desktop_keeps_key; }

    void stop() override {
        registry_->answer = nullptr;
        if (!registered_) return;
        registry_->active.erase(registry_->active.find(*registered_));
        registered_.reset();
    }

  private:
    std::shared_ptr<FakeHotkeyRegistry> registry_;
    std::optional<std::string> registered_;
};

}  // namespace pathwick::testkit
