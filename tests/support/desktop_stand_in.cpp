#include "support/desktop_stand_in.h"

#include <sstream>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

// Anything but "watcher" maps to the file manager's name, so "failing-file-manager" is waited for
// under it too.
std::string service_name(const std::string& service) {
    return service == "watcher" ? "org.kde.StatusNotifierWatcher" : "org.freedesktop.FileManager1";
}

}  // namespace

DesktopStandIn::DesktopStandIn(XDisplaySession& session, SessionBus& bus,
                               const std::filesystem::path& program, const std::string& service)
    : bus_(bus),
      process_(&session.start({program.string(), service}, {}, {bus.environment_entry()})) {
    if (!bus_.wait_for_name(service_name(service), true)) {
        throw std::runtime_error("the stand-in " + service +
                                 " did not come up: " + process_->stderr_text());
    }
}

std::vector<std::string> DesktopStandIn::wait_for_lines(const std::string& prefix,
                                                        std::size_t count, milliseconds timeout) {
    std::vector<std::string> found;
    wait_until(
        [&] {
            // Each look reads the whole log again; without this, one matching line seen at two
            // looks would satisfy a count of 2.
            found.clear();
            std::istringstream lines(log());
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind(prefix, 0) == 0) found.push_back(line);
            }
            return found.size() >= count;
        },
        timeout, milliseconds(20));
    return found;
}

void DesktopStandIn::register_host() {
    const CommandResult reply =
        bus_.send({"--dest=org.kde.StatusNotifierWatcher", "/org/pathwick/DesktopStandIn",
                   "org.pathwick.DesktopStandIn.RegisterHost"});
    if (reply.status != 0) {
        throw std::runtime_error("the stand-in watcher did not take a host: " + reply.err);
    }
}

}  // namespace pathwick::testkit
