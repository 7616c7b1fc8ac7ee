#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/file_note_list.h"
#include "db/stored_value.h"

namespace pathwick {

// The rows the store hands out. Texts are the stored UTF-8 bytes; NULL reads
// as empty text. A path or a group name is also kept exactly as stored (text
// that need not be UTF-8, NULL, a BLOB): that value, and not its shown text,
// is what finds the row again.

struct Group {
    SqlValue id;  // as stored
    SqlValue name;
};

// What tells a file or folder apart from any other, whatever its name: the
// device and inode on Linux, the volume serial number and file index on
// Windows, with the size and the modification time (nanoseconds since the
// epoch) that a move leaves as they were. Kept for noted paths, to find one
// again when its path no longer exists.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool is_dir = false;
    bool operator==(const FileIdentity&) const = default;
};

// What a relink came to. It is done when it moved something and nothing
// stood in its way; otherwise nothing changed.
struct Relinked {
    // Each stored path that moved, as it was and as it is now.
    std::vector<std::pair<SqlValue, SqlValue>> moved;
    // Stored paths at or under the new place, which hold notes of their own.
    std::vector<SqlValue> in_the_way;
    // The new place lies inside the old one.
    bool into_itself = false;
    bool done() const { return !moved.empty() && in_the_way.empty() && !into_itself; }
};
// When a path's note was made and last changed, in milliseconds since
// 1970-01-01 UTC. `first_seen`: the note was there before its times were
// kept, and `created` is when this program first saw it.
struct NoteTimes {
    std::int64_t created = 0;
    std::int64_t changed = 0;
    bool first_seen = false;
};

// A stored path's hash, of its bytes and its type (SqlValue's alternative):
// how the tree finds a path's times without keeping the path twice.
inline std::uint64_t path_hash(std::string_view bytes, std::size_t type) {
    return std::hash<std::string_view>()(bytes) * 5 + type;
}

// The times of the paths a read gave, by path_hash (a whole read gives them
// ordered by it); a path without times (another program's note, a database
// only read) has none.
using PathTimes = std::vector<std::pair<std::uint64_t, NoteTimes>>;

struct CurrentNote {
    std::int64_t id = 0;
    std::string note_text;
};

// Everything one tree refresh shows, read in one transaction: the groups in
// the engine's order, each with its rows, then the ungrouped rows and the
// Current notes.
struct TreeContents {
    struct GroupSection {
        Group group;
        FileNoteList rows;
    };
    std::vector<GroupSection> groups;
    FileNoteList ungrouped;
    std::vector<CurrentNote> current_notes;
    // The database's data version these rows were read at.
    std::uint64_t data_version = 0;
    // A membership without a path (NULL) hides every ungrouped row: NOT IN
    // meets NULL.
    bool null_membership = false;
    PathTimes note_times = {};
    // Whether the times were read with the rows (else they are asked for
    // after the rows are shown).
    bool times_read = false;
};

// What the tree shows of one path: its ungrouped rows, or its rows in each
// group that holds it (groups in the engine's order), read as the whole
// tree's statements would read them.
struct PathRows {
    SqlValue file_path;
    std::vector<FileNote> ungrouped;
    struct InGroup {
        std::int64_t group_id = 0;
        std::vector<FileNote> rows;
    };
    std::vector<InGroup> groups;
    std::optional<NoteTimes> times = {};
};

// The rows a change touched, read in one transaction after it, with what
// tells whether the rest of the tree still holds: the data version (another
// program's commit changes it) and whether a membership has no path.
struct ChangedRows {
    std::vector<PathRows> paths;
    // The group asked for, with its rows, when it exists.
    std::optional<TreeContents::GroupSection> group;
    // What other programs added since the tree was read: groups with their
    // rows, and Current notes (the paths they added are among `paths`).
    std::vector<TreeContents::GroupSection> groups_added = {};
    std::vector<CurrentNote> current_notes_added = {};
    std::uint64_t data_version = 0;
    bool null_membership = false;
};

// The tree brought up to date after other programs wrote: the rows they
// added, with the rows of a change made here, when they only added rows;
// otherwise (a row changed in place or taken away) the whole tree.
struct TreeUpdate {
    std::optional<TreeContents> whole;
    ChangedRows rows;
};

// Every row of the four tables exactly as stored, each table in id order,
// read in one transaction: what an export writes.
struct StoredTables {
    using Row = std::vector<SqlValue>;
    // id, file_path, note_text, and the note's times when they are kept:
    // created, changed (NULL when none) and first_seen (1, or NULL).
    std::vector<Row> notes;
    std::vector<Row> groups;         // id, name
    std::vector<Row> memberships;    // file_groups: id, file_path, group_id
    std::vector<Row> current_notes;  // Current_notes: id, note_text
};

// What merging rows into the database did. Counts are of notes and Current
// notes; a conflicting path kept its stored note.
struct MergeReport {
    int added = 0;
    int skipped = 0;
    std::vector<SqlValue> conflicting_paths;
};

}  // namespace pathwick
