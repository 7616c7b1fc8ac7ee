// The settings file and the global hotkey that it configures.
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include "app/hotkey_control.h"
#include "app/pathwick_app.h"
#include "app/session_hotkey.h"
#include "app/settings.h"
#include "app/tray_presence.h"
#include "base/event_guard.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace pathwick {

// The settings file is the one in the working directory at start-up, named
// in full: the box and the tooltip say which file that is, and "Set Hotkey"
// writes there even if the working directory changes.
void PathWickApp::load_settings() {
    settings_file_ = QDir::current().absoluteFilePath(kSettingsFileName);
    settings_ = Settings::read(settings_file_.toStdString());
}

void PathWickApp::start_hotkey() {
    hotkey_ = std::make_unique<HotkeyControl>(options_.make_listener);
    hotkey_->set_settings_file(QDir::toNativeSeparators(settings_file_));
    // Beside the notes, not in the settings file: start-up never writes that.
    hotkey_->set_asked_file(QDir(QString::fromStdString(data_dir_))
                                .absoluteFilePath(QStringLiteral("desktop_hotkeys_asked")));
    connect(hotkey_.get(), &HotkeyControl::pressed, this,
            guarded("toggle_window", [this] { toggle_window(); }));
    connect(hotkey_.get(), &HotkeyControl::notice_changed, this, guarded("hotkey notice", [this] {
                refresh_notices();
                if (tray_) tray_->set_hotkey_notice(hotkey_->notice());
            }));
    // The hotkey bar names the key that works where the desktop chose it.
    connect(hotkey_.get(), &HotkeyControl::desktop_key_changed, this,
            guarded("desktop hotkey", [this] {
                QString tip = "The hotkey is kept in " + QDir::toNativeSeparators(settings_file_);
                if (!hotkey_->desktop_key().isEmpty()) {
                    tip = "The desktop's key for pathwick: " + hotkey_->desktop_key() + "\n" + tip;
                }
                window_->set_hotkey_tooltip(tip);
            }));
    hotkey_->set_command_key(options_.make_command_key(),
                             QDir(QString::fromStdString(data_dir_))
                                 .absoluteFilePath(QStringLiteral("desktop_shortcut_answer")),
                             dialogs());
    hotkey_->start(settings_.hotkey_text());
    // Asked once the main loop runs, not in the middle of start-up.
    QTimer::singleShot(0, hotkey_.get(),
                       guarded("command key", [this] { hotkey_->offer_command_key(); }));
}

void PathWickApp::set_hotkey() {
    const QString typed = hotkey_entry()->text();
    // The callback borrows the local text by reference, so it must not be kept beyond this call.
    hotkey_->change(
        typed, [&] { return store_hotkey_text(typed); }, dialogs());
}

bool PathWickApp::store_hotkey_text(const QString& typed) {
    settings_.set_hotkey_text(typed.toStdString());
    try {
        settings_.write(settings_file_.toStdString());
        return true;
    } catch (const SettingsError& error) {
        dialogs().warning("Error", QString::fromStdString(error.what()));
        return false;
    }
}

}  // namespace pathwick
