#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "hotkey/hotkey_listener.h"

class QSystemTrayIcon;

namespace pathwick {

class CommandKey;
class Dialogs;
class HotkeyControl;
class MainWindow;
class Settings;
class TrayPresence;

// Staying reachable on any desktop: the tray icon (a tray host that comes
// after pathwick, or none at all) and the global hotkey that the settings
// file configures.
class DesktopPresence : public QObject {
  public:
    struct Hooks {
        std::function<void()> show_window;
        std::function<void()> toggle_window;
        std::function<void()> quit;
        // The lines under the hotkey bar are to be gathered again.
        std::function<void()> notices_changed;
    };

    // `settings_file`: the settings file, in full, which "Set Hotkey" writes.
    DesktopPresence(MainWindow& window, Dialogs& dialogs, Settings& settings, QString settings_file,
                    Hooks hooks);
    ~DesktopPresence() override;

    // The hotkey the settings hold, and the desktop's own key for
    // "pathwick --toggle" where the session has no global hotkey; what it
    // keeps between runs goes in `data_dir`.
    void start_hotkey(const std::function<std::unique_ptr<hotkey::HotkeyListener>()>& make_listener,
                      const std::function<std::unique_ptr<CommandKey>()>& make_command_key,
                      const std::string& data_dir);
    // `system_tray_available`: asks the bus and X when empty.
    void show_tray_icon(const std::function<bool()>& system_tray_available);
    // The check a few seconds after start: with no tray at all, the window
    // is the only way in, so it shows once, with a line saying why.
    void check_for_tray();
    // "Set Hotkey" with what the hotkey entry holds.
    void set_hotkey();
    // The hotkey bar's tooltip: where the hotkey is kept, and the desktop's key.
    QString hotkey_tooltip() const;
    void hide_tray();
    QSystemTrayIcon* tray_icon() const;
    // Its lines under the hotkey bar: why there is no hotkey, and no tray.
    QStringList notices() const;

  private:
    // Writes `typed` to the settings file; false, after an "Error" box, when that failed.
    bool store_hotkey_text(const QString& typed);
    QString no_tray_notice() const;

    MainWindow& window_;
    Dialogs& dialogs_;
    Settings& settings_;
    QString settings_file_;
    Hooks hooks_;
    // Declared so that the hotkey stops before the icon goes.
    std::unique_ptr<TrayPresence> tray_;
    std::unique_ptr<HotkeyControl> hotkey_;
    bool no_tray_ = false;
};

}  // namespace pathwick
