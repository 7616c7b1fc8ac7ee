#include "db/engine/table_marks.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "db/db_error.h"
#include "db/engine/sqlite_cursor.h"

namespace pathwick {
namespace {

constexpr char kRowHash[] = "pathwick_row_hash";
constexpr char kHashAdd[] = "pathwick_hash_add";
constexpr char kHashTake[] = "pathwick_hash_take";

std::uint64_t mixed(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

}  // namespace

// A value's type as SqlValue's alternative (0 NULL, 1 integer, 2 real, 3
// text, 4 BLOB) and its bytes as the engine gives them: a real as its text.
// Eight bytes at a time, each word multiplied in: a sum over a table must
// change when a row does, and need stand against no one's choice of rows.
std::uint64_t bytes_hash(std::string_view bytes) {
    constexpr std::uint64_t kOdd = 0x9fb21c651e98df25ULL;
    std::uint64_t hash = bytes.size() * kOdd;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (hash ^ word) * kOdd;
        hash ^= hash >> 29;
    }
    std::uint64_t rest = 0;
    // An empty text has no bytes to copy, and may have no address either.
    if (at < bytes.size()) std::memcpy(&rest, bytes.data() + at, bytes.size() - at);
    return (hash ^ rest) * kOdd;
}

namespace {

std::uint64_t combined_hashed(std::uint64_t hash, std::size_t type, std::uint64_t bytes_hashed) {
    return mixed(hash ^ (bytes_hashed + type * 0x9e3779b97f4a7c15ULL));
}

std::uint64_t combined(std::uint64_t hash, std::size_t type, std::string_view bytes) {
    return combined_hashed(hash, type, bytes_hash(bytes));
}

std::size_t type_of(sqlite3_value* value) {
    return stored_type(sqlite3_value_type(value));
}

std::string_view bytes_of(sqlite3_value* value, std::size_t type) {
    const void* data =
        type == 4 ? sqlite3_value_blob(value) : static_cast<const void*>(sqlite3_value_text(value));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

// A whole number by its value, without the text it would be made into.
std::uint64_t combined_number(std::uint64_t hash, std::int64_t number) {
    return mixed(hash ^ (static_cast<std::uint64_t>(number) + 0x9e3779b97f4a7c15ULL));
}

void row_hash_function(sqlite3_context* context, int count, sqlite3_value** values) {
    RowHash hash;
    for (int i = 0; i < count; ++i) {
        const std::size_t type = type_of(values[i]);
        if (type == 1) {
            hash.add_number(sqlite3_value_int64(values[i]));
        } else {
            hash.add(type, bytes_of(values[i], type));
        }
    }
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(hash.value()));
}

// Sums kept as 64-bit words that wrap, never as the engine's numbers, which
// turn into reals when they overflow.
void hash_add_function(sqlite3_context* context, int, sqlite3_value** values) {
    const auto sum = static_cast<std::uint64_t>(sqlite3_value_int64(values[0])) +
                     static_cast<std::uint64_t>(sqlite3_value_int64(values[1]));
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(sum));
}

void hash_take_function(sqlite3_context* context, int, sqlite3_value** values) {
    const auto sum = static_cast<std::uint64_t>(sqlite3_value_int64(values[0])) -
                     static_cast<std::uint64_t>(sqlite3_value_int64(values[1]));
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(sum));
}

}  // namespace

bool marked_table_exists(Cursor& cursor, std::size_t table) {
    return cursor
        .fetch_one(
            "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ? COLLATE "
            "NOCASE",
            {std::string(kMarkedTables[table].name)})
        .has_value();
}

namespace {

// `prefix` before each column: "NEW.id, NEW.file_path, ...".
std::string columns_of(const MarkedTable& table, const char* prefix) {
    std::string out = prefix;
    for (const char* c = table.columns; *c; ++c) {
        out += *c;
        if (*c == ' ') out += prefix;
    }
    return out;
}

std::string first_column(const MarkedTable& table) {
    const std::string columns = table.columns;
    return columns.substr(0, columns.find(','));
}

// The triggers that keep a table's mark through this connection's writes.
// Only rows up to the mark's top are counted; a row added above it raises
// the top when nothing lies between (no other program's row is skipped),
// and is otherwise left for the next comparison to find as new.
void watch_table(Cursor& cursor, const MarkedTable& table) {
    const std::string name = table.name;
    const std::string id = first_column(table);
    const std::string hash_new = std::string(kRowHash) + "(" + columns_of(table, "NEW.") + ")";
    const std::string hash_old = std::string(kRowHash) + "(" + columns_of(table, "OLD.") + ")";
    const std::string mark = "UPDATE shown_marks SET ";
    const std::string of_table = " WHERE name = '" + name + "'";
    const std::string count_new = mark + "rows = rows + 1, sum = " + kHashAdd + "(sum, " +
                                  hash_new + "), top = max(top, NEW." + id + ")" + of_table;
    const std::string uncount_old = mark + "rows = rows - 1, sum = " + kHashTake + "(sum, " +
                                    hash_old + ")" + of_table + " AND OLD." + id + " <= top;";
    const std::string trigger = "CREATE TEMP TRIGGER IF NOT EXISTS shown_marks_" + name;
    cursor.execute(trigger + "_insert AFTER INSERT ON main." + name + " BEGIN " + count_new +
                   " AND (NEW." + id + " <= top OR NOT EXISTS (SELECT 1 FROM main." + name +
                   " WHERE " + id + " > shown_marks.top AND " + id + " < NEW." + id + ")); END");
    // The top row gone, the top comes down to the highest row left, so that
    // the next row another program adds, which may take the same id, is new.
    const std::string lower_top = mark + "top = coalesce((SELECT max(" + id + ") FROM main." +
                                  name + " WHERE " + id + " <= shown_marks.top), 0)" + of_table +
                                  " AND OLD." + id + " = top;";
    cursor.execute(trigger + "_delete AFTER DELETE ON main." + name + " BEGIN " + uncount_old +
                   " " + lower_top + " END");
    cursor.execute(trigger + "_update AFTER UPDATE ON main." + name + " BEGIN " + uncount_old +
                   " " + count_new + " AND NEW." + id + " <= top; END");
}

}  // namespace

void RowHash::add(std::size_t type, std::string_view bytes) {
    hash_ = combined(hash_, type, bytes);
}

void RowHash::add_hashed(std::size_t type, std::uint64_t bytes_hashed) {
    hash_ = combined_hashed(hash_, type, bytes_hashed);
}

void RowHash::add_number(std::int64_t number) {
    hash_ = combined_number(hash_, number);
}

std::uint64_t row_hash(const RowView& row, int columns) {
    RowHash hash;
    for (int i = 0; i < columns; ++i) {
        const std::size_t type = row.type(i);
        if (type == 1) {
            hash.add_number(row.integer(i));
        } else {
            hash.add(type, row.bytes(i));
        }
    }
    return hash.value();
}

int marked_columns(std::size_t table) {
    const std::string_view columns = kMarkedTables[table].columns;
    return static_cast<int>(std::count(columns.begin(), columns.end(), ',')) + 1;
}

void add_mark_functions(sqlite3* db) {
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function(db, kRowHash, -1, kFlags, nullptr, row_hash_function, nullptr,
                                nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, kHashAdd, 2, kFlags, nullptr, hash_add_function, nullptr,
                                nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, kHashTake, 2, kFlags, nullptr, hash_take_function, nullptr,
                                nullptr) != SQLITE_OK) {
        throw DbError(sqlite3_errmsg(db));
    }
}

void keep_marks(Cursor& cursor, const TreeMarks& marks) {
    try {
        cursor.execute(
            "CREATE TEMP TABLE IF NOT EXISTS shown_marks (name TEXT PRIMARY KEY, rows INTEGER, "
            "top INTEGER, sum INTEGER)");
        cursor.execute("DELETE FROM temp.shown_marks");
        for (std::size_t i = 0; i < kMarkedTableCount; ++i) {
            if (!marks[i]) continue;
            cursor.execute(
                "INSERT INTO temp.shown_marks (name, rows, top, sum) VALUES (?, ?, ?, ?)",
                {std::string(kMarkedTables[i].name), marks[i]->rows, marks[i]->top,
                 static_cast<std::int64_t>(marks[i]->sum)});
            watch_table(cursor, kMarkedTables[i]);
        }
    } catch (const DbError&) {
        // Without marks every change another program made reads the tree whole.
        try {
            cursor.execute("DELETE FROM temp.shown_marks");
        } catch (const DbError&) {
        }
    }
}

void forget_marks(Cursor& cursor) {
    for (const MarkedTable& table : kMarkedTables) {
        for (const char* write : {"insert", "delete", "update"}) {
            cursor.execute(std::string("DROP TRIGGER IF EXISTS temp.shown_marks_") + table.name +
                           "_" + write);
        }
    }
    cursor.execute("DROP TABLE IF EXISTS temp.shown_marks");
}

std::optional<TreeMarks> kept_marks(Cursor& cursor) {
    if (!cursor.fetch_one(
            "SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND name = 'shown_marks'"))
        return std::nullopt;
    TreeMarks marks(kMarkedTableCount);
    bool any = false;
    for (const SqlRow& row :
         cursor.fetch_all("SELECT name, rows, top, sum FROM temp.shown_marks")) {
        for (std::size_t i = 0; i < kMarkedTableCount; ++i) {
            if (as_text(row[0]) != kMarkedTables[i].name) continue;
            marks[i] = TableMark{as_int(row[1]), as_int(row[2]),
                                 static_cast<std::uint64_t>(as_int(row[3]))};
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return marks;
}

}  // namespace pathwick
