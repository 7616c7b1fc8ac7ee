// The settings file and the global hotkey that it configures.
#include <QLineEdit>

#include "app/hotkey_control.h"
#include "app/pathwick_app.h"
#include "app/settings.h"
#include "app/tray_presence.h"
#include "base/event_guard.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace pathwick {

void PathWickApp::load_settings() {
    // A SettingsError goes on to the caller, and settings_ then keeps its earlier value because
    // the assignment is not reached. The bare file name is looked up in the working directory.
    settings_ = Settings::read(kSettingsFileName);
}

void PathWickApp::start_hotkey() {
    hotkey_ = std::make_unique<HotkeyControl>(options_.make_listener);
    connect(hotkey_.get(), &HotkeyControl::pressed, this,
            guarded("toggle_window", [this] { toggle_window(); }));
    // Both connections are made before start(), so a signal emitted while starting is not lost.
    connect(hotkey_.get(), &HotkeyControl::notice_changed, this, guarded("hotkey notice", [this] {
                refresh_notices();
                if (tray_) tray_->set_hotkey_notice(hotkey_->notice());
            }));
    hotkey_->start(settings_.hotkey_text());
}

void PathWickApp::set_hotkey() {
    const QString typed = hotkey_entry()->text();
    // The callback borrows the local text by reference, so it must not be kept beyond this call.
    hotkey_->change(
        typed, [&] { return store_hotkey_text(typed); }, dialogs());
}

// Turns a failed write into a warning and false, so the SettingsError does not pass up through the
// code running the callback.
bool PathWickApp::store_hotkey_text(const QString& typed) {
    settings_.set_hotkey_text(typed.toStdString());
    try {
        settings_.write(kSettingsFileName);
        return true;
    } catch (const SettingsError& error) {
        dialogs().warning("Error", QString::fromStdString(error.what()));
        return false;
    }
}

}  // namespace pathwick
