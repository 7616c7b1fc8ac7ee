/*
 * Builds a chain of processes in the constructor, each waited for before the next that needs it: a
 * bus monitor, the compositor, the KDE backend, then the portal frontend. The session starts and
 * owns the processes; this class keeps pointers to the monitor and the frontend, so the session
 * must outlive it. Afterwards, shortcuts are listed and invoked over the bus, while the calls
 * programs make are read back from the monitor's output.
 */
#include "support/kde_portal.h"

#include <signal.h>

#include <regex>
#include <sstream>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

const std::filesystem::path kKwin = "/usr/bin/kwin_wayland";
const std::filesystem::path kPortalKde = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde";
const std::filesystem::path kPortal = "/usr/libexec/xdg-desktop-portal";
const std::filesystem::path kQt5WaylandPlugin =
    "/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so";
// One name for three uses that must agree: kwin's socket argument, the file awaited in the runtime
// directory and the backend's WAYLAND_DISPLAY.
const char kWaylandName[] = "kde-test";

}  // namespace

bool KdePortal::available() {
    return std::filesystem::exists(kKwin) && std::filesystem::exists(kPortalKde) &&
           std::filesystem::exists(kPortal) && std::filesystem::exists(kQt5WaylandPlugin);
}

KdePortal::KdePortal(XDisplaySession& session, SessionBus& bus) : bus_(bus) {
    environment_ = {bus.environment_entry(), "XDG_CURRENT_DESKTOP=KDE", "XDG_SESSION_TYPE=wayland",
                    "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"};
    // Started ahead of the portal, since shortcut_calls() knows only what this process has
    // printed.
    monitor_ = &session.start({"dbus-monitor", "--session",
                               "type='method_call',interface='org.freedesktop.portal."
                               "GlobalShortcuts'"},
                              {}, environment_);

    // The packaged file carries a file capability that this sandbox refuses
    // to execute; a plain copy has none.
    const std::filesystem::path kwin = session.dirs().root() / "kwin_wayland";
    // With no overwrite option this throws when the target exists, so a session can hold one
    // KdePortal.
    std::filesystem::copy_file(kKwin, kwin);
    std::vector<std::string> kwin_environment = environment_;
    kwin_environment.push_back("KWIN_COMPOSE=Q");
    ChildProcess& compositor =
        session.start({kwin.string(), "--x11-display", session.display(), "--socket", kWaylandName,
                       "--width", "1024", "--height", "600"},
                      {}, kwin_environment);
    // The socket file has to exist before the backend below can connect to it.
    if (!wait_until(
            [&] { return std::filesystem::exists(session.dirs().runtime_dir() / kWaylandName); })) {
        session.fail("kwin_wayland did not come up", compositor);
    }
    if (!bus.wait_for_name("org.kde.kglobalaccel", true)) {
        session.fail("kglobalaccel did not come up in kwin", compositor);
    }

    // Only the backend gets these two variables; environment() hands programs the shared list
    // without them.
    std::vector<std::string> backend_environment = environment_;
    backend_environment.push_back("QT_QPA_PLATFORM=wayland");
    backend_environment.push_back(std::string("WAYLAND_DISPLAY=") + kWaylandName);
    ChildProcess& backend = session.start({kPortalKde.string()}, {}, backend_environment);
    if (!bus.wait_for_name("org.freedesktop.impl.portal.desktop.kde", true)) {
        session.fail("xdg-desktop-portal-kde did not come up", backend);
    }
    ChildProcess& frontend = session.start({kPortal.string()}, {}, environment_);
    frontend_ = &frontend;
    // Reading the property shows that the interface itself answers, not just that the bus name is
    // taken. The read goes through the Properties interface, so the monitor's filter keeps it out
    // of shortcut_calls().
    if (!wait_until([&] {
            return bus.send({"--dest=org.freedesktop.portal.Desktop",
                             "/org/freedesktop/portal/desktop",
                             "org.freedesktop.DBus.Properties.Get",
                             "string:org.freedesktop.portal.GlobalShortcuts", "string:version"})
                       .status == 0;
        })) {
        session.fail("xdg-desktop-portal offers no GlobalShortcuts", frontend);
    }
}

std::vector<std::string> KdePortal::environment() const {
    return environment_;
}

// Picks the paths out of the printed reply: object path "/component/kwin" yields /component/kwin.
// A reply without such text gives an empty list.
std::vector<std::string> KdePortal::components() {
    const CommandResult reply = bus_.send(
        {"--dest=org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel.allComponents"});
    std::vector<std::string> paths;
    static const std::regex object_path(R"(object path \"([^\"]*)\")");
    for (auto match = std::sregex_iterator(reply.out.begin(), reply.out.end(), object_path);
         match != std::sregex_iterator(); ++match) {
        paths.push_back((*match)[1]);
    }
    return paths;
}

// `component` is a full object path, as components() returns it. True means the bus call
// succeeded, not that a program has reacted yet.
bool KdePortal::invoke(const std::string& component, const std::string& shortcut) {
    return bus_.send({"--dest=org.kde.kglobalaccel", component,
                      "org.kde.kglobalaccel.Component.invokeShortcut", "string:" + shortcut})
               .status == 0;
}

void KdePortal::pause() {
    ::kill(frontend_->pid(), SIGSTOP);
}

void KdePortal::resume() {
    ::kill(frontend_->pid(), SIGCONT);
}

// Reads the monitor's text afresh on each call; a call made just now may not be printed yet, so
// poll for it.
std::vector<std::string> KdePortal::shortcut_calls() const {
    std::vector<std::string> calls;
    std::istringstream lines(monitor_->stdout_text());
    // Matches a message's header line: one ending in "member=BindShortcuts" adds BindShortcuts,
    // and the argument lines below it add nothing.
    static const std::regex member(
        R"(interface=org\.freedesktop\.portal\.GlobalShortcuts; member=(\w+))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, member)) calls.push_back(match[1]);
    }
    return calls;
}

}  // namespace pathwick::testkit
