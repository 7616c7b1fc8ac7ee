#include "db/engine/db_worker.h"

#include <sqlite3.h>

#include <memory>
#include <optional>

#include "db/file_access.h"

namespace pathwick {
namespace {

void rollback_if_open(SqliteConnection& connection) {
    if (!connection.in_transaction()) return;
    try {
        connection.exec("ROLLBACK");
    } catch (...) {
        // The task's own error is the one worth reporting.
    }
}

// Runs one task as its own transaction: committed when it returns, rolled
// back when it or the commit raises. Returns the error, if any; the caller
// replies.
std::optional<DbError> run_in_transaction(SqliteConnection& connection, Cursor& cursor,
                                          DbTask& task) {
    try {
        if (task.outside_transaction) {
            task.run(cursor);
            return std::nullopt;
        }
        connection.exec(task.lock_for_writing ? "BEGIN IMMEDIATE" : "BEGIN");
        task.run(cursor);
        connection.exec("COMMIT");
    } catch (const DbError& e) {
        rollback_if_open(connection);
        return e;
    } catch (const std::exception& e) {
        rollback_if_open(connection);
        return DbError(e.what());
    } catch (...) {
        rollback_if_open(connection);
        return DbError("unknown error in database task");
    }
    return std::nullopt;
}

bool is_write_refused(const DbError& error) {
    const int primary = error.engine_code() & 0xFF;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

}  // namespace

DbWorker::DbWorker(std::string db_path)
    : db_path_(std::move(db_path)), db_thread([this] { db_worker(); }) {}

DbWorker::~DbWorker() {
    request_stop();
    wait_until_stopped();
}

void DbWorker::submit(DbTask task) {
    // A refused task still holds its reply; answer it here so that the caller
    // does not wait for a worker that will never take it.
    auto reply_error = task.reply_error;
    if (!db_queue.put(std::move(task))) {
        reply_error("the database worker has stopped; request refused");
    }
}

void DbWorker::request_stop() {
    db_queue.put_last(std::nullopt);
}

void DbWorker::wait_until_stopped() {
    if (db_thread.joinable()) db_thread.join();
}

std::unique_ptr<SqliteConnection> DbWorker::open_connection(std::string& error) const {
    try {
        return std::make_unique<SqliteConnection>(db_path_);
    } catch (const std::exception& e) {
        error = e.what();
        if (const std::string reason = why_not_writable(db_path_); !reason.empty()) {
            error += " (" + reason + ")";
        }
        return nullptr;
    }
}

void DbWorker::db_worker() {
    std::string open_error;
    std::unique_ptr<SqliteConnection> connection = open_connection(open_error);
    std::optional<Cursor> cursor;
    if (connection) {
        connection->tell_lock_waits(&waiting_for_lock_);
        cursor.emplace(*connection);
    }

    for (;;) {
        DbQueueItem item = db_queue.take();
        if (!item) break;
        if (!connection) {
            // Without a connection every request fails at once, naming why.
            item->reply_error(open_error);
            continue;
        }
        std::optional<DbError> error = run_in_transaction(*connection, *cursor, *item);
        // A connection opened while the file could not be written stays
        // read-only for good: open it again, and if the user has fixed the
        // cause meanwhile, the request goes through.
        if (error && connection->read_only()) {
            std::string reopen_error;
            if (auto fresh = open_connection(reopen_error); fresh && !fresh->read_only()) {
                cursor.reset();
                connection = std::move(fresh);
                connection->tell_lock_waits(&waiting_for_lock_);
                cursor.emplace(*connection);
                error = run_in_transaction(*connection, *cursor, *item);
            }
        }
        waiting_for_lock_.store(false);
        if (!error) {
            item->reply_result();
            continue;
        }
        std::string message = error->what();
        if (is_write_refused(*error)) {
            if (const std::string reason = why_not_writable(db_path_); !reason.empty()) {
                message += " (" + reason + ")";
            }
        }
        item->reply_error(message);
    }
    // The stop request closed the queue behind it: nothing is left to answer.
}

bool DbWorker::read_only() {
    return execute_db_operation([](Cursor& cursor) { return cursor.connection().read_only(); });
}

}  // namespace pathwick
