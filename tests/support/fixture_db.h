#pragma once

#include <sqlite3.h>

#include <QString>
#include <string>
#include <vector>

namespace pathwick::testing {

// A direct connection to a database file, for building fixtures and reading
// back what the program stored, outside the program's own worker.
class FixtureDb {
  public:
    explicit FixtureDb(const QString& path);
    ~FixtureDb();
    FixtureDb(const FixtureDb&) = delete;
    FixtureDb& operator=(const FixtureDb&) = delete;

    // Creates the program's four tables.
    void create_schema();
    void exec(const std::string& sql);
    // Every row, each as its columns' text joined by "|" (NULL as "NULL").
    std::vector<std::string> rows(const std::string& sql);

    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace pathwick::testing
