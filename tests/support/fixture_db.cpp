#include "support/fixture_db.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace pathwick::testing {

FixtureDb::FixtureDb(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
}

FixtureDb::~FixtureDb() {
    sqlite3_close(db_);
}

void FixtureDb::create_schema() {
    exec(
        "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, note_text TEXT, file_path "
        "TEXT);"
        "CREATE TABLE IF NOT EXISTS groups (id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE IF NOT EXISTS file_groups (id INTEGER PRIMARY KEY, file_path TEXT, "
        "group_id INTEGER, FOREIGN KEY(group_id) REFERENCES groups(id));"
        "CREATE TABLE IF NOT EXISTS Current_notes (id INTEGER PRIMARY KEY, note_text TEXT);");
}

void FixtureDb::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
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
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        result.push_back(row);
    }
    sqlite3_finalize(stmt);
    return result;
}

}  // namespace pathwick::testing
