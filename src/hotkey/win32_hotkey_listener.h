#pragma once

#include <memory>

#include "hotkey/hotkey_listener.h"

namespace pathwick::hotkey {

// The Windows virtual-key code of a named key.
unsigned virtual_key_for(NamedKey key);

// The global hotkey on Windows: RegisterHotKey on a thread of its own, whose
// message loop receives WM_HOTKEY. A hotkey belongs to the thread that
// registered it, so that thread also unregisters it. Characters are looked up
// in the caller's keyboard layout when start() runs.
//
// `on_press` runs on the listener's thread; it must not throw and must not call
// stop(). MOD_NOREPEAT keeps a held key from calling back again.
class Win32HotkeyListener final : public HotkeyListener {
  public:
    Win32HotkeyListener();
    ~Win32HotkeyListener() override;
    Win32HotkeyListener(const Win32HotkeyListener&) = delete;
    Win32HotkeyListener& operator=(const Win32HotkeyListener&) = delete;

    // Returns once the registration has succeeded; throws HotkeyError with the
    // system's reason when it fails, or when this listener already listens.
    void start(const KeyCombination& combination, Callback on_press) override;
    void stop() override;

  private:
    struct MessageThread;
    std::unique_ptr<MessageThread> thread_;
};

}  // namespace pathwick::hotkey
