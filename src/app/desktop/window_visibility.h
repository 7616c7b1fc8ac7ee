#pragma once

#include <QObject>
#include <functional>

namespace pathwick {

class MainWindow;
class NoteStore;

// What the window shows, as far as showing and hiding it concerns that
// (the tree's reads, ShownTree).
class WindowContents {
  public:
    // The refresh a show asks for, once the events queued with it are handled.
    virtual void refresh_after_show() = 0;
    // True while a show's read is on its way (it may wait for another program's lock).
    virtual bool shown_fill_pending() const = 0;
    // A hidden window's contents: emptied, and whatever read is on its way dropped.
    virtual void empty_hidden_tree() = 0;

  protected:
    ~WindowContents() = default;
};

// Showing and hiding the main window, and what a hidden window lets go of.
class WindowVisibility : public QObject {
  public:
    struct Hooks {
        // Before each show (the day's backup starts at the first of a day; the
        // window's contents are built at the first show).
        std::function<void()> before_show;
        // After each periodic cleanup (the control channel listens again).
        std::function<void()> after_periodic_cleanup;
    };

    WindowVisibility(MainWindow& window, NoteStore& store, WindowContents& tree, Hooks hooks);

    // From now on a hide or a minimise lets go of memory (on_minimize).
    void watch_window_events();
    void show_window();
    // Withdraws the window from screen and taskbar; the program runs on in the tray.
    void hide_window();
    void toggle_window();
    void cleanup(bool full = false);
    void on_minimize();
    void periodic_cleanup();
    // The first periodic cleanup, a while from now; each one arms the next.
    void schedule_periodic_cleanup();
    bool window_visible() const { return window_visible_; }

  private:
    MainWindow& window_;
    NoteStore& store_;
    WindowContents& tree_;
    Hooks hooks_;
    bool window_visible_ = false;
};

}  // namespace pathwick
