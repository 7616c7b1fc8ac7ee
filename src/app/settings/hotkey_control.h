#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hotkey/hotkey_listener.h"
#include "hotkey/key_combination.h"

namespace pathwick {

class CommandKey;
class Dialogs;

// The global hotkey: the listener that holds it, the combination it holds,
// the line saying why there is none, and "Set Hotkey".
class HotkeyControl : public QObject {
    Q_OBJECT

  public:
    using MakeListener = std::function<std::unique_ptr<hotkey::HotkeyListener>()>;

    explicit HotkeyControl(MakeListener make_listener, QObject* parent = nullptr);
    ~HotkeyControl() override;

    // Listens for the combination the settings name (user notation). When
    // that cannot be, the program runs on and the notice says why.
    void start(const std::string& user_notation);

    // "Set Hotkey" for `typed`: the new combination is taken before anything
    // is saved or let go, so that one nobody can use leaves the old one
    // working; `save` writes the text to the settings file (false, after
    // telling the user, when that failed). The outcome is told in a box.
    void change(const QString& typed, const std::function<bool()>& save, Dialogs& dialogs);

    // The settings file that keeps the combination, named by the "Hotkey Set" box.
    void set_settings_file(const QString& path) { settings_file_ = path; }
    // Where the combinations the desktop has been asked to bind are kept
    // (one a line), so that a start asks the user about each at most once.
    void set_asked_file(const QString& path) { asked_file_ = path; }
    // Where the session gives programs no global hotkey: the desktop's own
    // key for "pathwick --toggle", offered once through `dialogs` (the
    // answer kept in `answer_file`), and kept on the combination after that.
    void set_command_key(std::unique_ptr<CommandKey> key, const QString& answer_file,
                         Dialogs& dialogs);
    // Offers it now, when the session has no global hotkey (start-up calls
    // it once the main loop runs). Whether the desktop's key is bound.
    bool offer_command_key();

    // Whether a combination is held.
    bool active() const { return listener_ != nullptr; }
    // Why the hotkey does not work; empty when it does.
    const QString& notice() const { return notice_; }
    // The key a desktop that keeps it itself has bound for the program, in
    // its words ("Ctrl+Shift+F"); empty when none is known.
    const QString& desktop_key() const { return desktop_key_; }

  signals:
    // A press, on the GUI thread.
    void pressed();
    void notice_changed();
    void desktop_key_changed();

  private:
    // A listener holding the combination, or why the platform refused it.
    struct Grab {
        std::unique_ptr<hotkey::HotkeyListener> listener;
        std::string refusal;
        bool no_global_hotkey = false;
    };
    // `asked_by_user`: "Set Hotkey", after which the desktop may ask about
    // the key whatever was asked before.
    Grab grab(const hotkey::KeyCombination& combination, bool asked_by_user = false);
    std::unique_ptr<hotkey::HotkeyListener> start_listener(
        const hotkey::KeyCombination& combination, bool asked_by_user);
    void take_desktop_key(const hotkey::HotkeyListener* from,
                          const hotkey::HotkeyListener::DesktopKey& key);
    void take_loss(const hotkey::HotkeyListener* from, const std::string& reason);
    bool ask_about(const hotkey::KeyCombination& combination, bool asked_by_user);
    void remember_asked(const std::string& key);
    void tell_pending_outcome(const QString& line);
    bool holds_the_same_key(const hotkey::KeyCombination& combination);
    void let_go_of_a_desktop_kept_key();
    void save_without_listener(const QString& typed, const hotkey::KeyCombination& combination,
                               const std::string& refusal, const std::function<bool()>& save,
                               Dialogs& dialogs);
    void set_notice(const QString& line);
    QString kept_in() const;

    MakeListener make_listener_;
    std::unique_ptr<hotkey::HotkeyListener> listener_;
    hotkey::KeyCombination combination_;
    QString held_text_;  // combination_ as the user wrote it
    QString notice_;
    QString settings_file_;
    QString asked_file_;
    QString desktop_key_;
    // "Set Hotkey" for a key the desktop keeps: its box waits for the
    // desktop's first answer about the new key.
    Dialogs* pending_box_ = nullptr;
    QString pending_typed_;
    std::unique_ptr<CommandKey> command_key_;
    QString command_key_answer_file_;
    Dialogs* command_key_dialogs_ = nullptr;
    bool no_global_hotkey_ = false;
    bool asking_ = false;  // the command key's question is open
};

}  // namespace pathwick
