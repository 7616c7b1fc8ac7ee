#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Child processes for the end-to-end tests: started with an environment and a
// working directory of the test's choosing, their output kept in files, and
// always ended and reaped by process id.
namespace pathwick::e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for anything a healthy program does under Xvfb on a busy
// machine, short enough that a failing test ends well inside its CTest timeout.
inline constexpr milliseconds kDefaultWait{10000};

// Polls `condition` until it holds or `timeout` has passed; true when it held.
// The condition is always evaluated at least once, and once more after the
// deadline, so a slow last poll cannot turn success into failure.
bool wait_until(const std::function<bool()>& condition, milliseconds timeout = kDefaultWait,
                milliseconds interval = milliseconds(5));

struct ProcessOptions {
    // arguments[0] is looked up on PATH unless it contains a '/'.
    std::vector<std::string> arguments;
    // The whole environment of the child, "NAME=value" each.
    std::vector<std::string> environment;
    std::filesystem::path working_directory;
    // Created or truncated; stdin is /dev/null.
    std::filesystem::path stdout_file;
    std::filesystem::path stderr_file;
};

// One running child. The destructor ends it (SIGTERM, then SIGKILL) if it is
// still running. The child is also killed when the test process dies, so a
// crashing test leaves no Xvfb behind.
class Process {
  public:
    // Throws std::runtime_error when the program cannot be found or started.
    explicit Process(ProcessOptions options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& name() const { return options_.arguments.front(); }

    // False once the process has ended; reaps it then.
    bool running();
    // The exit code once it has ended (128 + the signal number when a signal
    // ended it); nullopt while it still runs after `timeout`.
    std::optional<int> wait_for_exit(milliseconds timeout = kDefaultWait);
    std::optional<int> exit_status() const { return exit_status_; }
    // Sends `signal_number` by process id; a no-op once the process has ended.
    void send_signal(int signal_number);
    // SIGTERM, up to five seconds to end, then SIGKILL. Safe to call twice.
    void stop();

    // Everything the process has written so far.
    std::string stdout_text() const;
    std::string stderr_text() const;

  private:
    void reap(bool block);

    ProcessOptions options_;
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

struct CommandResult {
    int status = -1;  // as Process::exit_status; -1 when it overran its time limit and was killed
    std::string out;
    std::string err;
};

// Runs a short-lived command (xdotool, xprop, import) to its end. Its output
// goes through files in `scratch_directory`.
CommandResult run_command(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment,
                          const std::filesystem::path& scratch_directory,
                          milliseconds time_limit = kDefaultWait);

// The whole text of a file; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

// The resident set size (VmRSS) of a running process, in kB.
std::optional<long> resident_kilobytes(pid_t pid);

}  // namespace pathwick::e2e
