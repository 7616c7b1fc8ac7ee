#include "db/db_worker.h"

#include <memory>
#include <optional>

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
// back when it or the commit raises.
void run_in_transaction(SqliteConnection& connection, Cursor& cursor, DbTask& task) {
    try {
        connection.exec(task.lock_for_writing ? "BEGIN IMMEDIATE" : "BEGIN");
        task.run(cursor);
        connection.exec("COMMIT");
    } catch (const std::exception& e) {
        rollback_if_open(connection);
        task.reply_error(e.what());
        return;
    } catch (...) {
        rollback_if_open(connection);
        task.reply_error("unknown error in database task");
        return;
    }
    task.reply_result();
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

void DbWorker::db_worker() {
    std::unique_ptr<SqliteConnection> connection;
    std::string open_error;
    try {
        connection = std::make_unique<SqliteConnection>(db_path_);
    } catch (const std::exception& e) {
        open_error = e.what();
    }
    std::optional<Cursor> cursor;
    if (connection) cursor.emplace(*connection);

    for (;;) {
        DbQueueItem item = db_queue.take();
        if (!item) break;
        if (!connection) {
            // Without a connection every request fails at once, naming why.
            item->reply_error(open_error);
            continue;
        }
        run_in_transaction(*connection, *cursor, *item);
    }
    // The stop request closed the queue behind it: nothing is left to answer.
}

}  // namespace pathwick
