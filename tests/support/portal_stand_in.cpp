#include "support/portal_stand_in.h"

#include <sstream>
#include <stdexcept>

namespace pathwick::testkit {

PortalStandIn::PortalStandIn(XDisplaySession& session, SessionBus& bus,
                             const std::filesystem::path& program, const std::string& mode)
    : bus_(bus), process_(&session.start({program.string(), mode}, {}, {bus.environment_entry()})) {
    if (!bus_.wait_for_name("org.freedesktop.portal.Desktop", true)) {
        throw std::runtime_error("the stand-in portal did not come up: " + process_->stderr_text());
    }
}

std::string PortalStandIn::wait_for_line(const std::string& prefix, milliseconds timeout) {
    std::string found;
    wait_until(
        [&] {
            // Each poll reads the log from its beginning, so a line written before the call
            // counts, and a second wait for the same prefix finds the same line.
            std::istringstream lines(log());
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeout, milliseconds(20));
    return found;
}

bool PortalStandIn::activate(const std::string& shortcut_id) {
    const CommandResult reply =
        bus_.send({"--dest=org.freedesktop.portal.Desktop", "/org/pathwick/PortalStandIn",
                   "org.pathwick.PortalStandIn.Activate", "string:" + shortcut_id});
    // A status of 0 is not enough: the printed reply must also hold a true boolean.
    return reply.status == 0 && reply.out.find("boolean true") != std::string::npos;
}

}  // namespace pathwick::testkit
