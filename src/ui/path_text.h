#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <string>
#include <string_view>

#include "db/file_note_list.h"
#include "db/stored_value.h"

// A path is the file system's bytes: on Linux a name need not be UTF-8. Where
// a path has to ride in a QString (the command line, the control channel, a
// drop, a picker's answer, a row's path handed to an action), it is carried
// losslessly: its valid UTF-8 decoded, every other byte as the lone
// surrogate U+DC00 + byte (0x80..0xFF give U+DC80..U+DCFF). Such a string is
// "path text": it is never given to Qt's file classes, which would encode it
// again and lose those bytes; the file system is asked with path_bytes().
// Windows' names are UTF-16 and arrive as valid text; the mapping leaves them
// as they are (and keeps a lone U+DC80..U+DCFF, which NTFS allows, too).
namespace pathwick {

// The path text of a path's bytes, and back: path_bytes(path_text(b)) == b
// for any bytes. A lone surrogate outside U+DC80..U+DCFF, which no bytes give,
// becomes U+FFFD's bytes.
QString path_text(std::string_view bytes);
std::string path_bytes(const QString& text);
// The stored value's bytes as path text (as_text: a number in decimal, NULL
// as empty).
QString path_text_of(const SqlValue& stored);
QString path_text_of(const StoredView& stored);

// How path text is shown to the user: each byte that is not UTF-8 as \xHH
// (bad\xFF\xFE.txt), everything else as it is.
QString readable_path(const QString& text);
// How a path is shown and copied: readable_path, and on Windows a path on a
// drive or a share with the backslashes Windows itself writes (C:\users\...,
// \\server\share\...), whichever separator it is kept with; any other path
// (from another system's export) as it is.
QString shown_path(const QString& text);

// A path as Windows names it for good: each component of a short 8.3 name
// (C:\LONG~1\plain.txt) by its long name, as the file system has it; a path
// that is not there, or any path elsewhere, as it is.
QString long_path_name(const QString& text);

// The paths a Windows command-line word means. Windows' own rule reads a
// backslash before a quote as a quote kept in the word, so the folder typed
// as "C:\data\Dir\" arrives as C:\data\Dir" (and swallows the words after
// it, up to the next quote). No Windows name holds a quote: each one in the
// word stands for a backslash that ended a path, and a space after it for
// the next word.
QStringList paths_meant(const QString& word);

// A file URL of the path's bytes, percent-encoded ("file:///tmp/bad%FF%FE.txt"),
// as text/uri-list carries it and xdg-open takes it.
QByteArray path_url(const QString& text);
// The path text of a local file URL, its percent-encoded bytes decoded as
// bytes; nothing for any other URL.
std::optional<QString> path_of_url(const QUrl& url);

// As the shell would name it from the current folder: absolute, "." and ".."
// taken out by name, symbolic links left as they are (as `realpath -s`); the
// current folder's own bytes kept.
QString absolute_path_text(const QString& text);

// A path as Qt's own classes decoded it (U+FFFD for each run of bytes that
// are not UTF-8: what Qt's file dialog lists) found again on disk: each
// component with U+FFFD is the one entry of its folder that decodes to it.
// Nothing when no entry or more than one does (or on Windows, where Qt
// loses nothing).
std::optional<QString> path_found_from_decoded(const QString& decoded);

// Where the path's last separator is, -1 without one: "/" on Linux, either
// separator on Windows, where a stored path may use either.
qsizetype last_separator(const QString& text);

// The folder that holds the path: everything before its last separator
// ("/" for a path just below the root).
QString containing_folder(const QString& text);

// What is at a path, asked of the file system with its bytes (following
// symbolic links, as opening the path does). May take long on a share that
// does not answer: never on the GUI thread.
struct FileState {
    bool exists = false;
    bool is_file = false;
    bool is_dir = false;
};
FileState file_state(const QString& text);

}  // namespace pathwick
