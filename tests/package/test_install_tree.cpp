// The build tree installed into a temporary prefix, as a package or a user's
// `cmake --install` lays it out: the program and its icon, the launcher link,
// the menu and autostart entries, the theme icons, the documents.
#include <gtest/gtest.h>

#include <fstream>

#include "package_files.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class InstallTree : public ::testing::Test {
  protected:
    void SetUp() override {
        const CommandResult install =
            run_in(home_, {"cmake", "--install", PATHWICK_BUILD_DIR, "--prefix", prefix_.string()});
        ASSERT_EQ(install.status, 0) << describe(install);
    }

    // The launcher is a relative link, so that the tree can move: the program
    // finds its icon through /proc/self/exe, which resolves through it.
    void expect_launcher_resolves(const fs::path& prefix) {
        const fs::path launcher = prefix / "bin" / "pathwick";
        ASSERT_TRUE(fs::is_symlink(launcher)) << launcher;
        EXPECT_TRUE(fs::read_symlink(launcher).is_relative()) << fs::read_symlink(launcher);
        EXPECT_EQ(fs::canonical(launcher), fs::canonical(prefix / "lib" / "pathwick" / "pathwick"));
    }

    void expect_valid_entry(const fs::path& entry) {
        const CommandResult check = run_in(home_, {"desktop-file-validate", entry.string()});
        EXPECT_EQ(check.status, 0) << entry << ": " << describe(check);
    }

    TempHome home_{TempHome::Scope::children_only};
    fs::path prefix_ = home_.root() / "prefix";
};

TEST_F(InstallTree, TheProgramAndItsIconAreInLibAndTheLauncherSurvivesAMove) {
    const fs::path program = prefix_ / "lib" / "pathwick" / "pathwick";
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(read_all(prefix_ / "lib" / "pathwick" / "pathwick_icon.ico"),
              read_all(PATHWICK_BUILT_ICON));
    expect_launcher_resolves(prefix_);

    const fs::path moved = home_.root() / "moved";
    fs::rename(prefix_, moved);
    expect_launcher_resolves(moved);
}

TEST_F(InstallTree, TheMenuEntryShowsTheRunningCopyAndTheAutostartEntryStartsItHidden) {
    const fs::path entry_path = prefix_ / "share" / "applications" / "pathwick.desktop";
    const fs::path autostart_path =
        prefix_ / "share" / "pathwick" / "autostart" / "pathwick.desktop";
    expect_valid_entry(entry_path);
    expect_valid_entry(autostart_path);

    const std::string entry = read_all(entry_path);
    // From the menu: the running copy's window, never a second copy.
    for (const char* line :
         {"Type=Application", "Name=pathwick", "Exec=pathwick --show", "Icon=pathwick",
          "Terminal=false", "Categories=Utility;", "Actions=toggle;"}) {
        EXPECT_TRUE(has_line(entry, line)) << entry_path << " lacks " << line;
    }
    EXPECT_NE(entry.find("\nComment="), std::string::npos) << entry_path << " has no Comment";
    // The action a desktop offers beside the launcher, and that users bind a key to.
    const std::string toggle = desktop_section(entry, "Desktop Action toggle");
    EXPECT_TRUE(has_line(toggle, "Exec=pathwick --toggle")) << toggle;
    EXPECT_TRUE(has_line(toggle, "Name=Show or Hide")) << toggle;

    // At login: started hidden, and not listed in the menu.
    const std::string autostart = read_all(autostart_path);
    for (const char* line :
         {"Type=Application", "Name=pathwick", "Exec=pathwick", "NoDisplay=true"})
        EXPECT_TRUE(has_line(autostart, line)) << autostart_path << " lacks " << line;
}

TEST_F(InstallTree, EveryThemeIconIsAnRgbaPngOfItsSize) {
    for (const unsigned side : {16u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const fs::path png =
            prefix_ / "share" / "icons" / "hicolor" / size / "apps" / "pathwick.png";
        const PngHeader header = read_png_header(png);
        EXPECT_EQ(header.width, side) << png;
        EXPECT_EQ(header.height, side) << png;
        EXPECT_EQ(header.bit_depth, 8) << png;
        EXPECT_EQ(header.colour_type, 6) << png << " is not RGBA";
    }
}

TEST_F(InstallTree, TheDocumentsAndTheManualPageAreThere) {
    const fs::path doc = prefix_ / "share" / "doc" / "pathwick";
    EXPECT_NE(read_all(doc / "copyright").find("Copyright 2026 the pathwick developers"),
              std::string::npos);
    const fs::path man_page = prefix_ / "share" / "man" / "man1" / "pathwick.1.gz";
    for (const fs::path& gzipped : {doc / "changelog.Debian.gz", man_page}) {
        const CommandResult test = run_in(home_, {"gzip", "-t", gzipped.string()});
        EXPECT_EQ(test.status, 0) << gzipped << ": " << describe(test);
    }

    // What a user looks the program up for: its options, its files, the hotkey, Wayland.
    const CommandResult page = run_in(home_, {"zcat", man_page.string()});
    ASSERT_EQ(page.status, 0) << describe(page);
    for (const char* section : {"OPTIONS", "FILES", "HOTKEY", "WAYLAND"})
        EXPECT_TRUE(has_line(page.out, std::string(".SH ") + section)) << "no section " << section;
    for (const char* word : {"\\-\\-toggle", "\\-\\-show", "\\-\\-help", "\\-\\-version",
                             "pathwick_settings.json", "pathwick.db"}) {
        EXPECT_NE(page.out.find(word), std::string::npos) << "the page does not mention " << word;
    }
}

}  // namespace
}  // namespace pathwick::testkit
