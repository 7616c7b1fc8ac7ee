#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace pathwick::testkit {

// A direct connection to a database file, for building fixtures and reading
// back what the program stored, outside the program's own worker.
class FixtureDb {
  public:
    // Creates the file and its directory when they are missing.
    explicit FixtureDb(const std::filesystem::path& path);
    ~FixtureDb();
    FixtureDb(const FixtureDb&) = delete;
    FixtureDb& operator=(const FixtureDb&) = delete;

    // Creates the program's tables the way the program does, through its
    // own setup_database on a worker of its own.
    void create_schema();
    // Drops every index, leaving the database as copies of the program made
    // it before they had any.
    void drop_indexes();
    void exec(const std::string& sql);
    // One statement, with `values` bound as text to its `?` in order: for
    // text that holds quotes.
    void exec(const std::string& sql, const std::vector<std::string>& values);
    // Every row, each as its columns' text joined by "|" (NULL as "NULL").
    std::vector<std::string> rows(const std::string& sql);

    sqlite3* handle() const { return db_; }

  private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

// True once another process has held a write transaction on `db` open for
// `held` (its rollback journal there at two looks that far apart): for a
// test that kills a program in the middle of a long write. False when none
// came within `timeout`.
bool wait_for_long_write(const std::filesystem::path& db, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds held = std::chrono::milliseconds(30));

}  // namespace pathwick::testkit
