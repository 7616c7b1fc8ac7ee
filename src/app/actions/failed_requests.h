#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "db/db_error.h"
#include "ui/dialogs.h"

// A database request that fails is shown to the user, never only logged: a
// warning box titled "Error" says what failed and gives the engine's message.
// Each request is one transaction, so a failed one has changed nothing.
namespace pathwick {

void report_failed_request(Dialogs& dialogs, const QString& what_failed, const DbError& error);

// What a request of the store answered, unless it failed; a failed one has
// been shown to the user already, and the action ends there.
template <typename T>
class Reply {
  public:
    static Reply failed_request() { return Reply(); }
    explicit Reply(T value) : value_(std::move(value)) {}

    bool failed() const { return !value_.has_value(); }
    // The answer; only for a reply that did not fail.
    const T& value() const { return *value_; }

  private:
    Reply() = default;
    std::optional<T> value_;
};

// Runs one request of the store. When it fails the box is shown and the
// answer is false (a request without result) or a failed Reply; the caller
// ends its action there.
template <typename Request>
auto run_reported(Dialogs& dialogs, const QString& what_failed, Request&& request) {
    using Result = std::invoke_result_t<Request>;
    if constexpr (std::is_void_v<Result>) {
        try {
            std::forward<Request>(request)();
            return true;
        } catch (const DbError& error) {
            report_failed_request(dialogs, what_failed, error);
            return false;
        }
    } else {
        try {
            return Reply<Result>(std::forward<Request>(request)());
        } catch (const DbError& error) {
            report_failed_request(dialogs, what_failed, error);
            return Reply<Result>::failed_request();
        }
    }
}

// Opens the note editor until what it gives is saved or the user cancels.
// `save` stores the trimmed text and is false when that failed (and was
// reported); the editor then opens again holding exactly what was typed.
// True once saved.
bool edit_note_until_saved(Dialogs& dialogs, NoteEditing editing,
                           const std::function<bool(const QString& text)>& save);

}  // namespace pathwick
