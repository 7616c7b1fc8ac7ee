#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "db/note_rows.h"

// What find_moved asks of the file system, each platform through its own
// calls: a folder's names and a file's identity.
namespace pathwick {

// One name in a folder, as listing the folder gives it.
struct FolderEntry {
    QString path;
    bool is_dir = false;
    // A symbolic link, a junction: never entered, never the file itself.
    bool is_link = false;
    // What the listing tells without opening the file; the identity itself
    // is asked only of what may match.
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool times_known = false;
};

// Up to `most` names in `folder`, "." and ".." left out; none when it cannot
// be listed. On Linux what is neither a file, a folder nor a link is left out.
std::vector<FolderEntry> entries_of(const QString& folder, std::size_t most);

// The identity of the file or folder at `path` (links followed); nothing
// when it cannot be asked, or on Linux when it is neither a file nor a folder.
std::optional<FileIdentity> identity_of_handle_at(const QString& path);

// Whether the folder at `folder` can hold the file of `identity`: on Linux
// only one on the file's own file system (a move to another makes a new
// file); any folder on Windows.
bool may_hold(const QString& folder, const FileIdentity& identity);

}  // namespace pathwick
