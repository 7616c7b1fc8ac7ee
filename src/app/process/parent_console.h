#pragma once

#include <cstdio>

// A program of the Windows GUI subsystem starts without standard streams,
// even from a console. Called before printing what the user asked for on the
// command line (--help, --version, an error of the command line, --export -),
// this sends the streams the parent did not hand over (to a file or a pipe)
// to the console the program was started from, so that it shows where it was
// typed. Elsewhere, and with no console, it does nothing.

namespace pathwick {

void use_the_parent_console();

// Whether the C runtime has nowhere to write `stream`: on Linux, its
// descriptor is closed. On Windows the runtime's own streams are checked, not
// the process's handles: AttachConsole may set those, but the runtime never
// looks at them again (and its freopen of a stream that had none fails).
bool stream_missing(FILE* stream);

}  // namespace pathwick
