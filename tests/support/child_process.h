#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/waiting.h"

// Child processes for the tests: started with an environment and a working
// directory of the test's choosing, their output kept in files, and always
// ended and reaped by process id. Nothing here ends processes by name.
namespace pathwick::testkit {

// The full path of `program` on PATH (as is when it contains a '/');
// nullopt when there is none.
std::optional<std::string> find_on_path(const std::string& program);

// The name in a "NAME=value" environment entry.
std::string variable_name(const std::string& entry);

// `environment` with each of `overrides` applied: "NAME=value" sets NAME,
// a bare "NAME" removes it.
std::vector<std::string> with_overrides(std::vector<std::string> environment,
                                        const std::vector<std::string>& overrides);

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
class ChildProcess {
  public:
    // Throws std::runtime_error when the program cannot be found or started.
    explicit ChildProcess(ProcessOptions options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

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
    // As ChildProcess::exit_status; -1 when it overran its time limit and was killed.
    int status = -1;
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

}  // namespace pathwick::testkit
