#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite_cursor.h"

namespace pathwick {

// The rows the store hands out. Texts are the stored UTF-8 bytes; NULL reads
// as empty text.

struct Group {
    // Bound back unchanged when the group's rows are asked for.
    SqlValue id;
    std::string name;
};

struct FileNote {
    std::string file_path;
    std::string note_text;
};

struct CurrentNote {
    std::int64_t id = 0;
    std::string note_text;
};

}  // namespace pathwick
