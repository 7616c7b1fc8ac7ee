#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/hotkey/hotkey_listener.h"
#include "db/db_worker.h"
#include "ui/theme.h"

class QApplication;
class QLineEdit;
class QSystemTrayIcon;
class QTreeWidgetItem;
class QWidget;

namespace pathwick {

class Dialogs;
class DragDropTreeview;

// What the program uses from outside, replaceable by tests.
struct StartupOptions {
    // Message boxes, prompts, pickers and the note dialog; Qt's when empty.
    std::unique_ptr<Dialogs> dialogs;
    // Makes hotkey listeners; the platform's backend when empty.
    std::function<std::unique_ptr<hotkey::HotkeyListener>()> make_listener;
};

// The application object: owns every piece of state for the life of the
// process. Its constructor brings the program up hidden, with only its tray
// icon; `run` turns the main loop until "Exit".
class PathWickApp : public QObject {
    Q_OBJECT

  public:
    PathWickApp();
    explicit PathWickApp(StartupOptions options);
    ~PathWickApp() override;

    // Runs the main loop; returns the exit status once `quit_app` has left it.
    int run();
    void quit_app();

    // Tray icon and window visibility.
    static QImage create_default_icon();
    void setup_tray();
    void show_window();
    // Withdraws the window from screen and taskbar; the program runs on in the tray.
    void hide_window();
    void toggle_window();
    void cleanup(bool full = false);
    void on_minimize();
    void periodic_cleanup();

    // Settings file and global hotkey.
    void load_settings();
    void save_settings();
    void setup_hotkey();
    void set_hotkey();

    // Database.
    template <typename Task>
    auto execute_db_operation(Task task) {
        return db_worker_->execute_db_operation(std::move(task));
    }
    void setup_database();

    // Main window and tree.
    void setup_ui();
    void populate_tree();
    std::optional<QString> show_note_dialog(const QString& title,
                                            const QString& initial_text = QString());
    void move(QTreeWidgetItem* item, QTreeWidgetItem* parent, int index);
    void update_database(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* new_item);

    // File-path notes.
    void browse_filepath();
    void create_edit_note(std::optional<QString> filepath = std::nullopt);
    void on_double_click();
    void delete_filepath();

    // Groups.
    void create_new_group();
    void delete_group();
    void move_filepath();
    // The move window's "Move": the path leaves its group and joins `target`.
    void move_to_group(const QString& filepath, const QString& target);

    // Current notes.
    void create_edit_Current_note();
    void add_Current_note();
    void edit_Current_note(std::int64_t note_id);

    Dialogs& dialogs() { return *dialogs_; }

    // Owned for the life of the process; named as the rest of the code knows them.
    std::unique_ptr<QApplication> owned_application;  // only when none existed
    std::unique_ptr<QWidget> root;
    QString db_path;
    QImage icon_image;
    std::unique_ptr<QSystemTrayIcon> tray_icon;
    ThemeColours theme;
    nlohmann::ordered_json settings;
    std::unique_ptr<hotkey::HotkeyListener> listener;
    DragDropTreeview* tree = nullptr;   // owned by root
    QLineEdit* hotkey_entry = nullptr;  // owned by root
    bool window_visible = false;

  private:
    void start_up();
    void find_data_directory();
    void load_icon();
    std::unique_ptr<hotkey::HotkeyListener> start_listener(const std::string& combination);
    void schedule_periodic_cleanup();
    bool close_open_dialogs();

    StartupOptions options_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<DbWorker> db_worker_;
    std::string listener_combination_;
};

}  // namespace pathwick
