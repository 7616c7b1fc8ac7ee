#pragma once

#include <exception>
#include <utility>

// Exceptions never cross Qt's event loop. Every entry point from the loop
// (buttons, menus, timers, hotkey) runs through `guarded`, which reports an
// uncaught error as one line on standard error and lets the loop go on.
namespace pathwick {

void report_uncaught(const char* where, const std::exception& error);
void report_uncaught(const char* where);

template <typename F>
void run_guarded(const char* where, F&& action) {
    try {
        std::forward<F>(action)();
    } catch (const std::exception& error) {
        report_uncaught(where, error);
    } catch (...) {
        report_uncaught(where);
    }
}

// Wraps `action` for a signal connection or a timer.
template <typename F>
auto guarded(const char* where, F action) {
    return [where, action = std::move(action)](auto&&...) mutable { run_guarded(where, action); };
}

}  // namespace pathwick
