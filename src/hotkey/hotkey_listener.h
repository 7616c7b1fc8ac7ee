#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hotkey/hotkey_error.h"
#include "hotkey/key_combination.h"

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

    // Where a registration that start() accepted but the desktop refuses
    // later is reported (a portal that answers after start() has returned):
    // the session then has no global hotkey, for `reason`. Set before
    // start(); called on the thread that made the listener.
    using LostCallback = std::function<void(const std::string& reason)>;

    // Where the user changes the key when the desktop keeps it itself (a
    // portal's shortcut settings), in a few words; empty when "Set Hotkey"
    // decides it.
    virtual std::string where_the_key_is_changed() const { return {}; }
    void on_lost(LostCallback callback) { on_lost_ = std::move(callback); }

    // What a desktop that keeps the key itself says about it after start()
    // has returned: still no answer, the key it bound (in its own words,
    // "Ctrl+Shift+F"), or none bound (the user cleared it, or the key is the
    // desktop's own). Called on the thread that made the listener, again
    // whenever that changes.
    struct DesktopKey {
        enum class State { waiting, bound, none };
        State state = State::waiting;
        std::string key;        // when bound
        bool as_asked = false;  // the key bound is the combination start() was given
    };
    using DesktopKeyCallback = std::function<void(const DesktopKey&)>;
    void on_desktop_key(DesktopKeyCallback callback) { on_desktop_key_ = std::move(callback); }

    // Asked before the desktop is asked to bind a key it holds none for
    // (which opens a window of the desktop's own); without it, it is asked.
    using MayAskCallback = std::function<bool()>;
    void may_ask_user(MayAskCallback callback) { may_ask_ = std::move(callback); }

  protected:
    void report_lost(const std::string& reason) const {
        if (on_lost_) on_lost_(reason);
    }
    void report_desktop_key(const DesktopKey& key) const {
        if (on_desktop_key_) on_desktop_key_(key);
    }
    bool may_ask() const { return !may_ask_ || may_ask_(); }

  private:
    LostCallback on_lost_;
    DesktopKeyCallback on_desktop_key_;
    MayAskCallback may_ask_;
};

// The backend for the platform this build targets.
std::unique_ptr<HotkeyListener> make_platform_listener();

}  // namespace pathwick::hotkey
