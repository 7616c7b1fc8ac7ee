#pragma once

#include <filesystem>

#include "support/session_bus.h"
#include "support/x_display_session.h"

// A real StatusNotifier host under Xvfb: xfce4-panel with its "systray"
// plugin, on the test's private session bus. The panel reads its layout from
// xfconf, so xfconfd runs on the same bus with a channel written beforehand:
// one panel along the top edge holding the status tray and nothing else.
namespace pathwick::testkit {

class XfcePanelTray {
  public:
    // Writes the channel and starts xfconfd; the panel itself waits for start().
    XfcePanelTray(XDisplaySession& session, SessionBus& bus);

    // Starts the panel and waits until its StatusNotifier watcher is on the bus.
    // Throws std::runtime_error with the panel's output when it does not come.
    void start();
    // Ends the panel and waits until the watcher has left the bus.
    void stop();

  private:
    std::vector<std::string> bus_environment() const;

    XDisplaySession& session_;
    SessionBus& bus_;
    ChildProcess* panel_ = nullptr;  // owned by the session
};

}  // namespace pathwick::testkit
