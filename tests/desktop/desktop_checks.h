#pragma once

#include <sys/types.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/session_bus.h"
#include "support/x_display_session.h"

// What the desktop tests start on the bus and read off it and the programs'
// output.
namespace pathwick::testkit {

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline bool has(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

inline constexpr const char* kNoTrayLine =
    "No system tray was found: closing this window hides pathwick, and the hotkey or "
    "\"pathwick --toggle\" shows it again.";
// The line's start; the reason follows it, then kBindTheCommand.
inline constexpr const char* kNoGlobalHotkeyLine = "This session has no global hotkey: ";
inline constexpr const char* kBindTheCommand =
    ". Instead, bind the command \"pathwick --toggle\" to a key in the desktop's keyboard "
    "settings.";
// The whole line where the bus has no portal at all.
inline const std::string kNoPortalLine =
    std::string(kNoGlobalHotkeyLine) +
    "no desktop portal offers global shortcuts (org.freedesktop.DBus.Error.ServiceUnknown)" +
    kBindTheCommand;

// AT-SPI's accessibility bus for the programs on `bus`, as a desktop session
// starts it; throws, with the launcher's output, when it does not come up.
inline void start_accessibility_bus(XDisplaySession& session, SessionBus& bus) {
    ChildProcess& launcher =
        session.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, {},
                      {bus.environment_entry()});
    if (!bus.wait_for_name("org.a11y.Bus", true)) {
        session.fail("the accessibility bus did not come up", launcher);
    }
}

// The process behind a bus name, as the bus daemon knows it.
inline std::optional<pid_t> process_of(SessionBus& bus, const std::string& service) {
    const CommandResult reply =
        bus.send({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + service});
    const auto at = reply.out.find("uint32 ");
    if (reply.status != 0 || at == std::string::npos) return std::nullopt;
    return static_cast<pid_t>(std::stol(reply.out.substr(at + 7)));
}

// The StatusNotifier item that process `pid` has registered with the host,
// as "SERVICE/PATH".
inline std::optional<std::string> status_notifier_item_of(SessionBus& bus, pid_t pid) {
    for (const std::string& item : registered_status_notifier_items(bus)) {
        if (process_of(bus, item.substr(0, item.find('/'))) == pid) return item;
    }
    return std::nullopt;
}

inline std::optional<std::string> wait_for_status_notifier_item(
    SessionBus& bus, pid_t pid, milliseconds timeout = kDefaultWait) {
    std::optional<std::string> item;
    wait_until([&] { return (item = status_notifier_item_of(bus, pid)).has_value(); }, timeout,
               milliseconds(50));
    return item;
}

}  // namespace pathwick::testkit
