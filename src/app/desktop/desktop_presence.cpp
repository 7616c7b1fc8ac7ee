// Staying reachable on any desktop: a tray host that comes after pathwick, no
// tray at all, and the global hotkey that the settings file configures.
#include "app/desktop/desktop_presence.h"

#include <QDir>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTimer>
#include <iostream>
#include <utility>

#include "app/desktop/tray_presence.h"
#include "app/settings/hotkey_control.h"
#include "app/settings/session_hotkey.h"
#include "app/settings/settings.h"
#include "base/event_guard.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace pathwick {

DesktopPresence::DesktopPresence(MainWindow& window, Dialogs& dialogs, Settings& settings,
                                 QString settings_file, Hooks hooks)
    : window_(window),
      dialogs_(dialogs),
      settings_(settings),
      settings_file_(std::move(settings_file)),
      hooks_(std::move(hooks)) {}

// Defined here, not in the header, because the unique_ptr members need the complete TrayPresence
// and HotkeyControl types to delete them, and the header only declares those.
DesktopPresence::~DesktopPresence() = default;

// Null until show_tray_icon has made the tray, so callers must test the result.
QSystemTrayIcon* DesktopPresence::tray_icon() const {
    return tray_ ? tray_->icon() : nullptr;
}

// Names only what works in this session: the hotkey when one is registered.
QString DesktopPresence::no_tray_notice() const {
    // Reads hotkey_ without a null test, so start_hotkey must have run. An active hotkey whose
    // notice is not empty does not count as working. With a working one the line ends: and the
    // hotkey or "pathwick --toggle" shows it again.
    const bool hotkey_works = hotkey_->active() && hotkey_->notice().isEmpty();
    return QString(
               "No system tray was found: closing this window hides pathwick, and %1"
               "\"pathwick --toggle\" shows it again.")
        .arg(hotkey_works ? "the hotkey or " : "");
}

QStringList DesktopPresence::notices() const {
    QStringList lines;
    if (hotkey_ && !hotkey_->notice().isEmpty()) lines << hotkey_->notice();
    // no_tray_ is set only by the tray's tray_missing signal, and the tray is made after the
    // hotkey, so no_tray_notice finds hotkey_ set here.
    if (no_tray_) lines << no_tray_notice();
    return lines;
}

// Needs start_hotkey to have run, as the hotkey's notice is read while the icon is set up. The
// signals are connected before dock(), so that one emitted while docking already finds its
// handler.
void DesktopPresence::show_tray_icon(const std::function<bool()>& system_tray_available) {
    tray_ = std::make_unique<TrayPresence>(system_tray_available, window_);
    tray_->load_icon(window_);
    tray_->set_hotkey_notice(hotkey_->notice());
    connect(tray_.get(), &TrayPresence::show_window_chosen, this,
            guarded("show_window", [this] { hooks_.show_window(); }));
    connect(tray_.get(), &TrayPresence::exit_chosen, this,
            guarded("quit_app", [this] { hooks_.quit(); }));
    connect(tray_.get(), &TrayPresence::toggle_chosen, this,
            guarded("toggle_window", [this] { hooks_.toggle_window(); }));
    // The window stays as it is: the user may be working in it.
    connect(tray_.get(), &TrayPresence::tray_found, this, guarded("check_for_tray", [this] {
                no_tray_ = false;
                hooks_.notices_changed();
            }));
    connect(tray_.get(), &TrayPresence::tray_missing, this, guarded("check_for_tray", [this] {
                // The flag lets the line be printed once per loss of the tray: a repeated
                // tray_missing only shows the window, while tray_found clears the flag and a later
                // loss is told again. It is set before notices_changed, because notices() reads it
                // when the lines are gathered.
                if (!no_tray_) {
                    no_tray_ = true;
                    std::cout << no_tray_notice().toStdString() << std::endl;
                    hooks_.notices_changed();
                }
                hooks_.show_window();
            }));
    tray_->dock();
}

// Like hide_tray, this requires an earlier show_tray_icon: tray_ is used without a test. The
// outcome comes back through the tray_found and tray_missing handlers connected there.
void DesktopPresence::check_for_tray() {
    tray_->check_for_tray();
}

void DesktopPresence::hide_tray() {
    tray_->hide();
}

// Comes before show_tray_icon, check_for_tray and set_hotkey, which rely on hotkey_. The files,
// handlers and command key are all in place before start() is called, so a notice or key reported
// during the start is not lost.
void DesktopPresence::start_hotkey(
    const std::function<std::unique_ptr<hotkey::HotkeyListener>()>& make_listener,
    const std::function<std::unique_ptr<CommandKey>()>& make_command_key,
    const std::string& data_dir) {
    hotkey_ = std::make_unique<HotkeyControl>(make_listener);
    hotkey_->set_settings_file(QDir::toNativeSeparators(settings_file_));
    // Beside the notes, not in the settings file: start-up never writes that.
    hotkey_->set_asked_file(QDir(QString::fromStdString(data_dir))
                                .absoluteFilePath(QStringLiteral("desktop_hotkeys_asked")));
    connect(hotkey_.get(), &HotkeyControl::pressed, this,
            guarded("toggle_window", [this] { hooks_.toggle_window(); }));
    connect(hotkey_.get(), &HotkeyControl::notice_changed, this, guarded("hotkey notice", [this] {
                hooks_.notices_changed();
                // During start-up the tray does not exist yet; show_tray_icon passes on the notice
                // current at that time, and later changes arrive here.
                if (tray_) tray_->set_hotkey_notice(hotkey_->notice());
            }));
    // The hotkey bar names the key that works where the desktop chose it.
    connect(hotkey_.get(), &HotkeyControl::desktop_key_changed, this,
            guarded("desktop hotkey", [this] {
                // Not built yet: the contents take the tooltip when they are.
                if (window_.tree()) window_.set_hotkey_tooltip(hotkey_tooltip());
            }));
    hotkey_->set_command_key(make_command_key(),
                             QDir(QString::fromStdString(data_dir))
                                 .absoluteFilePath(QStringLiteral("desktop_shortcut_answer")),
                             dialogs_);
    hotkey_->start(settings_.hotkey_text());
    // Asked once the main loop runs, not in the middle of start-up.
    QTimer::singleShot(0, hotkey_.get(),
                       guarded("command key", [this] { hotkey_->offer_command_key(); }));
}

QString DesktopPresence::hotkey_tooltip() const {
    QString tip = "The hotkey is kept in " + QDir::toNativeSeparators(settings_file_);
    // Usable before start_hotkey, when it gives the settings file alone. Once the desktop has a
    // key for pathwick, that key takes the first line and the file moves to the second.
    if (hotkey_ && !hotkey_->desktop_key().isEmpty()) {
        tip = "The desktop's key for pathwick: " + hotkey_->desktop_key() + "\n" + tip;
    }
    return tip;
}

void DesktopPresence::set_hotkey() {
    const QString typed = window_.hotkey_entry()->text();
    // The callback refers to the local text by reference, so it must be called before change()
    // returns. Its result tells HotkeyControl whether the text reached the settings file.
    hotkey_->change(
        typed, [&] { return store_hotkey_text(typed); }, dialogs_);
}

bool DesktopPresence::store_hotkey_text(const QString& typed) {
    // The text goes into the settings object first, since write() is given only the file name.
    // Only a SettingsError becomes a box and false; other exceptions pass to the caller.
    settings_.set_hotkey_text(typed.toStdString());
    try {
        settings_.write(settings_file_.toStdString());
        return true;
    } catch (const SettingsError& error) {
        dialogs_.warning("Error", QString::fromStdString(error.what()));
        return false;
    }
}

}  // namespace pathwick
