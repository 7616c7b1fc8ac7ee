// The Debian package as a user gets it: built by packaging/make_deb.sh,
// installed with dpkg on this machine, and the installed /usr/bin/pathwick
// started on a private X server. The package is removed again at the end,
// whatever happened. Installing needs root: CI runs these tests as root on a
// throw-away machine; anywhere else the test is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr const char* kPackageName = "pathwick";
const std::filesystem::path kInstalledProgram = "/usr/bin/pathwick";
// cpack strips and compresses the program; dpkg runs the desktop, icon and
// manual triggers. Together well inside the test's 600 s.
constexpr milliseconds kBuildTime{360000};
constexpr milliseconds kDpkgTime{90000};

std::string last_line(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const std::size_t begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - begin);
}

std::string describe(const CommandResult& result) {
    return "status " + std::to_string(result.status) + "\n" + result.out + result.err;
}

// Takes the package off the machine again when the test ends, passed or not.
class PackageRemoval {
  public:
    explicit PackageRemoval(XDisplaySession& session) : session_(session) {}
    ~PackageRemoval() {
        if (!removed_) remove();
    }
    PackageRemoval(const PackageRemoval&) = delete;
    PackageRemoval& operator=(const PackageRemoval&) = delete;

    CommandResult remove() {
        removed_ = true;
        return session_.run({"dpkg", "-r", kPackageName}, kDpkgTime);
    }

  private:
    XDisplaySession& session_;
    bool removed_ = false;
};

TEST(InstalledPackage, DocksItsTrayIconWithTheInstalledIcon) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "installing the package with dpkg needs root; CI runs this as root";
    }
    // The session's temporary HOME and XDG directories serve the packaging
    // tools too, and its X server the installed program.
    XDisplaySession session;
    const CommandResult built = session.run({"bash", PATHWICK_MAKE_DEB, PATHWICK_PACKAGE_BUILD_DIR,
                                             (session.dirs().root() / "deb").string()},
                                            kBuildTime);
    ASSERT_EQ(built.status, 0) << "make_deb.sh: " << describe(built);
    const std::string deb = last_line(built.out);
    ASSERT_TRUE(std::filesystem::is_regular_file(deb)) << "make_deb.sh printed: " << built.out;

    PackageRemoval removal(session);
    const CommandResult installed = session.run({"dpkg", "-i", deb}, kDpkgTime);
    ASSERT_EQ(installed.status, 0) << "dpkg -i: " << describe(installed);
    ASSERT_TRUE(std::filesystem::exists(kInstalledProgram));

    PathwickProcess::Options options;
    options.executable = kInstalledProgram;
    PathwickProcess app = PathwickProcess::start(session, options);
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
    EXPECT_EQ(app.process().stdout_text().find("Icon file not found"), std::string::npos)
        << app.process().stdout_text();
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();

    const CommandResult removed = removal.remove();
    EXPECT_EQ(removed.status, 0) << "dpkg -r: " << describe(removed);
    EXPECT_FALSE(std::filesystem::exists(kInstalledProgram));
}

}  // namespace
}  // namespace pathwick::testkit
