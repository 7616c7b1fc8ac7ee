#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// The global hotkey: one key combination, pressed anywhere on the desktop,
// calls back on the listener's own thread. Platform code only: no Qt here.
namespace pathwick::hotkey {

// A combination that cannot be parsed or that the platform refuses to register
// (another program holds it, no display to talk to, ...).
class HotkeyError : public std::runtime_error {
public:
    explicit HotkeyError(const std::string& message) : std::runtime_error(message) {}
};

class HotkeyListener {
public:
    using Callback = std::function<void()>;

    virtual ~HotkeyListener() = default;

    // Registers `combination` (listener notation, e.g. "<ctrl>+<shift>+f") and
    // starts the listening thread; `on_press` runs on that thread for each
    // press. Throws HotkeyError when the combination is rejected or cannot be
    // registered; nothing is left registered then.
    virtual void start(const std::string& combination, Callback on_press) = 0;

    // Releases the registration and ends the thread. Safe to call twice.
    virtual void stop() = 0;
};

// The backend for the platform this build targets.
std::unique_ptr<HotkeyListener> make_platform_listener();

}  // namespace pathwick::hotkey
