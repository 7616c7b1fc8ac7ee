#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "db/note_rows.h"

// What a noted file or folder is, whatever its name (FileIdentity), and
// where it went when its path no longer exists. Both ask the file system
// and may take long on a share that does not answer: never on the GUI
// thread (PathKindLookup runs them). Paths are path text (path_text.h).
namespace pathwick {

// The identity of the file or folder at `path` (symbolic links followed, as
// opening the path does); nothing when nothing, or something else, is
// there. A folder's size and time are left 0: what it holds changes them.
std::optional<FileIdentity> identity_at(const QString& path);

// How far the search for a moved file or folder looks: names below each of
// its starting folders, and entries looked at in all.
inline constexpr int kMovedSearchDepth = 2;
inline constexpr std::size_t kMovedSearchEntries = 20000;

// Where the file or folder that was at `old_path`, of `identity`, is now:
// looked for below the nearest folder above `old_path` that exists, then
// below that folder's parent (its siblings), each to kMovedSearchDepth
// names down, at most `most_entries` entries in all; symbolic links and other
// file systems are not entered. Nothing when it is not found there (gone,
// or another file took its name).
std::optional<QString> find_moved(const QString& old_path, const FileIdentity& identity,
                                  std::size_t most_entries = kMovedSearchEntries);

}  // namespace pathwick
