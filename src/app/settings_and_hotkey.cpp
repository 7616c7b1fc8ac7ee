// The settings file and the global hotkey that it configures.
#include <QLineEdit>
#include <QMetaObject>
#include <iostream>

#include "app/pathwick_app.h"
#include "app/settings_file.h"
#include "base/event_guard.h"
#include "hotkey/hotkey_listener.h"
#include "hotkey/key_combination.h"
#include "ui/dialogs.h"

namespace pathwick {

void PathWickApp::load_settings() {
    settings = read_settings_file(kSettingsFileName);
}

void PathWickApp::save_settings() {
    write_settings_file(kSettingsFileName, settings);
}

namespace {

const QString kNoGlobalHotkeyNotice = QStringLiteral(
    "This session has no global hotkey: bind the command \"pathwick --toggle\" to a key in "
    "the desktop's keyboard settings.");

// The settings' text, in user notation, as the listeners take it. Throws
// HotkeyError, in the user's notation, when it is no usable combination.
hotkey::KeyCombination parse_hotkey(const std::string& user_notation) {
    return hotkey::parse_user_combination(user_notation);
}

QString hotkey_refused(const QString& typed, const hotkey::HotkeyError& error) {
    return QString("Cannot set the hotkey \"%1\": %2").arg(typed, QString::fromUtf8(error.what()));
}

QString hotkey_not_active(const QString& typed, const QString& reason) {
    return QString(
               "The hotkey \"%1\" is not active: %2. Type another and press \"Set Hotkey\", "
               "or bind the command \"pathwick --toggle\" to a key in the desktop's "
               "keyboard settings.")
        .arg(typed, reason);
}

}  // namespace

void PathWickApp::set_hotkey_notice(const QString& line) {
    if (line == hotkey_notice_) return;
    hotkey_notice_ = line;
    if (!line.isEmpty()) std::cout << line.toStdString() << std::endl;
    refresh_notices();
    update_tray_tooltip();
}

std::unique_ptr<hotkey::HotkeyListener> PathWickApp::start_listener(
    const hotkey::KeyCombination& combination) {
    auto new_listener = options_.make_listener();
    new_listener->on_lost([this](const std::string& reason) {
        std::cout << "Warning: " << reason << std::endl;
        run_guarded("hotkey lost", [this] { set_hotkey_notice(kNoGlobalHotkeyNotice); });
    });
    new_listener->start(combination, [this] {
        // Called on the listener's thread: the window belongs to the GUI thread.
        QMetaObject::invokeMethod(this, guarded("toggle_window", [this] { toggle_window(); }),
                                  Qt::QueuedConnection);
    });
    return new_listener;
}

void PathWickApp::setup_hotkey() {
    try {
        const hotkey::KeyCombination combination = parse_hotkey(hotkey_text(settings));
        listener = start_listener(combination);
        listener_combination_ = combination;
    } catch (const hotkey::NoGlobalHotkeyError&) {
        set_hotkey_notice(kNoGlobalHotkeyNotice);
    } catch (const hotkey::HotkeyError& error) {
        // Without a hotkey the tray still shows the window: run on, and say
        // so where the user looks.
        set_hotkey_notice(hotkey_not_active(QString::fromStdString(hotkey_text(settings)),
                                            QString::fromUtf8(error.what())));
    }
}

bool PathWickApp::holds_the_same_key(const hotkey::KeyCombination& combination) {
    // The platform refuses a key that is grabbed already, by this program
    // too: "ctrl+shift+F" is the key of "ctrl+shift+f" wherever the backend
    // decides so. Let the own grab go for a moment to tell that from another
    // program's, then take it back.
    if (!listener) return false;
    listener->stop();
    bool same_key = false;
    try {
        start_listener(combination)->stop();
        same_key = true;
    } catch (const hotkey::HotkeyError&) {
    }
    listener = start_listener(listener_combination_);
    return same_key;
}

void PathWickApp::set_hotkey() {
    const QString typed = hotkey_entry->text();

    // The new combination is grabbed before anything is saved or stopped, so
    // that a combination nobody can use leaves the old one working. The same
    // combination cannot be grabbed twice; it is re-registered after the save.
    hotkey::KeyCombination combination;
    bool same_combination = false;
    std::unique_ptr<hotkey::HotkeyListener> new_listener;
    try {
        combination = parse_hotkey(typed.toStdString());
        same_combination = listener && combination == listener_combination_;
        // A desktop that keeps the key itself (a portal) has one shortcut
        // session for the program: the old one closes before the new opens.
        if (!same_combination && listener && !listener->where_the_key_is_changed().empty()) {
            listener->stop();
            listener.reset();
        }
        if (!same_combination) {
            try {
                new_listener = start_listener(combination);
            } catch (const hotkey::NoGlobalHotkeyError&) {
                throw;
            } catch (const hotkey::HotkeyError&) {
                if (!holds_the_same_key(combination)) throw;
                same_combination = true;
            }
        }
    } catch (const hotkey::NoGlobalHotkeyError&) {
        save_hotkey_without_listener(typed);
        return;
    } catch (const hotkey::HotkeyError& error) {
        dialogs().warning("Error", hotkey_refused(typed, error));
        return;
    }

    if (!store_hotkey_text(typed)) {
        if (new_listener) new_listener->stop();
        return;
    }

    if (listener) listener->stop();
    if (same_combination) {
        try {
            new_listener = start_listener(combination);
        } catch (const hotkey::HotkeyError& error) {
            listener.reset();
            set_hotkey_notice(hotkey_not_active(typed, QString::fromUtf8(error.what())));
            dialogs().warning("Error", hotkey_refused(typed, error));
            return;
        }
    }
    listener = std::move(new_listener);
    listener_combination_ = combination;
    set_hotkey_notice(QString());
    QString said = "New hotkey set to: " + typed;
    if (const std::string where = listener->where_the_key_is_changed(); !where.empty()) {
        said += "\n" + QString::fromStdString(where);
    }
    dialogs().information("Hotkey Set", said);
}

bool PathWickApp::store_hotkey_text(const QString& typed) {
    settings["hotkey"] = typed.toStdString();
    try {
        save_settings();
        return true;
    } catch (const SettingsError& error) {
        dialogs().warning("Error", QString::fromStdString(error.what()));
        return false;
    }
}

// A session with no global hotkey at all: the text is kept for a session that
// has one, and the user learns how to reach the window instead.
void PathWickApp::save_hotkey_without_listener(const QString& typed) {
    if (!store_hotkey_text(typed)) return;
    set_hotkey_notice(kNoGlobalHotkeyNotice);
    dialogs().information("Hotkey Set",
                          QString("Saved the hotkey %1. %2").arg(typed, kNoGlobalHotkeyNotice));
}

}  // namespace pathwick
