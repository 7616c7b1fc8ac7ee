#include "app/desktop/display_check.h"

namespace pathwick {

// Windows always has its desktop.
std::optional<std::string> display_problem(const QString&) {
    return std::nullopt;
}

}  // namespace pathwick
