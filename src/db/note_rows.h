#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite_cursor.h"

namespace pathwick {

// The rows the store hands out. Texts are the stored UTF-8 bytes; NULL reads
// as empty text. A path or a group name is also kept exactly as stored (text
// that need not be UTF-8, NULL, a BLOB): that value, and not its shown text,
// is what finds the row again.

struct Group {
    // Bound back unchanged when the group's rows are asked for.
    SqlValue id;
    SqlValue name;
};

struct FileNote {
    SqlValue file_path;
    std::string note_text;
};

struct CurrentNote {
    std::int64_t id = 0;
    std::string note_text;
};

}  // namespace pathwick
