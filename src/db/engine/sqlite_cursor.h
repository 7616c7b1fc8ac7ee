#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/stored_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pathwick {

using SqlRow = std::vector<SqlValue>;
using SqlParams = std::vector<SqlValue>;

// Owns one open connection; closes it on destruction.
class SqliteConnection {
  public:
    // Opens the file; throws DbError with the engine's message. A file that
    // does not exist yet is created readable and writable by its owner only.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs statements without parameters or results (BEGIN, COMMIT, ...).
    void exec(std::string_view sql);
    bool in_transaction() const;
    // True when the engine could open the file for reading only (its mode,
    // its file system): every write then fails.
    bool read_only() const;
    // Frees the memory the connection caches (pages, statements' scratch).
    void release_memory();
    // A number that changes whenever another connection (another copy,
    // another program) has committed a change, as of the last read; this
    // connection's own commits leave it as it was. Two connections never
    // give the same number.
    std::uint64_t data_version();
    // Set while a statement waits for a lock that another connection holds;
    // the caller clears it. Nothing is told when null.
    void tell_lock_waits(std::atomic<bool>* waiting) { waiting_ = waiting; }
    // The engine's busy handler: true to try again after a moment, false
    // once the wait has lasted the busy timeout.
    bool wait_for_lock(int attempt);
    // The engine's answer to a statement that gave up waiting for a lock.
    static bool is_lock_timeout(const std::string& message);

  private:
    friend class Cursor;
    sqlite3* db_ = nullptr;
    std::uint64_t serial_;  // which connection of the process this is
    std::atomic<bool>* waiting_ = nullptr;
    std::chrono::steady_clock::time_point waiting_since_;
};

// Which SqlValue alternative a value of the engine's type code (SQLITE_NULL,
// SQLITE_TEXT, ...) reads as: its index, 0 NULL, 1 integer, 2 real, 3 text,
// 4 BLOB.
std::size_t stored_type(int engine_type);

// The current row of a running statement, valid during the call it is handed to.
class RowView {
  public:
    explicit RowView(sqlite3_stmt* stmt) : stmt_(stmt) {}
    std::int64_t integer(int column) const;
    SqlValue value(int column) const;
    // NULL reads as empty text, numbers in decimal (as as_text).
    std::string text(int column) const;
    // Which SqlValue alternative the column reads as (its index: 0 NULL,
    // 3 text, ...), and its bytes as the engine holds them, valid until the
    // next row: for comparing without a copy.
    std::size_t type(int column) const;
    std::string_view bytes(int column) const;
    // Both at once, the engine asked once for the column's type: a read of a
    // million rows asks for two million.
    struct Typed {
        std::size_t type;
        std::string_view bytes;
    };
    Typed typed(int column) const;

  private:
    sqlite3_stmt* stmt_;
};

// A statement prepared once and run again with other parameters: one task
// that reads the rows of many paths prepares each statement once.
class PreparedStatement {
  public:
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    void for_each_row(const SqlParams& params, const std::function<void(const RowView&)>& on_row);

  private:
    friend class Cursor;
    PreparedStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// The statement handle that every task receives. Each call prepares, binds
// positional parameters and runs one statement to completion.
class Cursor {
  public:
    explicit Cursor(SqliteConnection& connection) : connection_(connection) {}

    void execute(std::string_view sql, const SqlParams& params = {});
    std::vector<SqlRow> fetch_all(std::string_view sql, const SqlParams& params = {});
    // The first result row, or nothing when the statement returns none.
    std::optional<SqlRow> fetch_one(std::string_view sql, const SqlParams& params = {});
    // Hands each result row to `on_row` as it comes, without keeping it: for
    // results of tens of thousands of rows.
    void for_each_row(std::string_view sql, const std::function<void(const RowView&)>& on_row);
    void for_each_row(std::string_view sql, const SqlParams& params,
                      const std::function<void(const RowView&)>& on_row);
    std::unique_ptr<PreparedStatement> prepare_statement(std::string_view sql);

    SqliteConnection& connection() { return connection_; }

  private:
    std::vector<SqlRow> run(std::string_view sql, const SqlParams& params, bool first_row_only);

    SqliteConnection& connection_;
};

}  // namespace pathwick
