#pragma once

#include <QStringList>
#include <QWidget>
#include <map>

#include "ui/theme.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;

namespace pathwick {

class DragDropTreeview;
class FindField;

// What the window's buttons and keys ask for. Each is a QAction of the
// window: a button and a key that mean the same trigger the same action, and
// the application connects each action's triggered() to its work.
enum class WindowAction {
    browse_filepath,
    create_edit_note,
    create_new_group,
    delete_group,
    move_filepath,
    delete_filepath,
    create_edit_Current_note,
    set_hotkey,
    // A double-click on a row, or Enter on it.
    open_path,
    // Ctrl+F: the find field under the tree.
    find,
};

// The program's one top-level window: the button bar, the tree and the hotkey
// bar. It reports the window manager's close request, minimising and hiding
// as signals; what they mean is the application's business.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    MainWindow();

    // Builds the three areas; the hotkey entry starts with `hotkey_text`.
    void build_contents(const ThemeColours& theme, const QString& hotkey_text);

    QAction* action(WindowAction which) const;

    // Raises the window as it is (its native window is kept) and gives it the
    // keyboard, or gives it to the dialog that waits on it.
    void bring_to_front();

    // Before a show: puts the window on `screen` (the primary one when null)
    // at 1400 by 600 where that fits, otherwise as large as the screen's
    // available area allows, wholly inside it.
    void fit_into_screen(QScreen* screen);

    // Until this is set, a close request closes the window as usual.
    void intercept_close_requests() { intercept_close_ = true; }

    DragDropTreeview* tree() const { return tree_; }
    FindField* find_field() const { return find_field_; }
    // Beside the find field: how many notes the find shows; hidden while
    // nothing is typed.
    QLabel* find_count() const { return find_count_; }
    QLineEdit* hotkey_entry() const { return hotkey_entry_; }
    // The tooltip of the hotkey bar (the label, the entry and its button).
    void set_hotkey_tooltip(const QString& text);
    // The lines under the hotkey bar, one each; none hides it. May come
    // before build_contents().
    void set_notices(const QStringList& lines);
    QLabel* notice_line() const { return notice_line_; }

  signals:
    // The window manager's close button, when close requests are intercepted:
    // the window stays as it is.
    void close_requested();
    void minimized();
    void hidden();
    // Files or folders dropped from a file manager, as local paths (path
    // text) in the order given.
    void paths_dropped(const QStringList& paths);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* waiting_dialog() const;
    QMargins frame_margins() const;
    QWidget* build_button_bar(const ThemeColours& theme);
    QWidget* build_hotkey_bar(const ThemeColours& theme, const QString& hotkey_text);
    QPushButton* button_for(WindowAction which, const char* text, QWidget* parent);
    void build_find_field();
    void open_first_match();

    QLabel* build_notice_line(const ThemeColours& theme);

    std::map<WindowAction, QAction*> actions_;  // owned by this window
    DragDropTreeview* tree_ = nullptr;
    FindField* find_field_ = nullptr;
    QLabel* find_count_ = nullptr;
    QLineEdit* hotkey_entry_ = nullptr;
    QLabel* notice_line_ = nullptr;
    QStringList notices_;
    bool intercept_close_ = false;
    bool placed_once_ = false;
};

}  // namespace pathwick
