// scripts/run.sh finds the copy of pathwick that already runs where pathwick
// keeps its control lock, so that a second run shows that copy instead of
// starting another beside it: the script's lookup against the real program,
// for each place the lock can be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

struct LockCase {
    const char* name;
    // How XDG_RUNTIME_DIR is given to the program and the script: "private"
    // (the session's own, mode 0700), "unset", "open" (a folder of the user's
    // that others can enter) or "relative".
    std::string runtime_dir;
};

class RunScriptFindsTheRunningCopy : public ::testing::TestWithParam<LockCase> {};

// The script's answer: the process id it prints, or "none" when it finds no copy.
std::string found_copy(const std::vector<std::string>& environment,
                       const std::filesystem::path& work_dir) {
    const CommandResult result = run_command(
        {"bash", "-c", "source \"$1\" && listening_copy", "bash", PATHWICK_RUNNING_COPY_SCRIPT},
        environment, work_dir);
    if (result.status != 0) return "none" + result.err;
    return result.out;
}

TEST_P(RunScriptFindsTheRunningCopy, WhereverTheLockIs) {
    XDisplaySession session;
    const std::filesystem::path root = session.dirs().root();
    const std::filesystem::path temporary = root / "tmp";
    std::filesystem::create_directories(temporary);
    std::filesystem::permissions(temporary, std::filesystem::perms::all);

    std::vector<std::string> overrides = {"TMPDIR=" + temporary.string()};
    const std::string& runtime = GetParam().runtime_dir;
    if (runtime == "unset") {
        overrides.push_back("XDG_RUNTIME_DIR");
    } else if (runtime == "open") {
        const std::filesystem::path open = root / "open-runtime";
        std::filesystem::create_directories(open);
        std::filesystem::permissions(open, std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
        overrides.push_back("XDG_RUNTIME_DIR=" + open.string());
    } else if (runtime == "relative") {
        overrides.push_back("XDG_RUNTIME_DIR=runtime");
    }
    const std::vector<std::string> environment = with_overrides(session.environment(), overrides);
    const std::filesystem::path work_dir = session.dirs().work_dir();

    EXPECT_EQ(found_copy(environment, work_dir), "none");

    PathwickProcess::Options options;
    options.environment_overrides = overrides;
    PathwickProcess app = PathwickProcess::start(session, options);
    const std::string pid = std::to_string(app.pid()) + "\n";
    EXPECT_TRUE(wait_until([&] { return found_copy(environment, work_dir) == pid; }))
        << found_copy(environment, work_dir) << "; pathwick's errors:\n"
        << app.process().stderr_text();

    // Another session's copy (another temporary folder, no runtime folder)
    // is not this one.
    const std::filesystem::path elsewhere = root / "other-tmp";
    std::filesystem::create_directories(elsewhere);
    EXPECT_EQ(found_copy(with_overrides(environment,
                                        {"XDG_RUNTIME_DIR", "TMPDIR=" + elsewhere.string()}),
                         work_dir),
              "none");

    // Ended with "Exit", it is found no more.
    const CommandResult quit = run_command({pathwick_executable().string(), "--quit"},
                                           environment, work_dir);
    EXPECT_EQ(quit.status, 0) << quit.err;
    EXPECT_TRUE(app.process().wait_for_exit().has_value());
    EXPECT_EQ(found_copy(environment, work_dir), "none");
}

// A copy whose program was rebuilt under it (the file it runs from replaced)
// is still this session's copy: a second run must not start another.
TEST(RunScript, FindsACopyWhoseProgramWasReplaced) {
    XDisplaySession session;
    const std::filesystem::path program = session.dirs().root() / "bin" / "pathwick";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(pathwick_executable(), program);
    PathwickProcess::Options options;
    options.executable = program;
    PathwickProcess app = PathwickProcess::start(session, options);
    const std::string pid = std::to_string(app.pid()) + "\n";
    const std::filesystem::path work_dir = session.dirs().work_dir();
    ASSERT_TRUE(wait_until([&] { return found_copy(session.environment(), work_dir) == pid; }))
        << app.process().stderr_text();

    std::filesystem::remove(program);
    std::filesystem::copy_file(pathwick_executable(), program);
    EXPECT_EQ(found_copy(session.environment(), work_dir), pid);
}

INSTANTIATE_TEST_SUITE_P(RunScript, RunScriptFindsTheRunningCopy,
                         ::testing::Values(LockCase{"private_runtime_folder", "private"},
                                           LockCase{"no_runtime_folder", "unset"},
                                           LockCase{"runtime_folder_others_can_enter", "open"},
                                           LockCase{"relative_runtime_folder", "relative"}),
                         CaseName());

}  // namespace
}  // namespace pathwick::testkit
