// Showing and hiding the main window, and what a hidden window lets go of.
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "app/memory_reclaim.h"
#include "app/pathwick_app.h"
#include "base/event_guard.h"
#include "db/note_store.h"
#include "ui/drag_drop_treeview.h"
#include "ui/main_window.h"
#include "ui/note_tree_model.h"

namespace pathwick {

void PathWickApp::show_window() {
    back_up_once_a_day();
    // Where the user is: the screen under the pointer.
    if (!window_->isVisible()) window_->fit_into_screen(QGuiApplication::screenAt(QCursor::pos()));
    if (window_->isMinimized()) {
        window_->showNormal();
    } else {
        window_->show();
    }
    window_->bring_to_front();
    window_visible_ = true;
    // Restarted, not added to: hotkey presses that queued up while a refresh
    // ran are all handled first, and one refresh follows the last of them.
    refresh_after_show_.start();
}

void PathWickApp::prepare_refresh_after_show() {
    refresh_after_show_.setSingleShot(true);
    refresh_after_show_.setInterval(0);
    connect(&refresh_after_show_, &QTimer::timeout, this, guarded("populate_tree", [this] {
        // A hide that came first leaves the tree empty until the next show.
        if (window_visible_) refresh_shown_tree();
    }));
}

void PathWickApp::hide_window() {
    window_->hide();
    window_visible_ = false;
}

void PathWickApp::toggle_window() {
    if (window_visible_) {
        hide_window();
        cleanup(true);
    } else {
        show_window();
    }
}

void PathWickApp::cleanup(bool full) {
    // The worker may be waiting for another program's lock on a fill's
    // behalf: its cached pages go at the next cleanup, not after that wait.
    // Asked before the rows go: the worker frees those next, and the GUI
    // thread does not wait for that.
    if (!shown_fill_pending()) store().release_memory();
    if (full && tree_) {
        // Whatever fill is on its way: the hidden tree stays empty.
        ++fill_generation_;
        lock_wait_watch_.stop();
        set_lock_wait_notice(false);
        start_up_fill_pending_ = false;
        // Freed on the database thread, which then hands the memory back.
        tree_->note_model()->clear();
        unshown_fill_version_.reset();
        return;
    }
    return_free_memory_to_system();
}

void PathWickApp::on_minimize() {
    cleanup();
}

}  // namespace pathwick
