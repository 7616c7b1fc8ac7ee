#pragma once

#include <QString>

// A command (`--toggle`, `--show`, `--note`, `--quit`) that could not be
// done, told where the user sees it.
namespace pathwick {

// `text` (lines, each ending in a newline) on standard error, and in a box
// too when no one reads that: on Linux when standard error is not a terminal
// (a file manager, a menu or a desktop key started the command; there has to
// be a display for the box), on Windows when the program has no console and
// no stream to write to (Explorer, the Start menu). Returns once the box is
// closed. `platform` is Qt's -platform option, when given; `argc` and `argv`
// the real command line, for Qt.
void report_command_failure(const QString& text, const QString& platform, int& argc, char** argv);

}  // namespace pathwick
