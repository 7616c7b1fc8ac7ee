// Showing and hiding the main window, and what a hidden window lets go of.
#include "app/desktop/window_visibility.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <utility>

#include "app/desktop/memory_reclaim.h"
#include "base/event_guard.h"
#include "db/note_store.h"
#include "ui/main_window.h"

namespace pathwick {
namespace {

constexpr int kPeriodicCleanupMs = 300000;

}  // namespace

WindowVisibility::WindowVisibility(MainWindow& window, NoteStore& store, WindowContents& tree,
                                   Hooks hooks)
    : window_(window), store_(store), tree_(tree), hooks_(std::move(hooks)) {}

void WindowVisibility::watch_window_events() {
    connect(&window_, &MainWindow::hidden, this, guarded("on_minimize", [this] { on_minimize(); }));
    connect(&window_, &MainWindow::minimized, this,
            guarded("on_minimize", [this] { on_minimize(); }));
}

void WindowVisibility::show_window() {
    hooks_.before_show();
    // Where the user is: the screen under the pointer.
    if (!window_.isVisible()) window_.fit_into_screen(QGuiApplication::screenAt(QCursor::pos()));
    if (window_.isMinimized()) {
        window_.showNormal();
    } else {
        window_.show();
    }
    window_.bring_to_front();
    window_visible_ = true;
    tree_.refresh_after_show();
}

void WindowVisibility::hide_window() {
    window_.hide();
    window_visible_ = false;
}

void WindowVisibility::toggle_window() {
    if (window_visible_) {
        hide_window();
        cleanup(true);
    } else {
        show_window();
    }
}

void WindowVisibility::cleanup(bool full) {
    // The worker may be waiting for another program's lock on a fill's
    // behalf: its cached pages go at the next cleanup, not after that wait.
    // Asked before the rows go: the worker frees those next, and the GUI
    // thread does not wait for that.
    if (!tree_.shown_fill_pending()) store_.release_memory();
    if (full) {
        tree_.empty_hidden_tree();
        return;
    }
    return_free_memory_to_system();
}

void WindowVisibility::on_minimize() {
    cleanup();
}

void WindowVisibility::schedule_periodic_cleanup() {
    QTimer::singleShot(kPeriodicCleanupMs, this,
                       guarded("periodic_cleanup", [this] { periodic_cleanup(); }));
}

void WindowVisibility::periodic_cleanup() {
    // Re-arm first, so that a failing pass does not end the timer.
    schedule_periodic_cleanup();
    cleanup();
    hooks_.after_periodic_cleanup();
}

}  // namespace pathwick
