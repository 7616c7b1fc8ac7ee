#include "app/hotkey_control.h"

#include <QMetaObject>
#include <iostream>

#include "base/event_guard.h"
#include "hotkey/hotkey_error.h"
#include "ui/dialogs.h"

namespace pathwick {
namespace {

const QString kNoGlobalHotkeyNotice = QStringLiteral(
    "This session has no global hotkey: bind the command \"pathwick --toggle\" to a key in "
    "the desktop's keyboard settings.");

QString hotkey_refused(const QString& typed, const std::string& reason) {
    return QString("Cannot set the hotkey \"%1\": %2").arg(typed, QString::fromStdString(reason));
}

QString hotkey_not_active(const QString& typed, const std::string& reason) {
    return QString(
               "The hotkey \"%1\" is not active: %2. Type another and press \"Set Hotkey\", "
               "or bind the command \"pathwick --toggle\" to a key in the desktop's "
               "keyboard settings.")
        .arg(typed, QString::fromStdString(reason));
}

}  // namespace

HotkeyControl::HotkeyControl(MakeListener make_listener, QObject* parent)
    : QObject(parent), make_listener_(std::move(make_listener)) {}

// The listener stops before the signals it calls go.
HotkeyControl::~HotkeyControl() {
    if (listener_) listener_->stop();
}

// The line of the "Hotkey Set" box that names the settings file.
QString HotkeyControl::kept_in() const {
    if (settings_file_.isEmpty()) return {};
    return "\nIt is kept in " + settings_file_;
}

void HotkeyControl::set_notice(const QString& line) {
    if (line == notice_) return;
    notice_ = line;
    if (!line.isEmpty()) std::cout << line.toStdString() << std::endl;
    emit notice_changed();
}

std::unique_ptr<hotkey::HotkeyListener> HotkeyControl::start_listener(
    const hotkey::KeyCombination& combination) {
    auto listener = make_listener_();
    listener->on_lost([this](const std::string& reason) {
        std::cout << "Warning: " << reason << std::endl;
        run_guarded("hotkey lost", [this] { set_notice(kNoGlobalHotkeyNotice); });
    });
    listener->start(combination, [this] {
        // Called on the listener's thread: the window belongs to the GUI thread.
        QMetaObject::invokeMethod(this, guarded("hotkey press", [this] { emit pressed(); }),
                                  Qt::QueuedConnection);
    });
    return listener;
}

HotkeyControl::Grab HotkeyControl::grab(const hotkey::KeyCombination& combination) {
    Grab grab;
    try {
        grab.listener = start_listener(combination);
    } catch (const hotkey::NoGlobalHotkeyError& error) {
        grab.refusal = error.what();
        grab.no_global_hotkey = true;
    } catch (const hotkey::HotkeyError& error) {
        grab.refusal = error.what();
    }
    return grab;
}

void HotkeyControl::start(const std::string& user_notation) {
    const QString typed = QString::fromStdString(user_notation);
    hotkey::KeyCombination combination;
    try {
        combination = hotkey::parse_user_combination(user_notation);
    } catch (const hotkey::HotkeyError& error) {
        set_notice(hotkey_not_active(typed, error.what()));
        return;
    }
    Grab taken = grab(combination);
    if (taken.no_global_hotkey) {
        set_notice(kNoGlobalHotkeyNotice);
    } else if (!taken.listener) {
        // Without a hotkey the tray still shows the window: run on, and say
        // so where the user looks.
        set_notice(hotkey_not_active(typed, taken.refusal));
    } else {
        listener_ = std::move(taken.listener);
        combination_ = combination;
        held_text_ = typed;
    }
}

bool HotkeyControl::holds_the_same_key(const hotkey::KeyCombination& combination) {
    // The platform refuses a key that is grabbed already, by this program
    // too: "ctrl+shift+F" is the key of "ctrl+shift+f" wherever the backend
    // decides so. Let the own grab go for a moment to tell that from another
    // program's, then take it back.
    if (!listener_) return false;
    listener_->stop();
    Grab trial = grab(combination);
    if (trial.listener) trial.listener->stop();
    // Another program may have taken the key in that moment.
    Grab back = grab(combination_);
    listener_ = std::move(back.listener);
    if (!listener_) set_notice(hotkey_not_active(held_text_, back.refusal));
    return trial.listener != nullptr;
}

void HotkeyControl::let_go_of_a_desktop_kept_key() {
    // A desktop that keeps the key itself (a portal) has one shortcut session
    // for the program: the old one closes before the new opens.
    if (listener_ && !listener_->where_the_key_is_changed().empty()) {
        listener_->stop();
        listener_.reset();
    }
}

void HotkeyControl::change(const QString& typed, const std::function<bool()>& save,
                           Dialogs& dialogs) {
    hotkey::KeyCombination combination;
    try {
        combination = hotkey::parse_user_combination(typed.toStdString());
    } catch (const hotkey::HotkeyError& error) {
        dialogs.warning("Error", hotkey_refused(typed, error.what()));
        return;
    }

    // 1. Take the new combination. The one held already cannot be taken
    //    twice: it is taken again after the save.
    bool same_key = listener_ && combination == combination_;
    std::unique_ptr<hotkey::HotkeyListener> taken;
    if (!same_key) {
        let_go_of_a_desktop_kept_key();
        Grab grabbed = grab(combination);
        if (grabbed.no_global_hotkey) {
            save_without_listener(typed, save, dialogs);
            return;
        }
        if (!grabbed.listener && !holds_the_same_key(combination)) {
            dialogs.warning("Error", hotkey_refused(typed, grabbed.refusal));
            return;
        }
        same_key = !grabbed.listener;
        taken = std::move(grabbed.listener);
    }

    // 2. Save it; a failed save leaves the old combination working.
    if (!save()) {
        if (taken) taken->stop();
        return;
    }

    // 3. Let the old one go, and take the same key again if it was that.
    if (listener_) listener_->stop();
    if (same_key) {
        Grab again = grab(combination);
        if (!again.listener) {
            listener_.reset();
            set_notice(hotkey_not_active(typed, again.refusal));
            dialogs.warning("Error", hotkey_refused(typed, again.refusal));
            return;
        }
        taken = std::move(again.listener);
    }
    listener_ = std::move(taken);
    combination_ = combination;
    held_text_ = typed;
    set_notice(QString());

    QString said = "New hotkey set to: " + typed;
    if (const std::string where = listener_->where_the_key_is_changed(); !where.empty()) {
        said += "\n" + QString::fromStdString(where);
    }
    dialogs.information("Hotkey Set", said + kept_in());
}

// A session with no global hotkey at all: the text is kept for a session that
// has one, and the user learns how to reach the window instead.
void HotkeyControl::save_without_listener(const QString& typed, const std::function<bool()>& save,
                                          Dialogs& dialogs) {
    if (!save()) return;
    set_notice(kNoGlobalHotkeyNotice);
    dialogs.information(
        "Hotkey Set",
        QString("Saved the hotkey %1. %2").arg(typed, kNoGlobalHotkeyNotice) + kept_in());
}

}  // namespace pathwick
