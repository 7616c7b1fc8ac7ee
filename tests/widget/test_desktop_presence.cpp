// Staying reachable where the desktop lacks something: no tray (the window
// shows with a line saying so) and no global hotkey (the line says what to
// bind instead, and "Set Hotkey" keeps the text without registering it).
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <filesystem>

#include "app/settings/session_hotkey.h"
#include "hotkey/key_combination.h"
#include "support/app_harness.h"
#include "support/file_bytes.h"
#include "support/scoped_environment.h"
#include "ui/main_window.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

const QString kNoTrayLine =
    "No system tray was found: closing this window hides pathwick, and the hotkey or "
    "\"pathwick --toggle\" shows it again.";
const QString kNoTrayNoHotkeyLine =
    "No system tray was found: closing this window hides pathwick, and \"pathwick --toggle\" "
    "shows it again.";
// Where a key of the system's own is set for the command, as each system
// names it (no desktop named here).
#if defined(_WIN32)
const QString kCommandAdvice =
    "give a shortcut that runs \"pathwick --toggle\" a shortcut key (the shortcut's Properties, "
    "\"Shortcut key\")";
#else
const QString kCommandAdvice =
    "bind the command \"pathwick --toggle\" to a key in the desktop's keyboard settings";
#endif
const QString kNoGlobalHotkeyLine =
    "This session has no global hotkey: no desktop portal offers global shortcuts. Instead, " +
    kCommandAdvice + ".";

// The desktop's settings for a command key: what was bound, in order, or
// the refusal it answers with.
class RecordedCommandKey final : public CommandKey {
  public:
    RecordedCommandKey(std::shared_ptr<QStringList> bound, QString refusal)
        : bound_(std::move(bound)), refusal_(std::move(refusal)) {}
    QString place() const override { return "the desktop's shortcuts"; }
    bool bind(const hotkey::KeyCombination& combination, QString& error) override {
        if (!refusal_.isEmpty()) {
            error = refusal_;
            return false;
        }
        *bound_ << QString::fromStdString(hotkey::to_listener_notation(combination));
        return true;
    }

  private:
    std::shared_ptr<QStringList> bound_;
    QString refusal_;
};

// Asks isVisibleTo(window) and not isVisible(), because the window itself is often hidden in these
// tests and isVisible() would then be false for a line that is switched on. A missing or hidden
// line gives an empty string, which compares equal to "no notice".
QString notice_text(PathWickApp& app) {
    QLabel* line = app.window()->notice_line();
    return line && line->isVisibleTo(app.window()) ? line->text() : QString();
}

// The settings file as the "Hotkey Set" box names it.
QString settings_file(AppHarness& harness) {
    return QDir::toNativeSeparators(QString::fromStdString(harness.env().settings_path().string()));
}

}  // namespace

class DesktopPresenceTest : public QObject {
    Q_OBJECT

  private slots:
    void tray_check_data();
    void tray_check();
    void left_click_on_the_icon_toggles_the_window_data();
    void left_click_on_the_icon_toggles_the_window();
    void no_global_hotkey_says_what_to_bind_data();
    void no_global_hotkey_says_what_to_bind();
    void hotkey_not_registered_is_shown_data();
    void hotkey_not_registered_is_shown();
    void the_key_the_desktop_keeps_is_named();
    void command_key_is_offered_once_data();
    void command_key_is_offered_once();
    void set_hotkey_without_global_hotkey_data();
    void set_hotkey_without_global_hotkey();
};

void DesktopPresenceTest::tray_check_data() {
    QTest::addColumn<bool>("system_tray");
    QTest::addColumn<bool>("no_global_hotkey");
    QTest::addColumn<bool>("window_shown");
    QTest::addColumn<QString>("notice");

    QTest::newRow("a tray") << true << false << false << QString();
    QTest::newRow("no tray") << false << false << true << kNoTrayLine;
    // The hotkey line comes first because start() already puts it up, while the tray line is added
    // later by check_for_tray().
    QTest::newRow("no tray and no hotkey")
        << false << true << true << kNoGlobalHotkeyLine + "\n" + kNoTrayNoHotkeyLine;
}

void DesktopPresenceTest::tray_check() {
    QFETCH(bool, system_tray);
    QFETCH(bool, no_global_hotkey);
    QFETCH(bool, window_shown);
    QFETCH(QString, notice);

    AppHarness harness;
    harness.system_tray = system_tray;
    harness.hotkeys().no_global_hotkey = no_global_hotkey;
    PathWickApp& app = harness.start();
    app.presence().check_for_tray();
    QCOMPARE(app.window_visible(), window_shown);
    QCOMPARE(app.window()->isVisible(), window_shown);
    QCOMPARE(notice_text(app), notice);

    // The line is said once, however often the check would find it again.
    app.visibility().hide_window();
    app.presence().check_for_tray();
    QCOMPARE(notice_text(app), notice);

    // A tray that comes later (a panel started by hand) takes the line away,
    // and leaves the window as it is.
    app.show_window();
    harness.system_tray = true;
    app.presence().check_for_tray();
    QCOMPARE(notice_text(app), no_global_hotkey ? kNoGlobalHotkeyLine : QString());
    QVERIFY(app.window_visible());
}

void DesktopPresenceTest::left_click_on_the_icon_toggles_the_window_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("left click") << QSystemTrayIcon::Trigger << true;
    // The second click of a double-click: the first one toggled already.
    QTest::newRow("double-click") << QSystemTrayIcon::DoubleClick << false;
    QTest::newRow("menu") << QSystemTrayIcon::Context << false;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
}

void DesktopPresenceTest::left_click_on_the_icon_toggles_the_window() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, toggles);
    AppHarness harness;
    PathWickApp& app = harness.start();
    QVERIFY(app.tray_icon());

    emit app.tray_icon()->activated(reason);
    QCOMPARE(app.window_visible(), toggles);
    QCOMPARE(app.window()->isVisible(), toggles);
    emit app.tray_icon()->activated(reason);
    QVERIFY(!app.window_visible());
    QVERIFY(!app.window()->isVisible());
}

// Each system names its own place for a key that runs a command.
void DesktopPresenceTest::no_global_hotkey_says_what_to_bind_data() {
    QTest::addColumn<QString>("desktop");  // XDG_CURRENT_DESKTOP, "" = unset
    QTest::addColumn<QString>("line");
#if defined(_WIN32)
    QTest::newRow("Windows") << "" << kNoGlobalHotkeyLine;
#else
    QTest::newRow("unknown desktop") << "" << kNoGlobalHotkeyLine;
    const QString start =
        "This session has no global hotkey: no desktop portal offers global "
        "shortcuts. Instead, bind the command \"pathwick --toggle\" to a key in ";
    QTest::newRow("KDE Plasma") << "KDE" << start + "System Settings, Shortcuts, Custom Shortcuts.";
    QTest::newRow("GNOME among others")
        << "ubuntu:GNOME" << start + "Settings, Keyboard, Keyboard Shortcuts, Custom Shortcuts.";
#endif
}

void DesktopPresenceTest::no_global_hotkey_says_what_to_bind() {
    QFETCH(QString, desktop);
    QFETCH(QString, line);
    ScopedEnvironment named("XDG_CURRENT_DESKTOP", desktop.isEmpty()
                                                       ? std::nullopt
                                                       : std::optional(desktop.toStdString()));
    AppHarness harness;
    harness.hotkeys().no_global_hotkey = true;
    PathWickApp& app = harness.start();
    QVERIFY(harness.hotkeys().active.empty());
    QCOMPARE(notice_text(app), line);
    // The window is not shown for it: the tray still reaches it.
    QVERIFY(!app.window_visible());
    QCOMPARE(app.hotkey_entry()->text(), QString("ctrl+shift+f"));
}

// A desktop that keeps the key itself (a portal's) says later which it
// bound: the line, the hotkey bar's tooltip and "Set Hotkey"'s box say that.
void DesktopPresenceTest::the_key_the_desktop_keeps_is_named() {
    using State = hotkey::HotkeyListener::DesktopKey::State;
    AppHarness harness;
    harness.hotkeys().desktop_keeps_key = "the desktop's settings";
    PathWickApp& app = harness.start();
    QWidget* bar = app.hotkey_entry()->parentWidget();
    const QString kept_in = "The hotkey is kept in " + settings_file(harness);
    QCOMPARE(notice_text(app), QString());

    harness.hotkeys().answer({State::bound, "Ctrl+Shift+F", true});
    QCOMPARE(notice_text(app), QString());
    QCOMPARE(bar->toolTip(), "The desktop's key for pathwick: Ctrl+Shift+F\n" + kept_in);

    // The box waits for the desktop's answer, which keeps the old key.
    app.hotkey_entry()->setText("ctrl+alt+p");
    app.presence().set_hotkey();
    QVERIFY(harness.dialogs().shown().empty());
    harness.hotkeys().answer({State::bound, "Ctrl+Shift+F", false});
    const QString kept =
        "The desktop keeps Ctrl+Shift+F for pathwick, not \"ctrl+alt+p\": "
        "Ctrl+Shift+F is the key that works. Change it in the desktop's settings.";
    QCOMPARE(notice_text(app), kept);
    QCOMPARE(bar->toolTip(), "The desktop's key for pathwick: Ctrl+Shift+F\n" + kept_in);
    QCOMPARE(harness.dialogs().shown().size(), std::size_t{1});
    QCOMPARE(
        harness.dialogs().shown().front().text,
        "Saved the hotkey \"ctrl+alt+p\". " + kept + "\nIt is kept in " + settings_file(harness));

    // The user sets one in the desktop's settings, then clears it.
    harness.hotkeys().answer({State::bound, "Ctrl+Alt+P", true});
    QCOMPARE(notice_text(app), QString());
    QCOMPARE(bar->toolTip(), "The desktop's key for pathwick: Ctrl+Alt+P\n" + kept_in);
    harness.hotkeys().answer({State::none, "", false});
    QCOMPARE(notice_text(app),
             "The desktop holds no key for pathwick (\"ctrl+alt+p\" was asked for): set one in "
             "the desktop's settings, or type another and press \"Set Hotkey\".");
    QCOMPARE(bar->toolTip(), kept_in);
    QCOMPARE(harness.dialogs().shown().size(), std::size_t{1});
}

// Where the session has no global hotkey, the desktop's own key for the
// command is offered once; with a yes it is bound, and moved by "Set Hotkey".
void DesktopPresenceTest::command_key_is_offered_once_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("refusal");  // what the desktop's settings answer
    QTest::addColumn<QStringList>("bound");
    QTest::addColumn<QString>("line");  // under the hotkey bar, after start-up

    const QString bound_line =
        "The hotkey \"ctrl+shift+f\" is a keyboard shortcut of the "
        "desktop's that runs \"pathwick --toggle\" (the desktop's "
        "shortcuts).";
    QTest::newRow("yes") << true << "" << QStringList{"<ctrl>+<shift>+f", "<ctrl>+<alt>+k"}
                         << bound_line;
    QTest::newRow("no") << false << "" << QStringList{} << kNoGlobalHotkeyLine;
    QTest::newRow("yes, but the settings refuse")
        << true << "dconf is read-only" << QStringList{}
        << kNoGlobalHotkeyLine + " The keyboard shortcut could not be added: dconf is read-only";
}

void DesktopPresenceTest::command_key_is_offered_once() {
    QFETCH(bool, yes);
    QFETCH(QString, refusal);
    QFETCH(QStringList, bound);
    QFETCH(QString, line);

    AppHarness harness;
    harness.hotkeys().no_global_hotkey = true;
    auto recorded = std::make_shared<QStringList>();
    harness.command_key = [recorded, refusal] {
        return std::make_unique<RecordedCommandKey>(recorded, refusal);
    };
    harness.dialogs().answer_question(yes);
    PathWickApp& app = harness.start();
    QTRY_VERIFY(harness.dialogs().all_answers_used());
    QCOMPARE(harness.dialogs().shown().front().kind, QString("question"));
    QCOMPARE(notice_text(app), line);

    // No second question (one without an answer fails): "Set Hotkey" moves
    // the key the user agreed to.
    harness.dialogs().clear_shown();
    app.hotkey_entry()->setText("ctrl+alt+k");
    app.presence().set_hotkey();
    QCOMPARE(*recorded, bound);
    QCOMPARE(harness.dialogs().shown().size(), std::size_t{1});
    if (yes && refusal.isEmpty()) {
        QCOMPARE(harness.dialogs().shown().front().text,
                 "New hotkey set to: ctrl+alt+k\nThe hotkey \"ctrl+alt+k\" is a keyboard shortcut "
                 "of the desktop's that runs \"pathwick --toggle\" (the desktop's shortcuts).\nIt "
                 "is kept in " +
                     settings_file(harness));
    } else {
        QVERIFY(
            harness.dialogs().shown().front().text.startsWith("Saved the hotkey \"ctrl+alt+k\"."));
    }
}

void DesktopPresenceTest::set_hotkey_without_global_hotkey_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("file");  // the settings file afterwards ("" = absent)

    QTest::newRow("a valid combination is saved") << "ctrl+alt+k"
                                                  << "information"
                                                  << R"({"hotkey": "ctrl+alt+k"})";
    // This text is already in the box and no settings file exists yet, so pressing the button has
    // to create the file even though the text did not change.
    QTest::newRow("the same text is saved again") << "ctrl+shift+f"
                                                  << "information"
                                                  << R"({"hotkey": "ctrl+shift+f"})";
    // "ctrl++f" has an empty part between its two plus signs. The text is checked even where no
    // hotkey can be registered, and nothing is saved.
    QTest::newRow("a wrong one is still refused") << "ctrl++f"
                                                  << "warning"
                                                  << "";
}

void DesktopPresenceTest::set_hotkey_without_global_hotkey() {
    QFETCH(QString, typed);
    QFETCH(QString, box);
    QFETCH(QString, file);

    AppHarness harness;
    harness.hotkeys().no_global_hotkey = true;
    PathWickApp& app = harness.start();
    app.hotkey_entry()->setText(typed);
    app.presence().set_hotkey();

    QCOMPARE(harness.dialogs().shown().size(), std::size_t{1});
    const auto& shown = harness.dialogs().shown().front();
    QCOMPARE(shown.kind, box);
    if (box == "information") {
        QCOMPARE(shown.title, QString("Hotkey Set"));
        QCOMPARE(shown.text, "Saved the hotkey \"" + typed + "\". " + kNoGlobalHotkeyLine +
                                 "\nIt is kept in " + settings_file(harness));
        QCOMPARE(read_file(harness.env().settings_path()), file.toUtf8());
    } else {
        QCOMPARE(shown.title, QString("Error"));
        QVERIFY(!std::filesystem::exists(harness.env().settings_path()));
    }
    QVERIFY(harness.hotkeys().active.empty());
    QCOMPARE(notice_text(app), kNoGlobalHotkeyLine);
}

void DesktopPresenceTest::hotkey_not_registered_is_shown_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("reason");
    const QString held = "it is taken by another program";
    QTest::newRow("held by another program") << QByteArray() << held;
    QTest::newRow("an empty part")
        << QByteArray(R"({"hotkey": "ctrl+shift+"})")
        << "empty part in \"ctrl+shift+\" (a doubled, leading or trailing \"+\")";
    QTest::newRow("no modifier")
        << QByteArray(R"({"hotkey": "a"})")
        << "a global hotkey needs ctrl or alt with \"a\": without them every program would lose "
           "that key (only f1 to f24 may stand alone)";
}

// Started from a menu, at login or on Windows, standard output goes nowhere:
// the window and the tray icon's tooltip say that the hotkey does not work,
// until "Set Hotkey" registers one.
void DesktopPresenceTest::hotkey_not_registered_is_shown() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, reason);
    AppHarness harness;
    if (!settings.isEmpty()) write_file(harness.env().settings_path(), settings);
    harness.hotkeys().taken.insert("<ctrl>+<shift>+f");
    PathWickApp& app = harness.start();
    const QString typed = app.hotkey_entry()->text();
    const QString line = "The hotkey \"" + typed + "\" is not active: " + reason +
                         ". Type another and press \"Set Hotkey\", or " + kCommandAdvice + ".";
    QCOMPARE(notice_text(app), line);
    QVERIFY(app.tray_icon());
    QCOMPARE(app.tray_icon()->toolTip(), "pathwick\n" + line);
    // No tray either: only what works is named.
    harness.system_tray = false;
    app.presence().check_for_tray();
    QCOMPARE(notice_text(app), line + "\n" + kNoTrayNoHotkeyLine);

    app.hotkey_entry()->setText("ctrl+alt+k");
    harness.dialogs().clear_shown();
    app.presence().set_hotkey();
    QCOMPARE(harness.dialogs().shown().front().text,
             "New hotkey set to: ctrl+alt+k\nIt is kept in " + settings_file(harness));
    // Now the hotkey works, and the line names it.
    QCOMPARE(notice_text(app), kNoTrayLine);
    QCOMPARE(app.tray_icon()->toolTip(), QString("pathwick"));
}

QTEST_MAIN(DesktopPresenceTest)
#include "test_desktop_presence.moc"
