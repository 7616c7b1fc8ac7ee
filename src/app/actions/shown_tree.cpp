// The tree's reads: the start-up fill, a show's fill on the worker, and a
// stored change shown by its rows.
#include "app/actions/shown_tree.h"

#include <QMetaObject>
#include <memory>
#include <utility>

#include "app/actions/failed_requests.h"
#include "base/event_guard.h"
#include "db/db_error.h"
#include "db/note_store.h"
#include "ui/drag_drop_treeview.h"
#include "ui/note_tree_model.h"
#include "ui/populate_tree.h"
#include "ui/tree_changes.h"

namespace pathwick {
namespace {

// How often a show's fill on its way asks whether it waits for a lock.
constexpr int kLockWaitCheckMs = 200;

}  // namespace

ShownTree::ShownTree(NoteStore& store, Dialogs& dialogs, Hooks hooks)
    : store_(store), dialogs_(dialogs), hooks_(std::move(hooks)) {
    refresh_after_show_.setSingleShot(true);
    refresh_after_show_.setInterval(0);
    connect(&refresh_after_show_, &QTimer::timeout, this, guarded("populate_tree", [this] {
        // A hide that came first leaves the tree empty until the next show.
        if (hooks_.window_visible()) refresh_shown_tree();
    }));
    // While a fill is on its way, whether the worker waits for another
    // program's lock; the line goes with the wait.
    lock_wait_watch_.setInterval(kLockWaitCheckMs);
    connect(&lock_wait_watch_, &QTimer::timeout, this,
            guarded("lock wait", [this] { set_lock_wait_notice(store_.waiting_for_lock()); }));
}

QString ShownTree::lock_wait_notice() {
    return QStringLiteral(
        "Waiting for another program that is writing the notes\u2026 the rows come when it is "
        "done");
}

void ShownTree::attach(DragDropTreeview& tree) {
    tree_ = &tree;
    if (unbuilt_rows_) {
        tree_->note_model()->reset(std::move(*unbuilt_rows_));
        unbuilt_rows_.reset();
    }
}

DragDropTreeview& ShownTree::tree() {
    if (!tree_) hooks_.build_contents();
    return *tree_;
}

void ShownTree::request_start_up_fill(std::function<void()> came,
                                      std::function<void(const QString&)> failed) {
    start_up_fill_came_ = std::move(came);
    start_up_fill_failed_ = std::move(failed);
    // Read on the worker while the main loop docks the icon and answers the
    // desktop; the rows go in when they come.
    start_up_fill_pending_ = true;
    start_up_generation_ = fill_generation_;
    store_.tree_contents_later(
        [this](TreeContents contents) {
            auto rows = std::make_shared<TreeContents>(std::move(contents));
            QMetaObject::invokeMethod(
                this,
                guarded("populate_tree", [this, rows] { take_start_up_fill(std::move(*rows)); }),
                Qt::QueuedConnection);
        },
        [this](const std::string& message) {
            QMetaObject::invokeMethod(
                this,
                guarded("populate_tree",
                        [this, message] { fail_start_up_fill(QString::fromStdString(message)); }),
                Qt::QueuedConnection);
        });
}

void ShownTree::take_start_up_fill(TreeContents contents) {
    if (start_up_fill_came_) start_up_fill_came_();
    // A show that came while this was read waited for it.
    if (fill_generation_ == start_up_generation_) {
        lock_wait_watch_.stop();
        set_lock_wait_notice(false);
    }
    // A fill or a change since then shows newer rows.
    if (!std::exchange(start_up_fill_pending_, false)) return;
    // Shown already: the show takes these rows as its own, and reads no more.
    if (hooks_.window_visible()) {
        refresh_after_show_.stop();
    } else {
        unshown_fill_version_ = contents.data_version;
    }
    if (tree_) {
        tree_->note_model()->reset(std::move(contents));
    } else {
        unbuilt_rows_ = std::move(contents);
    }
}

void ShownTree::fail_start_up_fill(const QString& message) {
    if (!std::exchange(start_up_fill_pending_, false)) return;
    if (start_up_fill_failed_) start_up_fill_failed_(message);
}

void ShownTree::populate_tree() {
    ++fill_generation_;  // newer than a fill still on its way
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    start_up_fill_pending_ = false;
    unshown_fill_version_.reset();
    run_reported(dialogs_, "Could not read the notes from the database",
                 [this] { pathwick::populate_tree(tree(), store_); });
    hooks_.recheck_storage();
}

void ShownTree::show_change(const TreeChange& change) {
    if (hooks_.stored) hooks_.stored();
    // A fill on its way was read before this change: read again behind it,
    // which shows the change too, instead of adding rows to a tree that it
    // is about to replace.
    if (shown_fill_pending()) {
        fill_shown_tree_later(/*even_hidden=*/true);
        return;
    }
    start_up_fill_pending_ = false;
    unshown_fill_version_.reset();
    bool shown = true;
    run_reported(dialogs_, "Could not read the notes from the database",
                 [&] { shown = pathwick::show_change(tree(), store_, change); });
    // The rows alone cannot show it (another program wrote, a drag
    // reordered rows): what changed is read on the worker, the window
    // answering meanwhile.
    if (!shown) update_shown_tree_later(change);
    hooks_.recheck_storage();
}

void ShownTree::update_shown_tree_later(const TreeChange& change) {
    const std::uint64_t generation = ++fill_generation_;
    unshown_fill_version_.reset();
    lock_wait_watch_.start();
    auto on_update = [this, generation, change](TreeUpdate update) {
        auto read = std::make_shared<TreeUpdate>(std::move(update));
        QMetaObject::invokeMethod(this,
                                  guarded("populate_tree",
                                          [this, generation, change, read] {
                                              take_shown_update(generation, change,
                                                                std::move(*read));
                                          }),
                                  Qt::QueuedConnection);
    };
    auto on_error = [this, generation](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            guarded("populate_tree",
                    [this, generation, message] { fail_shown_fill(generation, true, message); }),
            Qt::QueuedConnection);
    };
    store_.tree_update_later(change.paths, change.added_group, std::move(on_update),
                             std::move(on_error));
}

void ShownTree::take_shown_update(std::uint64_t generation, const TreeChange& change,
                                  TreeUpdate update) {
    if (update.whole) {
        take_shown_fill(generation, /*even_hidden=*/true, std::move(update.whole));
        return;
    }
    if (generation != fill_generation_) return;
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    start_up_fill_pending_ = false;
    if (!pathwick::show_update(tree(), change, update.rows)) fill_shown_tree_later(true);
    hooks_.recheck_storage();
}

void ShownTree::refresh_after_show() {
    // Restarted, not added to: hotkey presses that queued up while a refresh
    // ran are all handled first, and one refresh follows the last of them.
    refresh_after_show_.start();
}

void ShownTree::refresh_shown_tree() {
    // The start-up read is still on its way: its rows are as new as a second
    // read's would be, and the show waits for them rather than for both.
    if (start_up_fill_pending_ && fill_generation_ == start_up_generation_) {
        lock_wait_watch_.start();
        return;
    }
    // Read on the worker: while another program holds the notes' lock, the
    // window answers and says that it waits, and the rows come once it lets go.
    fill_shown_tree_later();
}

void ShownTree::fill_shown_tree_later(bool even_hidden) {
    const std::uint64_t generation = ++fill_generation_;
    // The start-up fill has not been seen yet: when nothing was stored since,
    // the rows read then are the ones a read now would give, and only the
    // data version is asked.
    const std::optional<std::uint64_t> unshown = std::exchange(unshown_fill_version_, {});
    lock_wait_watch_.start();
    auto on_rows = [this, generation, even_hidden](std::optional<TreeContents> contents) {
        auto rows = std::make_shared<std::optional<TreeContents>>(std::move(contents));
        QMetaObject::invokeMethod(this,
                                  guarded("populate_tree",
                                          [this, generation, even_hidden, rows] {
                                              take_shown_fill(generation, even_hidden,
                                                              std::move(*rows));
                                          }),
                                  Qt::QueuedConnection);
    };
    auto on_error = [this, generation, even_hidden](const std::string& message) {
        QMetaObject::invokeMethod(this,
                                  guarded("populate_tree",
                                          [this, generation, even_hidden, message] {
                                              fail_shown_fill(generation, even_hidden, message);
                                          }),
                                  Qt::QueuedConnection);
    };
    if (unshown) {
        store_.tree_contents_if_changed_later(*unshown, std::move(on_rows), std::move(on_error));
        return;
    }
    store_.tree_contents_later(
        [on_rows = std::move(on_rows)](TreeContents contents) { on_rows(std::move(contents)); },
        std::move(on_error));
}

bool ShownTree::shown_fill_pending() const {
    return lock_wait_watch_.isActive();
}

void ShownTree::take_shown_fill(std::uint64_t generation, bool even_hidden,
                                std::optional<TreeContents> contents) {
    if (generation != fill_generation_) return;
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    // Hidden meanwhile: the tree stays empty until the next show reads it.
    if (!hooks_.window_visible() && !even_hidden) return;
    // Nothing stored since the start-up fill, which the tree holds.
    if (!contents) return;
    start_up_fill_pending_ = false;
    unshown_fill_version_.reset();
    tree().note_model()->reset(std::move(*contents));
    hooks_.recheck_storage();
}

void ShownTree::fail_shown_fill(std::uint64_t generation, bool even_hidden,
                                const std::string& message) {
    if (generation != fill_generation_) return;
    const bool wanted = hooks_.window_visible() || even_hidden;
    if (NoteStore::is_lock_timeout(message) && wanted) {
        // Still held: the notice stays, and the read waits again.
        set_lock_wait_notice(true);
        fill_shown_tree_later(even_hidden);
        return;
    }
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    // Hidden meanwhile: the next show reads the tree again.
    if (!wanted) return;
    report_failed_request(dialogs_, "Could not read the notes from the database", DbError(message));
}

void ShownTree::empty_hidden_tree() {
    // Whatever fill is on its way: the hidden tree stays empty.
    ++fill_generation_;
    lock_wait_watch_.stop();
    set_lock_wait_notice(false);
    start_up_fill_pending_ = false;
    unbuilt_rows_.reset();
    // Freed on the database thread, which then hands the memory back.
    if (tree_) tree_->note_model()->clear();
    unshown_fill_version_.reset();
}

void ShownTree::forget_start_up_fill() {
    start_up_fill_pending_ = false;
    unshown_fill_version_.reset();
}

void ShownTree::set_lock_wait_notice(bool waiting) {
    if (waiting == lock_wait_notice_) return;
    lock_wait_notice_ = waiting;
    hooks_.notices_changed();
}

}  // namespace pathwick
