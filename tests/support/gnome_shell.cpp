#include "support/gnome_shell.h"

#include <sstream>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

const std::filesystem::path kShell = "/usr/bin/gnome-shell";
const std::filesystem::path kMediaKeys = "/usr/libexec/gsd-media-keys";
const std::filesystem::path kDconf = "/usr/libexec/dconf-service";
const char kWaylandName[] = "gnome-test";

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

bool GnomeShell::available() {
    return std::filesystem::exists(kShell) && std::filesystem::exists(kMediaKeys) &&
           std::filesystem::exists(kDconf);
}

GnomeShell::GnomeShell(XDisplaySession& session, SessionBus& bus) : session_(session), bus_(bus) {
    environment_ = {bus.environment_entry(), "XDG_CURRENT_DESKTOP=GNOME",
                    "XDG_SESSION_TYPE=wayland"};
    // The shell's login manager and others live on the system bus: one of
    // its own, where they are missing, as on a machine without them.
    // The private bus starts nothing by itself.
    ChildProcess& dconf = session.start({kDconf.string()}, {}, environment_);
    if (!bus.wait_for_name("ca.desrt.dconf", true)) session.fail("dconf did not come up", dconf);
}

void GnomeShell::start_shell() {
    XDisplaySession& session = session_;
    SessionBus& bus = bus_;
    system_bus_ =
        std::make_unique<SessionBus>(session.dirs().root() / "system-bus", session.environment());
    std::vector<std::string> shell_environment = environment_;
    shell_environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + system_bus_->address());

    // No Xwayland: pathwick runs on the session's X display, and the shell
    // takes no X display number of its own.
    ChildProcess& shell = session.start(
        {kShell.string(), "--nested", "--wayland", "--no-x11", "--wayland-display", kWaylandName},
        {}, shell_environment);
    if (!bus.wait_for_name("org.gnome.Shell", true, kStartupWait)) {
        session.fail("gnome-shell did not come up", shell);
    }
    std::vector<std::string> daemon_environment = shell_environment;
    daemon_environment.push_back(std::string("WAYLAND_DISPLAY=") + kWaylandName);
    ChildProcess& media_keys = session.start({kMediaKeys.string()}, {}, daemon_environment);
    if (!bus.wait_for_name("org.gnome.SettingsDaemon.MediaKeys", true, kStartupWait)) {
        session.fail("gsd-media-keys did not come up", media_keys);
    }
    shell_ = &shell;
    media_keys_ = &media_keys;
}

std::string GnomeShell::logs() const {
    if (!shell_) return "no shell started";
    return "gnome-shell:\n" + shell_->stderr_text() + shell_->stdout_text() +
           "\ngsd-media-keys:\n" + media_keys_->stderr_text() + media_keys_->stdout_text();
}

GnomeShell::~GnomeShell() = default;

std::vector<std::string> GnomeShell::environment() const {
    return environment_;
}

std::string GnomeShell::get(const std::string& schema, const std::string& key) {
    std::vector<std::string> command = {"env"};
    command.insert(command.end(), environment_.begin(), environment_.end());
    command.insert(command.end(), {"gsettings", "get", schema, key});
    const CommandResult result = session_.run(command);
    return result.status == 0 ? trimmed(result.out) : std::string();
}

void GnomeShell::press(const std::string& keys) {
    // The window manager gives the shell's window the keyboard. The window
    // has a name and no class, which xdotool's search does not find.
    const CommandResult tree = session_.run({"xwininfo", "-root", "-tree"});
    std::istringstream lines(tree.out);
    std::string window;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"gnome-shell\": ()") == std::string::npos) continue;
        std::istringstream words(line);
        words >> window;
        break;
    }
    if (window.empty()) throw std::runtime_error("no gnome-shell window: " + tree.out);
    // Off the bottom-left corner, where pathwick's hotkey entry is clicked.
    session_.run({"xdotool", "windowmove", window, "700", "300"});
    const CommandResult activated = session_.run({"xdotool", "windowactivate", "--sync", window});
    if (activated.status != 0)
        throw std::runtime_error("gnome-shell not activated: " + activated.err);
    session_.key(keys);
}

}  // namespace pathwick::testkit
