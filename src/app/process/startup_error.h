#pragma once

#include <string>

namespace pathwick {

// Tells the user why start-up failed: one line on standard error, and on
// Windows a message box too, since a program started from the Start menu has
// no console to show that line. Returns once the box is closed.
void report_startup_error(const std::string& message);

}  // namespace pathwick
