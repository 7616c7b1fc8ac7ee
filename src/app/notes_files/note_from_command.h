#pragma once

#include <QStringList>
#include <string>

// `pathwick --note PATH... --text TEXT`: a note stored from a script, with no
// editor. The running copy stores it on its own connection and shows the
// rows; with none running, the command stores it itself.
namespace pathwick {

// The note `given` names: the text itself, or for "-" standard input read to
// its end (at most kMaxImportBytes), trimmed as the editor trims what it
// saves. `problem` (the refusal line) instead when it cannot be read or is
// not UTF-8.
struct CommandNote {
    std::string text;
    std::string problem;
};
CommandNote read_command_note(const QString& given);

// Stores `text` as the note of each of `paths` (path text) in the database
// in `data_folder` (made when missing), all or none. Empty when done, else
// the line saying why not.
std::string store_note_directly(const std::string& data_folder, const QStringList& paths,
                                const std::string& text);

// The line that refuses storing the note for `why`.
std::string store_refusal(const QStringList& paths, const std::string& why);

}  // namespace pathwick
