#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "db/db_error.h"
#include "db/engine/blocking_queue.h"
#include "db/engine/db_task.h"
#include "db/engine/sqlite_cursor.h"

namespace pathwick {

// Owns the one thread that touches the database connection. Every request is
// a task put on `db_queue`; the caller blocks until the worker has run and
// committed (or rolled back) it.
class DbWorker {
  public:
    // Starts `db_thread`, which opens the connection to `db_path`.
    explicit DbWorker(std::string db_path);
    // Stops the worker (after the queued work) if nobody did.
    ~DbWorker();
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;

    // Runs `task(cursor)` on the worker and returns its result. Raises DbError
    // with the worker's message when the task, the commit or the connection
    // failed, and at once when the worker has been asked to stop.
    template <typename Task>
    auto execute_db_operation(Task task) -> std::invoke_result_t<Task, Cursor&>;
    // The same, holding the write lock from the start of the task: for a
    // look-up whose answer decides what the task writes.
    template <typename Task>
    auto execute_db_write(Task task) -> std::invoke_result_t<Task, Cursor&>;
    // The same outside any transaction: for VACUUM, which refuses to run in one.
    template <typename Task>
    auto execute_outside_transaction(Task task) -> std::invoke_result_t<Task, Cursor&>;

    // Queues `task(cursor)` and returns at once; the worker hands the result
    // to `on_result`, or the error's message to `on_error`, on its own thread.
    template <typename Task, typename OnResult>
    void post_db_operation(Task task, OnResult on_result,
                           std::function<void(const std::string&)> on_error);
    // The same, holding the write lock from the start of the task.
    template <typename Task, typename OnResult>
    void post_db_write(Task task, OnResult on_result,
                       std::function<void(const std::string&)> on_error);

    // Puts the stop request after everything queued so far; later requests fail.
    void request_stop();
    // Waits until the worker has finished the queued work and closed the database.
    void wait_until_stopped();

    const std::string& db_path() const { return db_path_; }

    // Whether the connection can only read (the file or its file system was
    // read-only when it was opened). A write that fails on such a connection
    // opens it again, so that fixing the cause is enough.
    bool read_only();

    // True while the task that runs waits for a lock another connection (a
    // program writing the file) holds; asked from any thread.
    bool waiting_for_lock() const { return waiting_for_lock_.load(); }

  private:
    void db_worker();
    std::unique_ptr<SqliteConnection> open_connection(std::string& error) const;
    void submit(DbTask task);
    enum class Mode { read, write, no_transaction };
    template <typename Task>
    auto run_task(Task task, Mode mode) -> std::invoke_result_t<Task, Cursor&>;
    template <typename Task, typename OnResult>
    void post_task(Task task, OnResult on_result, std::function<void(const std::string&)> on_error,
                   Mode mode);

    std::string db_path_;
    BlockingQueue<DbQueueItem> db_queue;
    std::atomic<bool> waiting_for_lock_{false};
    std::thread db_thread;
};

template <typename Task>
auto DbWorker::execute_db_operation(Task task) -> std::invoke_result_t<Task, Cursor&> {
    return run_task(std::move(task), Mode::read);
}

template <typename Task>
auto DbWorker::execute_db_write(Task task) -> std::invoke_result_t<Task, Cursor&> {
    return run_task(std::move(task), Mode::write);
}

template <typename Task>
auto DbWorker::execute_outside_transaction(Task task) -> std::invoke_result_t<Task, Cursor&> {
    return run_task(std::move(task), Mode::no_transaction);
}

template <typename Task, typename OnResult>
void DbWorker::post_db_operation(Task task, OnResult on_result,
                                 std::function<void(const std::string&)> on_error) {
    post_task(std::move(task), std::move(on_result), std::move(on_error), Mode::read);
}

template <typename Task, typename OnResult>
void DbWorker::post_db_write(Task task, OnResult on_result,
                             std::function<void(const std::string&)> on_error) {
    post_task(std::move(task), std::move(on_result), std::move(on_error), Mode::write);
}

template <typename Task, typename OnResult>
void DbWorker::post_task(Task task, OnResult on_result,
                         std::function<void(const std::string&)> on_error, Mode mode) {
    using Result = std::invoke_result_t<Task, Cursor&>;
    auto value = std::make_shared<std::optional<Result>>();
    DbTask item;
    item.lock_for_writing = mode == Mode::write;
    item.run = [value, task = std::move(task)](Cursor& cursor) mutable {
        value->emplace(task(cursor));
    };
    item.reply_result = [value, on_result = std::move(on_result)]() mutable {
        on_result(std::move(**value));
    };
    item.reply_error = std::move(on_error);
    submit(std::move(item));
}

template <typename Task>
auto DbWorker::run_task(Task task, Mode mode) -> std::invoke_result_t<Task, Cursor&> {
    using Result = std::invoke_result_t<Task, Cursor&>;
    auto reply = std::make_shared<std::promise<Result>>();
    std::future<Result> result_queue = reply->get_future();

    DbTask item;
    item.lock_for_writing = mode == Mode::write;
    item.outside_transaction = mode == Mode::no_transaction;
    if constexpr (std::is_void_v<Result>) {
        item.run = [task = std::move(task)](Cursor& cursor) mutable { task(cursor); };
        item.reply_result = [reply] { reply->set_value(); };
    } else {
        auto value = std::make_shared<std::optional<Result>>();
        item.run = [value, task = std::move(task)](Cursor& cursor) mutable {
            value->emplace(task(cursor));
        };
        item.reply_result = [reply, value] { reply->set_value(std::move(**value)); };
    }
    item.reply_error = [reply](const std::string& message) {
        reply->set_exception(std::make_exception_ptr(DbError(message)));
    };
    submit(std::move(item));
    return result_queue.get();
}

}  // namespace pathwick
