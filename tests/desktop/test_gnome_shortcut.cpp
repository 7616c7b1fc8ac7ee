// GNOME 43 gives programs no global hotkey (no GlobalShortcuts portal): with
// the user's yes, pathwick makes its hotkey a GNOME keyboard shortcut that
// runs "pathwick --toggle", through the real settings (dconf) and the real
// daemon that runs it (gsd-media-keys in a nested GNOME Shell).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "desktop_checks.h"
#include "support/gnome_shell.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

const std::string kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
const std::string kOurEntry =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pathwick/";
const std::string kEntrySchema = kMediaKeys + ".custom-keybinding:" + kOurEntry;

struct GnomeDesktop {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    GnomeShell gnome{session, bus};

    PathwickProcess start() {
        PathwickProcess::Options options;
        options.environment_overrides = gnome.environment();
        return PathwickProcess::start(session, options);
    }
    // The daemon takes a changed shortcut a moment after the settings
    // change: a press before that goes nowhere, and is pressed again.
    bool press_until(const std::string& keys, const std::function<bool()>& took_effect) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            gnome.press(keys);
            if (took_effect()) return true;
        }
        return false;
    }
    // Answers the one question with a click on its button: the nested
    // shell may hold the keyboard. Yes is the right one of the two.
    void answer(PathwickProcess& app, bool yes) {
        const auto box = app.wait_for_window("Global Hotkey");
        ASSERT_TRUE(box) << app.process().stdout_text();
        session.click(box->id, box->width - (yes ? 52 : 157), box->height - 24);
        EXPECT_TRUE(
            wait_until([&] { return !app.wait_for_window("Global Hotkey", milliseconds(0)); }));
    }
};

// The window's questions and "Set Hotkey" come before the nested shell,
// which may hold the X keyboard; then its key is pressed.
TEST(GnomeShell, WithTheUsersYesTheHotkeyIsAGnomeShortcutThatFollowsSetHotkey) {
    if (!GnomeShell::available()) GTEST_SKIP() << "the GNOME packages are not installed";
    GnomeDesktop desktop;
    {
        PathwickProcess app = desktop.start();
        desktop.answer(app, true);
        // The entry's keys come before the list that names it.
        ASSERT_TRUE(wait_until([&] {
            return desktop.gnome.get(kMediaKeys, "custom-keybindings") == "['" + kOurEntry + "']";
        })) << app.process().stdout_text();
        EXPECT_EQ(desktop.gnome.get(kEntrySchema, "binding"), "'<Control><Shift>f'");
        EXPECT_EQ(desktop.gnome.get(kEntrySchema, "command"),
                  "\"'" + pathwick_executable().string() + "' --toggle\"");
        EXPECT_TRUE(wait_until([&] {
            return contains(app.process().stdout_text(),
                            "The hotkey \"ctrl+shift+f\" is a keyboard shortcut of the desktop's "
                            "that runs \"pathwick --toggle\" (GNOME's Settings, Keyboard, "
                            "Keyboard Shortcuts, Custom Shortcuts).");
        })) << app.process().stdout_text();

        // "Set Hotkey" moves the shortcut to the new key.
        app.choose_from_tray_menu(TrayMenuItem::show_window);
        ASSERT_TRUE(app.wait_for_main_window());
        app.set_hotkey("ctrl+alt+p");
        EXPECT_EQ(desktop.gnome.get(kEntrySchema, "binding"), "'<Control><Alt>p'");
        EXPECT_EQ(desktop.gnome.get(kMediaKeys, "custom-keybindings"), "['" + kOurEntry + "']");
        app.process().stop();
    }

    // Asked once: the next start asks nothing, and GNOME's key toggles it.
    PathwickProcess again = desktop.start();
    ASSERT_TRUE(again.wait_for_tray_icon());
    EXPECT_FALSE(again.wait_for_window("Global Hotkey", kNothingHappens));
    desktop.gnome.start_shell();
    EXPECT_TRUE(desktop.press_until("ctrl+alt+p", [&] {
        return again.wait_for_main_window(std::chrono::seconds(2)).has_value();
    })) << desktop.gnome.logs();
    EXPECT_TRUE(desktop.press_until("ctrl+alt+p", [&] {
        return again.wait_until_main_window_hidden(std::chrono::seconds(2));
    })) << desktop.gnome.logs();
}

TEST(GnomeShell, WithTheUsersNoNothingIsWrittenAndNothingAskedAgain) {
    if (!GnomeShell::available()) GTEST_SKIP() << "the GNOME packages are not installed";
    GnomeDesktop desktop;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        PathwickProcess app = desktop.start();
        ASSERT_TRUE(app.wait_for_tray_icon());
        if (run == 1) {
            desktop.answer(app, false);
        } else {
            EXPECT_FALSE(app.wait_for_window("Global Hotkey", kNothingHappens));
        }
        EXPECT_TRUE(wait_until([&] {
            return contains(app.process().stdout_text(),
                            "bind the command \"pathwick --toggle\" to a key in Settings, "
                            "Keyboard, Keyboard Shortcuts, Custom Shortcuts.");
        })) << app.process().stdout_text();
        EXPECT_EQ(desktop.gnome.get(kMediaKeys, "custom-keybindings"), "@as []");
        app.process().stop();
    }
}

}  // namespace
}  // namespace pathwick::testkit
