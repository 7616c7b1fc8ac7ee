/*
 * Gives tests their own SQLite connection to the program's database file, to lay down data and
 * read back what was stored. The tables come from the program's Database class; other statements
 * run as plain SQL on this connection. The wait for a long write uses no connection at all: it
 * watches the disk for the rollback journal.
 */
#include "support/fixture_db.h"

#include <optional>
#include <thread>

#include <stdexcept>

#include "db/database.h"

namespace pathwick::testkit {
namespace {

constexpr int kBusyWaitMs = 5000;

// Finalises however the caller is left.
struct Statement {
    // Stays null when preparing fails, which sqlite3_finalize accepts as a no-op.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

FixtureDb::FixtureDb(const std::filesystem::path& path) : path_(path) {
    // SQLite creates a missing file but not a missing directory.
    std::filesystem::create_directories(path.parent_path());
    // SQLite takes UTF-8; a path's native form is UTF-16 on Windows.
    const std::u8string utf8_path = path.u8string();
    if (sqlite3_open(reinterpret_cast<const char*>(utf8_path.c_str()), &db_) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // A test reads back what the running program stored; the program may
    // still hold its write lock for a moment, so wait for it as the program does.
    sqlite3_busy_timeout(db_, kBusyWaitMs);
}

FixtureDb::~FixtureDb() {
    sqlite3_close(db_);
}

void FixtureDb::create_schema() {
    // Closed once the tables are there.
    Database database(path_.string());
    database.create_schema();
}

void FixtureDb::drop_indexes() {
    // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have no sql and cannot be dropped, so
    // they are left out. The names are all read, and the SELECT finalised, before the first DROP,
    // which an open read would block.
    for (const std::string& name :
         rows("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")) {
        exec("DROP INDEX \"" + name + "\"");
    }
}

void FixtureDb::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because the text belongs to SQLite and is freed before the throw.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
    }
}

void FixtureDb::exec(const std::string& sql, const std::vector<std::string>& values) {
    Statement statement;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement.stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        // Parameters count from 1, so values[0] fills the first "?".
        sqlite3_bind_text(statement.stmt, static_cast<int>(index) + 1, values[index].data(),
                          static_cast<int>(values[index].size()), SQLITE_TRANSIENT);
    }
    // A statement that yields a row counts as a failure here; queries go through rows().
    if (sqlite3_step(statement.stmt) != SQLITE_DONE) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
}

std::vector<std::string> FixtureDb::rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    std::vector<std::string> result;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (c) row += "|";
            const auto* text = sqlite3_column_text(stmt, c);
            // SQL NULL comes back as a null pointer: a row of 'a', NULL and 3 becomes "a|NULL|3".
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        result.push_back(row);
    }
    sqlite3_finalize(stmt);
    return result;
}

bool wait_for_long_write(const std::filesystem::path& db, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds held) {
    const std::filesystem::path journal = db.string() + "-journal";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<std::chrono::steady_clock::time_point> seen_since;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::exists(journal, error)) {
            const auto now = std::chrono::steady_clock::now();
            if (!seen_since) seen_since = now;
            if (now - *seen_since >= held) return true;
        } else {
            // A commit that removes the journal starts the count afresh. With `held` at 30 ms, a
            // journal seen at 5 ms, gone at 12 and back at 20 gives true at about 50, not 35.
            seen_since.reset();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace pathwick::testkit
