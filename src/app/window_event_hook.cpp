/*
 * Passes one object's events to a handler; the object is also the hook's parent and deletes it.
 */
#include "app/window_event_hook.h"

#include "app/event_guard.h"

namespace pathwick {

WindowEventHook::WindowEventHook(QObject* watched, Handler handler)
    : QObject(watched), watched_(watched), handler_(std::move(handler)) {
    watched_->installEventFilter(this);
}

bool WindowEventHook::eventFilter(QObject* watched, QEvent* event) {
    // Stays false if the handler throws, so the event still gets through.
    bool swallowed = false;
    if (watched == watched_) {
        run_guarded("window event", [&] { swallowed = handler_(event); });
    }
    return swallowed;
}

}  // namespace pathwick
