#pragma once

#include <QString>

// The two steps of report_command_failure that differ between Linux and
// Windows.
namespace pathwick {

// Whether someone reads standard error: on Linux a terminal; on Windows a
// stream the parent handed over or the console the program was started from,
// which this attaches to first, so that what is printed next shows there.
bool standard_error_is_read();

// `text` in a warning box, when there is somewhere to show one (on Linux a
// display; `platform`, `argc` and `argv` as report_command_failure has them).
// Returns once the box is closed.
void show_failure_box(const QString& text, const QString& platform, int& argc, char** argv);

}  // namespace pathwick
