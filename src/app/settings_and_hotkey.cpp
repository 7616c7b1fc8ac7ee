// The settings file and the global hotkey that it configures.
#include <QLineEdit>
#include <QMetaObject>
#include <iostream>

#include "app/hotkey/key_combination.h"
#include "app/pathwick_app.h"
#include "app/settings_file.h"
#include "ui/dialogs.h"
#include "ui/event_guard.h"

namespace pathwick {

void PathWickApp::load_settings() {
    settings = read_settings_file(kSettingsFileName);
}

void PathWickApp::save_settings() {
    write_settings_file(kSettingsFileName, settings);
}

std::unique_ptr<hotkey::HotkeyListener> PathWickApp::start_listener(
    const std::string& combination) {
    auto new_listener = options_.make_listener();
    new_listener->start(combination, [this] {
        // Called on the listener's thread: the window belongs to the GUI thread.
        QMetaObject::invokeMethod(this, guarded("toggle_window", [this] { toggle_window(); }),
                                  Qt::QueuedConnection);
    });
    return new_listener;
}

void PathWickApp::setup_hotkey() {
    const std::string combination = convert_hotkey(hotkey_text(settings));
    try {
        listener = start_listener(combination);
        listener_combination_ = combination;
    } catch (const hotkey::HotkeyError& error) {
        // Without a hotkey the tray still shows the window: run on.
        std::cout << "Warning: the hotkey " << hotkey_text(settings)
                  << " is not available: " << error.what() << std::endl;
    }
}

namespace {

QString hotkey_refused(const QString& typed, const hotkey::HotkeyError& error) {
    return QString("Cannot set the hotkey \"%1\": %2").arg(typed, QString::fromUtf8(error.what()));
}

}  // namespace

void PathWickApp::set_hotkey() {
    const QString typed = hotkey_entry->text();
    const std::string new_hotkey = typed.toStdString();
    const std::string combination = convert_hotkey(new_hotkey);

    // The new combination is grabbed before anything is saved or stopped, so
    // that a combination nobody can use leaves the old one working. The same
    // combination cannot be grabbed twice; it is re-registered after the save.
    const bool same_combination = listener && combination == listener_combination_;
    std::unique_ptr<hotkey::HotkeyListener> new_listener;
    try {
        if (same_combination) {
            hotkey::parse_combination(combination);
        } else {
            new_listener = start_listener(combination);
        }
    } catch (const hotkey::HotkeyError& error) {
        dialogs().warning("Error", hotkey_refused(typed, error));
        return;
    }

    settings["hotkey"] = new_hotkey;
    try {
        save_settings();
    } catch (const SettingsError& error) {
        if (new_listener) new_listener->stop();
        dialogs().warning("Error", QString::fromStdString(error.what()));
        return;
    }

    if (listener) listener->stop();
    if (same_combination) {
        try {
            new_listener = start_listener(combination);
        } catch (const hotkey::HotkeyError& error) {
            listener.reset();
            listener_combination_.clear();
            dialogs().warning("Error", hotkey_refused(typed, error));
            return;
        }
    }
    listener = std::move(new_listener);
    listener_combination_ = combination;
    dialogs().information("Hotkey Set", "New hotkey set to: " + typed);
}

}  // namespace pathwick
