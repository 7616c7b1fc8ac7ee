// Starting the real program in unusual circumstances: no icon file beside
// it, a copy already running, the tray appearing late, and files it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "support/case_name.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr milliseconds kSettle{500};

int line_count(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Scaling to the tray's size blurs the picture a little.
bool is_near(std::uint32_t pixel, std::uint32_t colour) {
    for (const int shift : {0, 8, 16}) {
        const int difference =
            static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(difference) > 0x20) return false;
    }
    return true;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Startup, WithoutTheIconFileItWarnsAndDocksADrawnIcon) {
    XDisplaySession session;
    // The program alone in a directory of its own: no pathwick_icon.ico beside it.
    const auto bare_directory = session.dirs().root() / "bare";
    std::filesystem::create_directory(bare_directory);
    std::filesystem::copy_file(pathwick_executable(), bare_directory / "pathwick");
    PathwickProcess::Options options;
    options.executable = bare_directory / "pathwick";
    PathwickProcess app = PathwickProcess::start(session, options);

    const auto icon = app.wait_for_tray_icon();
    ASSERT_TRUE(icon) << app.process().stderr_text();
    const auto expected_path = std::filesystem::canonical(bare_directory) / "pathwick_icon.ico";
    EXPECT_EQ(app.process().stdout_text(),
              "Warning: Icon file not found at " + expected_path.string() + "\n");
    // The drawn icon is a black square on white; the icon is painted just
    // after it docks, and the tray may still resize it then: its window is
    // looked up again for each look.
    const auto looks_drawn = [&] {
        const auto docked = app.tray_icon();
        const auto picture = docked ? session.x().capture(*docked) : std::nullopt;
        return picture && is_near(picture->at(picture->width / 2, picture->height / 2), 0x000000) &&
               is_near(picture->at(1, picture->height / 2), 0xFFFFFF);
    };
    EXPECT_TRUE(wait_until(looks_drawn));
}

TEST(Startup, ASecondCopyDocksItsOwnIconWithoutTheHotkey) {
    XDisplaySession session;
    PathwickProcess first = PathwickProcess::start(session);
    ASSERT_TRUE(first.wait_for_tray_icon());
    // Once the first copy answers the hotkey, it certainly holds the grab.
    session.key(kDefaultHotkey);
    ASSERT_TRUE(first.wait_for_main_window());
    session.key(kDefaultHotkey);
    ASSERT_TRUE(first.wait_until_main_window_hidden());

    PathwickProcess second = PathwickProcess::start(session);
    ASSERT_TRUE(second.wait_for_tray_icon()) << second.process().stderr_text();
    EXPECT_TRUE(first.tray_icon());
    EXPECT_EQ(docked_tray_icons(session.x(), "pathwick").size(), 2u);
    const std::string warning = second.process().stdout_text();
    EXPECT_EQ(line_count(warning), 1) << warning;
    EXPECT_EQ(warning.rfind("The hotkey \"ctrl+shift+f\" is not active: ", 0), 0u) << warning;

    // The hotkey still belongs to the first copy alone.
    session.key(kDefaultHotkey);
    EXPECT_TRUE(first.wait_for_main_window());
    EXPECT_FALSE(second.main_window());
    EXPECT_TRUE(second.process().running());
}

TEST(Startup, TheIconDocksWhenTheTrayAppearsAfterTheProgram) {
    SessionOptions no_tray;
    no_tray.tray_host = false;
    XDisplaySession session(no_tray);
    PathwickProcess app = PathwickProcess::start(session);
    // Up and running without a tray: the database comes just before the tray
    // icon at start-up; then give it time to look for a tray and find none.
    const auto db_file = session.dirs().db_path();
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(db_file); }));
    EXPECT_FALSE(app.process().wait_for_exit(kSettle)) << app.process().stderr_text();
    EXPECT_FALSE(app.tray_icon());

    session.start_tray_host();
    EXPECT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
}

// What makes start-up fail; returns the changes the program's environment needs for it.
using Preparation = std::vector<std::string> (*)(const XDisplaySession& session);

struct StartupErrorCase {
    const char* name;
    Preparation prepare;
    // Both must be on the one line of standard error.
    const char* names_the_file;
    const char* says_why;
};

std::vector<std::string> write_settings(const XDisplaySession& session, const std::string& text) {
    std::ofstream(session.dirs().settings_path()) << text;
    return {};
}

class StartupError : public ::testing::TestWithParam<StartupErrorCase> {};

TEST_P(StartupError, EndsWithStatusOneAndOneLineOnStandardError) {
    XDisplaySession session;
    PathwickProcess::Options options;
    options.environment_overrides = GetParam().prepare(session);
    PathwickProcess app = PathwickProcess::start(session, options);

    ASSERT_EQ(app.process().wait_for_exit(), 1);
    const std::string error = app.process().stderr_text();
    EXPECT_EQ(line_count(error), 1) << error;
    EXPECT_TRUE(contains(error, GetParam().names_the_file)) << error;
    EXPECT_TRUE(contains(error, GetParam().says_why)) << error;
    EXPECT_EQ(app.process().stdout_text(), "");
    EXPECT_TRUE(app.wait_until_no_tray_icon());
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupError,
    ::testing::Values(
        StartupErrorCase{
            .name = "SettingsAreAnArray",
            .prepare = [](const XDisplaySession& session) { return write_settings(session, "[]"); },
            .names_the_file = "pathwick_settings.json",
            .says_why = "object"},
        StartupErrorCase{.name = "SettingsAreNotJson",
                         .prepare =
                             [](const XDisplaySession& session) {
                                 return write_settings(session, "{\"hotkey\"");
                             },
                         .names_the_file = "pathwick_settings.json",
                         .says_why = "JSON"},
        StartupErrorCase{.name = "HotkeyIsANumber",
                         .prepare =
                             [](const XDisplaySession& session) {
                                 return write_settings(session, "{\"hotkey\": 5}");
                             },
                         .names_the_file = "pathwick_settings.json",
                         .says_why = "hotkey"},
        // The data directory would have to be made inside a plain file.
        StartupErrorCase{.name = "DataHomeIsAFile",
                         .prepare =
                             [](const XDisplaySession& session) {
                                 const auto file = session.dirs().root() / "not-a-directory";
                                 std::ofstream(file) << "x";
                                 return std::vector<std::string>{"XDG_DATA_HOME=" + file.string()};
                             },
                         .names_the_file = "not-a-directory",
                         .says_why = "data directory"}),
    testkit::CaseName());

}  // namespace
}  // namespace pathwick::testkit
