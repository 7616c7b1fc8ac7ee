// The Debian package as a user gets it: built by packaging/make_deb.sh,
// installed with dpkg and the installed usr/bin/pathwick started on a private
// X server. dpkg installs into a root folder of the test's own, with a
// database of its own that starts as a copy of this machine's (so that the
// package's dependencies are checked against what is installed here): a
// pathwick the developer installed is left alone, and two runs do not
// share a lock. The package is removed again at the end, whatever happened.
// dpkg wants root even for a folder of its own; anywhere else the test is
// skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr const char* kPackageName = "pathwick";
const std::filesystem::path kMachineStatus = "/var/lib/dpkg/status";
// cpack strips and compresses the program. Together with dpkg well inside
// the test's 600 s.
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

// The root dpkg installs into, under `folder`, with its database.
std::filesystem::path make_install_root(const std::filesystem::path& folder) {
    const std::filesystem::path admin = folder / "var/lib/dpkg";
    std::filesystem::create_directories(admin / "updates");
    std::filesystem::create_directories(admin / "info");
    std::filesystem::copy_file(kMachineStatus, admin / "status");
    std::ofstream(admin / "available").close();
    return folder;
}

// Takes the package out of the root again when the test ends, passed or not.
class PackageRemoval {
  public:
    PackageRemoval(XDisplaySession& session, std::filesystem::path root)
        : session_(session), root_(std::move(root)) {}
    ~PackageRemoval() {
        if (!removed_) remove();
    }
    PackageRemoval(const PackageRemoval&) = delete;
    PackageRemoval& operator=(const PackageRemoval&) = delete;

    CommandResult remove() {
        removed_ = true;
        return session_.run({"dpkg", "--root=" + root_.string(), "-r", kPackageName}, kDpkgTime);
    }

  private:
    XDisplaySession& session_;
    std::filesystem::path root_;
    bool removed_ = false;
};

TEST(InstalledPackage, DocksItsTrayIconWithTheInstalledIcon) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "dpkg needs root, even to install into a folder of its own; CI runs "
                        "this as root";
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

    const std::filesystem::path root = make_install_root(session.dirs().root() / "root");
    const std::filesystem::path program = root / "usr/bin/pathwick";
    PackageRemoval removal(session, root);
    const CommandResult installed =
        session.run({"dpkg", "--root=" + root.string(), "-i", deb}, kDpkgTime);
    ASSERT_EQ(installed.status, 0) << "dpkg -i: " << describe(installed);
    ASSERT_TRUE(std::filesystem::exists(program));

    PathwickProcess::Options options;
    options.executable = program;
    PathwickProcess app = PathwickProcess::start(session, options);
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
    EXPECT_EQ(app.process().stdout_text().find("Icon file not found"), std::string::npos)
        << app.process().stdout_text();
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();

    const CommandResult removed = removal.remove();
    EXPECT_EQ(removed.status, 0) << "dpkg -r: " << describe(removed);
    EXPECT_FALSE(std::filesystem::exists(program));
}

}  // namespace
}  // namespace pathwick::testkit
