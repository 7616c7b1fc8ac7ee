/*
 * Reports nothing at once, whatever the wait: no bus is asked.
 */
#include "app/desktop/session_bus_check.h"

namespace pathwick {

std::optional<std::string> unanswering_session_bus(int) {
    return std::nullopt;
}

}  // namespace pathwick
