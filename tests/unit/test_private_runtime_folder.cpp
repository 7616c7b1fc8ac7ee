// Where the control socket may live: a folder only the user can enter. A
// runtime folder that is not private is passed over; a fallback folder that
// another user made first, or a link, is refused, never used.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "app/process/private_runtime_folder.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

namespace fs = std::filesystem;
using testkit::ScopedEnvironment;
using testkit::TempHome;

// Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 keeps the
// setuid, setgid and sticky bits, so comparing with 0700 also fails when one of those is set.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class PrivateRuntimeFolderTest : public ::testing::Test {
  protected:
    fs::path temporary() const { return env_.root() / "tmp"; }
    // The name ends in the real user id, so user 1000 gets tmp/pathwick-1000. The tests compare
    // whole paths, so this must stay the same as the name private_runtime_folder() builds.
    fs::path fallback() const { return temporary() / ("pathwick-" + std::to_string(getuid())); }
    void SetUp() override {
        fs::create_directories(temporary());
        // Mode 01777, as /tmp has. It makes this folder a runtime folder that is owned by the user
        // and still not private.
        fs::permissions(temporary(), fs::perms::all | fs::perms::sticky_bit);
    }

    TempHome env_;
    // Must be declared after env_: its initializer calls temporary(), which reads env_. The folder
    // itself is made later, in SetUp().
    ScopedEnvironment tmpdir_{"TMPDIR", temporary().string()};
};

TEST_F(PrivateRuntimeFolderTest, TheUsersOwnRuntimeFolderIsUsed) {
    fs::create_directories(env_.runtime_dir());
    // A new folder's mode depends on the umask, so 0700 is set explicitly.
    fs::permissions(env_.runtime_dir(), fs::perms::owner_all);
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", env_.runtime_dir().string());
    const RuntimeFolder folder = private_runtime_folder();
    EXPECT_EQ(folder.path, env_.runtime_dir().string());
    EXPECT_EQ(folder.problem, "");
}

// Unset, world-writable (/tmp given as the runtime folder), another user's
// (only root can make one), relative: the private fallback folder is made and
// used instead.
TEST_F(PrivateRuntimeFolderTest, ARuntimeFolderThatIsNotPrivateIsPassedOver) {
    struct Case {
        const char* name;
        std::optional<std::string> runtime_dir;
    };
    std::vector<Case> cases = {{"unset", std::nullopt},
                               {"the temporary folder", temporary().string()},
                               {"relative", std::string("runtime")}};
    // Changing the owner needs root, so other users run three cases and root runs four. The folder
    // has mode 0700, which leaves its owner as the one thing wrong with it.
    if (geteuid() == 0) {
        const fs::path others = env_.root() / "others";
        fs::create_directories(others);
        fs::permissions(others, fs::perms::owner_all);
        ASSERT_EQ(lchown(others.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's", others.string()});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtime_dir);
        const RuntimeFolder folder = private_runtime_folder();
        EXPECT_EQ(folder.problem, "");
        EXPECT_EQ(folder.path, fallback().string());
        EXPECT_EQ(mode_of(fallback()), 0700u);
        // The next case must find no fallback folder, or the mode check would pass on the one made
        // here.
        fs::remove(fallback());
    }
}

TEST_F(PrivateRuntimeFolderTest, TheUsersOwnFallbackMadeOpenIsMadePrivateAgain) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    fs::create_directory(fallback());
    // Set after creation, because the umask would take bits away from a mode given at creation.
    fs::permissions(fallback(),
                    fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    EXPECT_EQ(private_runtime_folder().path, fallback().string());
    EXPECT_EQ(mode_of(fallback()), 0700u);
}

TEST_F(PrivateRuntimeFolderTest, AFallbackThatIsNotTheUsersIsRefused) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    // The user owns the target of the link, so that case cannot be refused over the target's
    // owner.
    const fs::path mine = env_.root() / "mine";
    fs::create_directory(mine);
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"made by another user first",
         [&] {
             fs::create_directory(fallback());
             fs::permissions(fallback(), fs::perms::owner_all);
             ASSERT_EQ(lchown(fallback().c_str(), 65534, 65534), 0);
         },
         "it belongs to another user"},
        {"a link", [&] { fs::create_directory_symlink(mine, fallback()); },
         "it is a symbolic link"},
        {"a file", [&] { std::ofstream(fallback()) << "x"; }, "it is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped before make() runs, as lchown fails without root. An ASSERT inside make() leaves
        // just the lambda, not this loop.
        if (std::string(c.name) == "made by another user first" && geteuid() != 0) continue;
        c.make();
        const RuntimeFolder folder = private_runtime_folder();
        EXPECT_EQ(folder.path, "");
        EXPECT_EQ(folder.problem,
                  "the folder " + fallback().string() + " cannot be used: " + c.why);
        // Removes the link itself and leaves its target in place.
        fs::remove(fallback());
    }
}

}  // namespace
}  // namespace pathwick

#endif
