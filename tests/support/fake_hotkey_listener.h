#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/hotkey/hotkey_listener.h"
#include "app/hotkey/key_combination.h"

namespace pathwick::testing {

// Stands in for the desktop's hotkey registry: combinations in `taken` are
// refused as if another program held them; `active` lists what is registered.
struct FakeHotkeyRegistry {
    std::set<std::string> taken;
    std::multiset<std::string> active;
};

class FakeHotkeyListener : public hotkey::HotkeyListener {
  public:
    explicit FakeHotkeyListener(std::shared_ptr<FakeHotkeyRegistry> registry)
        : registry_(std::move(registry)) {}
    ~FakeHotkeyListener() override { stop(); }

    void start(const std::string& combination, Callback) override {
        hotkey::parse_combination(combination);
        if (registry_->taken.count(combination)) {
            throw hotkey::HotkeyError(combination + " is held by another program");
        }
        combination_ = combination;
        registry_->active.insert(combination);
    }

    void stop() override {
        if (combination_.empty()) return;
        registry_->active.erase(registry_->active.find(combination_));
        combination_.clear();
    }

  private:
    std::shared_ptr<FakeHotkeyRegistry> registry_;
    std::string combination_;
};

}  // namespace pathwick::testing
