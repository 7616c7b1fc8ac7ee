/*
 * Brings up xfce4-panel as a tray host in two stages. The constructor writes the panel's xfconf
 * channel and starts xfconfd, and start() then launches the panel, which is why the object must
 * exist before the panel does. Both programs belong to the session and get the private bus through
 * bus_environment(). Readiness is judged by a name appearing on that bus, not by the process
 * having started. stop() ends the panel and leaves xfconfd running.
 */
#include "support/xfce_panel_tray.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace pathwick::testkit {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// Used for both start-ups; stop() passes no limit and so takes the default of wait_for_name().
constexpr milliseconds kPanelWait{15000};

// Panel 1 at the top (p=6), the whole width, with plugin 1, the systray.
constexpr const char* kPanelChannel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// xfconfd is not on PATH; it lives in the multiarch library directory.
std::filesystem::path find_xfconfd() {
    // With the error_code overloads a missing /usr/lib gives an empty range and a candidate that
    // cannot be examined counts as absent, so both lead to the message below.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", ignored)) {
        // For example /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd.
        const auto candidate = entry.path() / "xfce4" / "xfconf" / "xfconfd";
        if (std::filesystem::exists(candidate, ignored)) return candidate;
    }
    throw std::runtime_error(
        "cannot find xfconfd under /usr/lib (scripts/install_deps.sh --tests installs xfconf)");
}

}  // namespace

XfcePanelTray::XfcePanelTray(XDisplaySession& session, SessionBus& bus)
    : session_(session), bus_(bus) {
    const auto channel_directory =
        session_.dirs().config_home() / "xfce4" / "xfconf" / "xfce-perchannel-xml";
    std::filesystem::create_directories(channel_directory);
    // The temporary stream is closed at the end of this statement, so the channel is written out
    // before xfconfd starts.
    std::ofstream(channel_directory / "xfce4-panel.xml") << kPanelChannel;
    ChildProcess& xfconfd = session_.start({find_xfconfd().string()}, {}, bus_environment());
    if (!bus_.wait_for_name("org.xfce.Xfconf", true, kPanelWait)) {
        throw std::runtime_error("xfconfd did not come up: " + xfconfd.stderr_text());
    }
}

std::vector<std::string> XfcePanelTray::bus_environment() const {
    return {bus_.environment_entry()};
}

void XfcePanelTray::start() {
    panel_ = &session_.start({"xfce4-panel"}, {}, bus_environment());
    if (!bus_.wait_for_name(kWatcherName, true, kPanelWait)) {
        throw std::runtime_error("xfce4-panel did not bring up its status tray: " +
                                 panel_->stdout_text() + panel_->stderr_text());
    }
}

void XfcePanelTray::stop() {
    // Without a running panel, before start() or on a second call, there is nothing to end or wait
    // for.
    if (!panel_) return;
    panel_->stop();
    // Cleared before the wait, so that a throw below does not leave a pointer to the ended panel.
    panel_ = nullptr;
    if (!bus_.wait_for_name(kWatcherName, false)) {
        throw std::runtime_error("the status tray stayed on the bus after xfce4-panel ended");
    }
}

}  // namespace pathwick::testkit
