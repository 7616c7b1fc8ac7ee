#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pathwick {

class Cursor;

// A task runs one statement on the worker's cursor. Its one-shot reply is
// captured in the two answers: `reply_result` hands back what `run` computed,
// once the transaction has committed; `reply_error` answers with an error when
// the task or the commit raised, or when the task can never run. The stop
// request is the empty task (std::nullopt in the queue).
struct DbTask {
    // A task that reads and then writes depending on what it read takes the
    // write lock at its start (BEGIN IMMEDIATE), so that another connection
    // to the file cannot write in between.
    bool lock_for_writing = false;
    // A statement that cannot run inside a transaction (VACUUM INTO) runs
    // on its own.
    bool outside_transaction = false;
    std::function<void(Cursor&)> run;
    std::function<void()> reply_result;
    std::function<void(const std::string& message)> reply_error;
};

using DbQueueItem = std::optional<DbTask>;

}  // namespace pathwick
