#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;

namespace pathwick {

class Cursor;
class RowView;

// What a read saw of one table: how many rows, the highest id among them, and
// a sum of their rows' hashes. A row another program changed in place, or
// took away, changes the count or the sum of the rows up to that id; a row it
// added has a higher id.
struct TableMark {
    std::int64_t rows = 0;
    std::int64_t top = 0;
    std::uint64_t sum = 0;
    void add(std::int64_t id, std::uint64_t hash) {
        ++rows;
        if (id > top) top = id;
        sum += hash;
    }
    bool same_rows(const TableMark& other) const { return rows == other.rows && sum == other.sum; }
};

// The tables the tree is read from, in this order, each with the columns a
// row's hash covers (its id first). The notes' times are left out: only this
// program writes them, beside the note's own row, whose path is then read
// again with its times.
struct MarkedTable {
    const char* name;
    const char* columns;
};
inline constexpr MarkedTable kMarkedTables[] = {
    {"notes", "id, file_path, note_text"},
    {"groups", "id, name"},
    {"file_groups", "id, file_path, group_id"},
    {"Current_notes", "id, note_text"},
};
inline constexpr std::size_t kNotesMark = 0;
inline constexpr std::size_t kGroupsMark = 1;
inline constexpr std::size_t kMembershipsMark = 2;
inline constexpr std::size_t kCurrentNotesMark = 3;
inline constexpr std::size_t kMarkedTableCount = std::size(kMarkedTables);

// One mark per table of kMarkedTables; a table that does not exist has none.
using TreeMarks = std::vector<std::optional<TableMark>>;

// The hash of a row's values, given in order, the same for the same stored
// values as the SQL function the connection's own writes use.
std::uint64_t bytes_hash(std::string_view bytes);
class RowHash {
  public:
    // A value's type as SqlValue's alternative (0 NULL, 1 integer, 2 real,
    // 3 text, 4 BLOB) and its bytes as the engine gives them.
    void add(std::size_t type, std::string_view bytes);
    // The same, with the bytes' hash (bytes_hash) made already: a read that
    // also finds rows by that hash makes it once.
    void add_hashed(std::size_t type, std::uint64_t bytes_hashed);
    void add_number(std::int64_t number);
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0x243f6a8885a308d3ULL;
};
// The same of the first `columns` columns of a row.
std::uint64_t row_hash(const RowView& row, int columns);

// Whether the database holds that table of kMarkedTables.
bool marked_table_exists(Cursor& cursor, std::size_t table);
// How many columns of that table a row's hash covers.
int marked_columns(std::size_t table);

// Adds the hash functions (and nothing else) to a connection.
void add_mark_functions(sqlite3* db);

// Keeps `marks` as what the tree shows, on this connection: from now on
// each write made through it changes them as it changes the tables (its own
// rows are shown by the program itself), while another program's write does
// not. A connection that cannot keep them (one opened again for reading
// only) keeps none.
void keep_marks(Cursor& cursor, const TreeMarks& marks);
// Keeps no marks, and stops following this connection's writes: before a
// write of many rows (a merge, a restore), which the tree shows by reading it
// whole, so that no row of it pays for the triggers.
void forget_marks(Cursor& cursor);
// The marks kept, as this connection's writes left them; nothing when none
// are kept.
std::optional<TreeMarks> kept_marks(Cursor& cursor);

}  // namespace pathwick
