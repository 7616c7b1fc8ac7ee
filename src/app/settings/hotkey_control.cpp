#include "app/settings/hotkey_control.h"

#include <QFile>
#include <QMetaObject>
#include <QSet>
#include <QtGlobal>
#include <iostream>

#include "app/settings/session_hotkey.h"
#include "base/event_guard.h"
#include "hotkey/hotkey_error.h"
#include "ui/dialogs.h"

namespace pathwick {
namespace {

QString no_global_hotkey(const std::string& reason) {
    return QString("This session has no global hotkey: %1. Instead, %2.")
        .arg(QString::fromStdString(reason), command_key_advice());
}

QString hotkey_refused(const QString& typed, const std::string& reason) {
    return QString("Cannot set the hotkey \"%1\": %2").arg(typed, QString::fromStdString(reason));
}

QString hotkey_not_active(const QString& typed, const std::string& reason) {
    return QString(
               "The hotkey \"%1\" is not active: %2. Type another and press \"Set Hotkey\", "
               "or %3.")
        .arg(typed, QString::fromStdString(reason), command_key_advice());
}

// The combination as the asked file keeps it: one spelling for one key.
std::string asked_key(const hotkey::KeyCombination& combination) {
    return hotkey::to_listener_notation(combination);
}

}  // namespace

HotkeyControl::HotkeyControl(MakeListener make_listener, QObject* parent)
    : QObject(parent), make_listener_(std::move(make_listener)) {}

void HotkeyControl::set_command_key(std::unique_ptr<CommandKey> key, const QString& answer_file,
                                    Dialogs& dialogs) {
    command_key_ = std::move(key);
    command_key_answer_file_ = answer_file;
    command_key_dialogs_ = &dialogs;
}

bool HotkeyControl::offer_command_key() {
    if (!command_key_ || !command_key_dialogs_ || !no_global_hotkey_) return false;
    QFile answer(command_key_answer_file_);
    QByteArray said;
    if (answer.open(QIODevice::ReadOnly)) said = answer.readAll().trimmed();
    answer.close();
    if (said == "no") return false;
    if (said != "yes") {
        // Asked once: the answer is kept, whichever it is. The question's
        // own wait may bring another reason to offer (a portal refusing).
        if (asking_) return false;
        asking_ = true;
        const bool yes = command_key_dialogs_->question(
            "Global Hotkey",
            QString("This session gives programs no global hotkey. Add \"%1\" to %2, as a "
                    "keyboard shortcut that runs \"pathwick --toggle\"? pathwick keeps it on "
                    "the hotkey you set.")
                .arg(held_text_, command_key_->place()));
        asking_ = false;
        if (!answer.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            answer.write(yes ? "yes\n" : "no\n") < 0) {
            std::cout << "Warning: cannot keep the answer in "
                      << command_key_answer_file_.toStdString() << ": "
                      << answer.errorString().toStdString() << std::endl;
        }
        if (!yes) return false;
    }
    QString error;
    if (!command_key_->bind(combination_, error)) {
        set_notice(notice_ + " The keyboard shortcut could not be added: " + error);
        return false;
    }
    set_notice(QString("The hotkey \"%1\" is a keyboard shortcut of the desktop's that runs "
                       "\"pathwick --toggle\" (%2).")
                   .arg(held_text_, command_key_->place()));
    return true;
}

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
    const hotkey::KeyCombination& combination, bool asked_by_user) {
    auto listener = make_listener_();
    const hotkey::HotkeyListener* from = listener.get();
    listener->on_lost([this, from](const std::string& reason) {
        std::cout << "Warning: " << reason << std::endl;
        run_guarded("hotkey lost", [&] { take_loss(from, reason); });
    });
    listener->on_desktop_key([this, from](const hotkey::HotkeyListener::DesktopKey& key) {
        run_guarded("desktop hotkey", [&] { take_desktop_key(from, key); });
    });
    listener->may_ask_user(
        [this, combination, asked_by_user] { return ask_about(combination, asked_by_user); });
    listener->start(combination, [this] {
        // Called on the listener's thread: the window belongs to the GUI thread.
        QMetaObject::invokeMethod(this, guarded("hotkey press", [this] { emit pressed(); }),
                                  Qt::QueuedConnection);
    });
    return listener;
}

HotkeyControl::Grab HotkeyControl::grab(const hotkey::KeyCombination& combination,
                                        bool asked_by_user) {
    Grab grab;
    try {
        grab.listener = start_listener(combination, asked_by_user);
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
        combination_ = combination;
        held_text_ = typed;
        no_global_hotkey_ = true;
        set_notice(no_global_hotkey(taken.refusal));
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
        Grab grabbed = grab(combination, true);
        if (grabbed.no_global_hotkey) {
            save_without_listener(typed, combination, grabbed.refusal, save, dialogs);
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
        Grab again = grab(combination, true);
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
    if (!desktop_key_.isEmpty()) {
        desktop_key_.clear();
        emit desktop_key_changed();
    }

    // A desktop that keeps the key may bind another, or none: the box says
    // what it did once it has answered.
    if (!listener_->where_the_key_is_changed().empty()) {
        pending_box_ = &dialogs;
        pending_typed_ = typed;
        return;
    }
    dialogs.information("Hotkey Set", "New hotkey set to: " + typed + kept_in());
}

void HotkeyControl::tell_pending_outcome(const QString& line) {
    if (!pending_box_) return;
    Dialogs* dialogs = std::exchange(pending_box_, nullptr);
    const QString said = line.isEmpty()
                             ? "New hotkey set to: " + pending_typed_
                             : QString("Saved the hotkey \"%1\". %2").arg(pending_typed_, line);
    dialogs->information("Hotkey Set", said + kept_in());
}

void HotkeyControl::take_loss(const hotkey::HotkeyListener* from, const std::string& reason) {
    if (from != listener_.get()) return;
    no_global_hotkey_ = true;
    set_notice(no_global_hotkey(reason));
    offer_command_key();
    tell_pending_outcome(notice_);
}

void HotkeyControl::take_desktop_key(const hotkey::HotkeyListener* from,
                                     const hotkey::HotkeyListener::DesktopKey& key) {
    if (from != listener_.get()) return;
    using State = hotkey::HotkeyListener::DesktopKey::State;
    const QString where = QString::fromStdString(listener_->where_the_key_is_changed());
    QString line;
    QString bound;
    switch (key.state) {
        case State::waiting:
            line = QString(
                       "The desktop portal has not answered yet: pathwick keeps waiting, "
                       "and the hotkey \"%1\" works once it answers.")
                       .arg(held_text_);
            // The desktop has not said what it did: the box says so rather
            // than wait without end.
            set_notice(line);
            tell_pending_outcome(line);
            return;
        case State::bound:
            bound = QString::fromStdString(key.key);
            // The desktop knows the program has this key: a key the user
            // clears later is not asked for again.
            remember_asked(asked_key(combination_));
            if (!key.as_asked) {
                line = QString(
                           "The desktop keeps %1 for pathwick, not \"%2\": %1 is the key that "
                           "works. Change it in %3.")
                           .arg(bound, held_text_, where);
            }
            break;
        case State::none:
            line = QString(
                       "The desktop holds no key for pathwick (\"%1\" was asked for): set one "
                       "in %2, or type another and press \"Set Hotkey\".")
                       .arg(held_text_, where);
            break;
    }
    if (bound != desktop_key_) {
        desktop_key_ = bound;
        emit desktop_key_changed();
    }
    set_notice(line);
    tell_pending_outcome(line);
}

// At start-up the desktop asks the user about a key at most once: a key it
// was asked for and holds no longer is one the user cleared, or one it keeps
// for itself, and asking at every login would open its settings each time.
bool HotkeyControl::ask_about(const hotkey::KeyCombination& combination, bool asked_by_user) {
    const std::string key = asked_key(combination);
    if (!asked_by_user && !asked_file_.isEmpty()) {
        QFile file(asked_file_);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            if (lines.contains(QByteArray::fromStdString(key))) return false;
        }
    }
    remember_asked(key);
    return true;
}

void HotkeyControl::remember_asked(const std::string& key) {
    if (asked_file_.isEmpty()) return;
    QFile file(asked_file_);
    QList<QByteArray> lines;
    if (file.open(QIODevice::ReadOnly)) {
        lines = file.readAll().split('\n');
        file.close();
    }
    lines.removeAll(QByteArray());
    if (lines.contains(QByteArray::fromStdString(key))) return;
    lines.append(QByteArray::fromStdString(key));
    // Not kept, the desktop may ask once more at the next start: said, not fatal.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(lines.join('\n') + '\n') < 0) {
        std::cout << "Warning: cannot keep the hotkeys asked for in " << asked_file_.toStdString()
                  << ": " << file.errorString().toStdString() << std::endl;
    }
}

// A session with no global hotkey at all: the text is kept for a session that
// has one, and the user learns how to reach the window instead.
void HotkeyControl::save_without_listener(const QString& typed,
                                          const hotkey::KeyCombination& combination,
                                          const std::string& refusal,
                                          const std::function<bool()>& save, Dialogs& dialogs) {
    if (!save()) return;
    no_global_hotkey_ = true;
    combination_ = combination;
    held_text_ = typed;
    set_notice(no_global_hotkey(refusal));
    if (offer_command_key()) {
        dialogs.information("Hotkey Set",
                            "New hotkey set to: " + typed + "\n" + notice_ + kept_in());
        return;
    }
    dialogs.information("Hotkey Set",
                        QString("Saved the hotkey \"%1\". %2").arg(typed, notice_) + kept_in());
}

}  // namespace pathwick
