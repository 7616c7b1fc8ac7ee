/*
 * Runs SQL on one SQLite connection and turns its rows into C++ values. SqliteConnection opens and
 * closes the handle. Cursor compiles statements on it, either for a single run that returns copied
 * rows, or as a PreparedStatement that can run again and shows each row to a callback through a
 * RowView. Both ways share the binding helper, and a failure to prepare, bind or step becomes a
 * DbError. Statements have to be finalized before their connection closes.
 */
#include "db/engine/sqlite_cursor.h"

#include <sqlite3.h>

#include <atomic>
#include <memory>

#include "db/db_error.h"
#include "db/engine/path_collation.h"
#include "db/engine/private_file.h"
#include "db/engine/table_marks.h"

namespace pathwick {
namespace {

// How long a statement waits for a lock held by another process (a second
// copy of the program may share the file) before it fails.
constexpr int kBusyTimeoutMs = 5000;

struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Call it right after the failure: message and code are the connection's last error, which another
// call on it may replace.
[[noreturn]] void throw_engine_error(sqlite3* db) {
    throw DbError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// `index` counts from 1, as SQLite numbers parameters.
void bind(sqlite3* db, sqlite3_stmt* stmt, int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt, index, *d);
    } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the value need not outlive the call.
        rc = sqlite3_bind_blob(stmt, index, blob->bytes.data(),
                               static_cast<int>(blob->bytes.size()), SQLITE_TRANSIENT);
    } else {
        const auto& s = std::get<std::string>(value);
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw_engine_error(db);
}

// Copies the value out, because SQLite's pointers hold only until the next step, reset or
// finalize.
SqlValue column_value(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL:
            return nullptr;
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, column);
        case SQLITE_BLOB: {
            // SQLite gives a null pointer for a BLOB of length zero; the empty literal stands in,
            // so the result is an empty BLOB and not NULL.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            const int size = sqlite3_column_bytes(stmt, column);
            return SqlBlob{std::string(bytes ? bytes : "", static_cast<std::size_t>(size))};
        }
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            const int size = sqlite3_column_bytes(stmt, column);
            return std::string(text ? text : "", static_cast<std::size_t>(size));
        }
    }
}

// The length is passed along, so `sql` needs no terminating zero. Only the first statement in it
// is compiled; text after that is ignored.
Statement prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        throw_engine_error(db);
    }
    return Statement(raw);
}

// Steps the statement to its end, or just to the first row if that is all the caller wants. On an
// exception the caller's Statement still finalizes it.
std::vector<SqlRow> collect_rows(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params,
                                 bool first_row_only) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        bind(db, stmt, static_cast<int>(i + 1), params[i]);
    }
    std::vector<SqlRow> rows;
    const int columns = sqlite3_column_count(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw_engine_error(db);
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) row.push_back(column_value(stmt, c));
        rows.push_back(std::move(row));
        if (first_row_only) break;
    }
    return rows;
}

}  // namespace

namespace {

// Serials start at 1 and are not reused while the program runs. The counter is atomic so that
// connections opened on two threads at once get different ones.
std::uint64_t next_connection_serial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path) : serial_(next_connection_serial()) {
    create_private_file_if_missing(path);
    // One thread at a time uses a connection (the worker its own, a backup
    // its own): without the connection's mutex, reading a column is a call,
    // not a lock and an unlock as well.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open usually still leaves a handle, which holds the message and must be closed; it
    // is null when there was no memory for one. The message is copied first, as closing frees it.
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(message);
    }
    // The handler keeps `this`, so the object must stay at the same address while the connection
    // is open.
    sqlite3_busy_handler(
        db_,
        [](void* connection, int attempt) {
            return static_cast<SqliteConnection*>(connection)->wait_for_lock(attempt) ? 1 : 0;
        },
        this);
    // The destructor does not run when a constructor throws, so the handle is closed here.
    try {
        add_path_collation(db_);
        add_mark_functions(db_);
    } catch (const DbError&) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

// SQLite calls this again and again while a lock is held, with `attempt` counting from 0; false
// makes the statement fail as busy. The first five attempts sleep 2 ms to catch short locks, later
// ones 10 ms.
bool SqliteConnection::wait_for_lock(int attempt) {
    const auto now = std::chrono::steady_clock::now();
    // Each new wait starts its own clock, so the timeout is for one wait and not for the
    // connection's whole life.
    if (attempt == 0) waiting_since_ = now;
    if (now - waiting_since_ >= std::chrono::milliseconds(kBusyTimeoutMs)) return false;
    if (waiting_) waiting_->store(true);
    sqlite3_sleep(attempt < 5 ? 2 : 10);
    return true;
}

// Compares the whole text, so a message with anything added to it is not recognised.
bool SqliteConnection::is_lock_timeout(const std::string& message) {
    return message == sqlite3_errstr(SQLITE_BUSY);
}

bool SqliteConnection::read_only() const {
    return sqlite3_db_readonly(db_, "main") == 1;
}

// sqlite3_close refuses while a statement is not finalized, so each PreparedStatement must be
// destroyed first.
SqliteConnection::~SqliteConnection() {
    sqlite3_close(db_);
}

void SqliteConnection::exec(std::string_view sql) {
    // sqlite3_exec reads up to a terminating zero, which a string_view may lack.
    const std::string statement(sql);
    if (sqlite3_exec(db_, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw_engine_error(db_);
    }
}

// Autocommit is off between BEGIN and COMMIT or ROLLBACK. SQLite turns it back on when an error
// makes it roll back by itself, so this shows the real state.
bool SqliteConnection::in_transaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

void SqliteConnection::release_memory() {
    sqlite3_db_release_memory(db_);
}

std::uint64_t SqliteConnection::data_version() {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &raw, nullptr) != SQLITE_OK) {
        throw_engine_error(db_);
    }
    const Statement stmt(raw);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) throw_engine_error(db_);
    const auto version = static_cast<std::uint64_t>(sqlite3_column_int64(stmt.get(), 0));
    // Numbers from two connections cannot be compared, so the serial fills the upper 32 bits:
    // serial 3 with version 7 gives 12884901895. A reopened connection therefore never repeats an
    // earlier one's value.
    return serial_ << 32 | (version & 0xffffffffU);
}

void Cursor::execute(std::string_view sql, const SqlParams& params) {
    run(sql, params, false);
}

std::vector<SqlRow> Cursor::fetch_all(std::string_view sql, const SqlParams& params) {
    return run(sql, params, false);
}

// Empty only when there is no row; a row of NULLs is still returned.
std::optional<SqlRow> Cursor::fetch_one(std::string_view sql, const SqlParams& params) {
    auto rows = run(sql, params, true);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<SqlRow> Cursor::run(std::string_view sql, const SqlParams& params,
                                bool first_row_only) {
    Statement stmt = prepare(connection_.db_, sql);
    return collect_rows(connection_.db_, stmt.get(), params, first_row_only);
}

void Cursor::for_each_row(std::string_view sql, const std::function<void(const RowView&)>& on_row) {
    for_each_row(sql, {}, on_row);
}

void Cursor::for_each_row(std::string_view sql, const SqlParams& params,
                          const std::function<void(const RowView&)>& on_row) {
    prepare_statement(sql)->for_each_row(params, on_row);
}

// release() passes the statement on to the PreparedStatement, whose destructor finalizes it.
std::unique_ptr<PreparedStatement> Cursor::prepare_statement(std::string_view sql) {
    Statement stmt = prepare(connection_.db_, sql);
    return std::unique_ptr<PreparedStatement>(
        new PreparedStatement(connection_.db_, stmt.release()));
}

PreparedStatement::~PreparedStatement() {
    sqlite3_finalize(stmt_);
}

void PreparedStatement::for_each_row(const SqlParams& params,
                                     const std::function<void(const RowView&)>& on_row) {
    // SQLite refuses to bind to a statement that is still stepping, as after a callback that
    // threw. Clearing makes a parameter missing from `params` NULL instead of its value from the
    // last run.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (std::size_t i = 0; i < params.size(); ++i) {
        bind(db_, stmt_, static_cast<int>(i + 1), params[i]);
    }
    // One view serves all rows and reads whichever is current, so a callback must copy what it
    // wants to keep.
    const RowView row(stmt_);
    for (;;) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw_engine_error(db_);
        on_row(row);
    }
    // Done with: a statement left stepping would hold the read open.
    sqlite3_reset(stmt_);
}

std::int64_t RowView::integer(int column) const {
    return as_int(column_value(stmt_, column));
}

SqlValue RowView::value(int column) const {
    return column_value(stmt_, column);
}

// These are SQLite's own type codes, except that NULL is 0 instead of 5.
std::size_t stored_type(int engine_type) {
    switch (engine_type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
            return 1;
        case SQLITE_FLOAT:
            return 2;
        case SQLITE_BLOB:
            return 4;
        default:
            return 3;
    }
}

std::size_t RowView::type(int column) const {
    return stored_type(sqlite3_column_type(stmt_, column));
}

// Points into SQLite's memory without a copy, valid until the next step or reset. A number comes
// as its text, 7 as "7"; NULL and empty text both come as an empty view.
std::string_view RowView::bytes(int column) const {
    // Asked for after the type: blob() and text() keep a BLOB a BLOB.
    const void* data = sqlite3_column_type(stmt_, column) == SQLITE_BLOB
                           ? sqlite3_column_blob(stmt_, column)
                           : static_cast<const void*>(sqlite3_column_text(stmt_, column));
    // Asked for after the pointer, since fetching text may convert the value and change its size.
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

RowView::Typed RowView::typed(int column) const {
    // The type is read first: once sqlite3_column_text has converted a value, SQLite no longer
    // defines what its type is.
    const int engine_type = sqlite3_column_type(stmt_, column);
    const void* data = engine_type == SQLITE_BLOB
                           ? sqlite3_column_blob(stmt_, column)
                           : static_cast<const void*>(sqlite3_column_text(stmt_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return {stored_type(engine_type),
            data ? std::string_view(static_cast<const char*>(data), size) : std::string_view()};
}

std::string RowView::text(int column) const {
    // Text is copied straight from the column; other types go through a SqlValue and as_text.
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) {
        return as_text(column_value(stmt_, column));
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

}  // namespace pathwick
