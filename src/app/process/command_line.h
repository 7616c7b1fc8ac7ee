#pragma once

#include <QString>
#include <QStringList>

// The command line, read before anything needs a display: --help and
// --version answer without one, and --toggle/--show are handed to the copy
// that is already running.
namespace pathwick {

enum class CommandAction {
    run,           // no option: start as always
    toggle,        // --toggle: show or hide the running copy's window
    show,          // --show: show the running copy's window
    print,         // --help, --version: print `output` on stdout, exit 0
    export_notes,  // --export FILE: write every note to `file` ("-": stdout)
    import_notes,  // --import FILE: merge the export in `file` ("-": stdin)
    restore,       // --restore FILE: replace the notes with those of the database `file`
    note,          // --note PATH...: the note editor for each of `paths`, in the running copy
    store_note,    // --note PATH... --text TEXT: `text` stored as each path's note, no editor
    quit,          // --quit: end the running copy, as its "Exit" does
    relink,        // --relink OLD NEW: OLD's notes, and those under it, move to NEW (`paths`)
    refuse,        // a bad command line: print `output` on stderr, exit 2
};

struct CommandLine {
    CommandAction action = CommandAction::run;
    QString output;  // for print and refuse, ending in a newline
    // Qt's own -platform option, when given: which display Qt will look for.
    QString platform;
    // --export's, --import's and --restore's file (--restore's made
    // absolute), and --note's paths: path text
    // (ui/path_text.h), the arguments' bytes kept.
    QString file = {};
    // For --note: each path made absolute, symbolic links left as they are;
    // for --relink the old path and the new one, so.
    QStringList paths = {};
    // For --text: the text as given ("-": read it from standard input).
    QString text = {};
};

inline constexpr int kBadCommandLineStatus = 2;

// `arguments` includes the program name first, as QCoreApplication::arguments().
// Qt's standard options (-platform xcb, -style fusion, ...) are let through
// for QApplication, which gets the whole command line; every word may start
// with one dash or two.
CommandLine parse_command_line(const QStringList& arguments);

}  // namespace pathwick
