#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/desktop/window_visibility.h"
#include "db/note_rows.h"

namespace pathwick {

class Dialogs;
class DragDropTreeview;
class NoteStore;
struct TreeChange;

// What the tree shows of the store: the full reads (at start-up, at a show,
// on the worker so that the GUI thread never waits), a change an action
// stored shown by its rows, and whether a read waits for another program's
// lock.
class ShownTree : public QObject, public WindowContents {
  public:
    struct Hooks {
        // Whether the window is on screen: a show's read is not wanted by a hidden window.
        std::function<bool()> window_visible;
        // The lines under the hotkey bar are to be gathered again.
        std::function<void()> notices_changed;
        // A read or write went through: whether notes can be saved may have changed.
        std::function<void()> recheck_storage;
        // An action stored a change (before it is shown).
        std::function<void()> stored;
        // Builds the window's contents, which then attach their tree.
        std::function<void()> build_contents;
    };

    ShownTree(NoteStore& store, Dialogs& dialogs, Hooks hooks);

    // The window's contents are built: their tree takes the start-up fill's
    // rows, when those came before.
    void attach(DragDropTreeview& tree);
    // The tree, its window's contents built first when they are not yet.
    DragDropTreeview& tree();

    // The first fill, read on the worker while the main loop runs: `came`
    // before its rows go in, `failed` with why it could not be read.
    void request_start_up_fill(std::function<void()> came,
                               std::function<void(const QString&)> failed);
    // A full read of the tree, and a change stored by an action shown by its
    // rows (a full read where the rows alone cannot show it).
    void populate_tree();
    void show_change(const TreeChange& change);
    // The refresh a show asks for, once the events queued with it are handled.
    void refresh_after_show() override;
    // The refresh that refresh_after_show schedules: populate_tree, unless
    // the tree still holds the start-up fill and nothing was stored since.
    void refresh_shown_tree();
    // The fill a show asks for, read on the worker; a newer fill or change
    // makes an older one's rows stale (fill_generation_).
    // `even_hidden`: the rows go in though the window is hidden meanwhile
    // (a change's fill; a show's is not wanted by a hidden window).
    void fill_shown_tree_later(bool even_hidden = false);
    // A hidden window's tree: emptied, and whatever fill is on its way dropped.
    void empty_hidden_tree() override;
    // The store's rows were replaced behind the tree's back: the next show
    // reads them whole, whatever the start-up fill held.
    void forget_start_up_fill();
    // The rows the start-up fill read no longer hold, though the data
    // version says nothing changed: the next show reads them again.
    void forget_unshown_version() { unshown_fill_version_.reset(); }

    // True from start-up until the first fill, read on the worker while the
    // main loop runs, is in the tree (or a later fill took its place).
    bool start_up_fill_pending() const { return start_up_fill_pending_; }
    // True while the fill that a show asked for is being read on the worker
    // (it may wait there for another program's lock).
    bool shown_fill_pending() const override;
    // How many fills were asked for so far; a show's read that met another
    // program's lock past the busy timeout asks again.
    std::uint64_t fill_generation() const { return fill_generation_; }
    // Whether the line saying that the tree waits for another program's lock is due.
    bool waits_for_lock() const { return lock_wait_notice_; }
    // That line.
    static QString lock_wait_notice();

  private:
    // After another program wrote: what it added and `change`'s rows, read on
    // the worker, or the tree whole when it changed more.
    void update_shown_tree_later(const TreeChange& change);
    void take_shown_update(std::uint64_t generation, const TreeChange& change, TreeUpdate update);
    void take_start_up_fill(TreeContents contents);
    void fail_start_up_fill(const QString& message);
    // `contents` is nothing when the tree still holds the rows a read gives.
    void take_shown_fill(std::uint64_t generation, bool even_hidden,
                         std::optional<TreeContents> contents);
    void fail_shown_fill(std::uint64_t generation, bool even_hidden, const std::string& message);
    void set_lock_wait_notice(bool waiting);

    NoteStore& store_;
    Dialogs& dialogs_;
    DragDropTreeview* tree_ = nullptr;  // owned by the window; null until attach
    // The start-up fill's rows, read before the window's contents were built.
    std::optional<TreeContents> unbuilt_rows_;
    Hooks hooks_;
    std::function<void()> start_up_fill_came_;
    std::function<void(const QString&)> start_up_fill_failed_;
    // The data version of the start-up fill, until the window is first shown
    // or the tree is refreshed or emptied.
    std::optional<std::uint64_t> unshown_fill_version_;
    bool start_up_fill_pending_ = false;
    // The refresh that showing the window asks for; see refresh_after_show.
    QTimer refresh_after_show_;
    std::uint64_t fill_generation_ = 0;
    // fill_generation_ when the start-up read was asked for: unchanged while
    // no later fill took its place.
    std::uint64_t start_up_generation_ = 0;
    // Runs while a show's fill is on its way, asking whether it waits for
    // another program's lock; lock_wait_notice_ while the line says so.
    QTimer lock_wait_watch_;
    bool lock_wait_notice_ = false;
};

}  // namespace pathwick
