#pragma once

#include <functional>
#include <memory>

#include "app/hotkey/hotkey_error.h"
#include "app/hotkey/key_combination.h"

// The global hotkey: one key combination, pressed anywhere on the desktop,
// calls back on the listener's own thread. Platform code only: no Qt here.
namespace pathwick::hotkey {

class HotkeyListener {
  public:
    using Callback = std::function<void()>;

    virtual ~HotkeyListener() = default;

    // Registers `combination` and starts the listening thread; `on_press` runs
    // on that thread for each press. Throws HotkeyError when the platform
    // cannot register the combination (no key types it, another program holds
    // it, ...); nothing is left registered then.
    virtual void start(const KeyCombination& combination, Callback on_press) = 0;

    // Releases the registration and ends the thread. Safe to call twice.
    virtual void stop() = 0;
};

// The backend for the platform this build targets.
std::unique_ptr<HotkeyListener> make_platform_listener();

}  // namespace pathwick::hotkey
