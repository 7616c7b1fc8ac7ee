/*
 * Starts a program with fork and execve, sends its output to files and collects its exit status by
 * process id. The constructor prepares the strings and pointer arrays before the fork, so that
 * exec_child is left with system calls alone. reap() is where waitpid is called and exit_status_
 * is set; running(), wait_for_exit(), send_signal() and stop() go through it, so no signal goes to
 * an id whose end is already recorded. run_command() wraps this for one command: start, wait, read
 * both files, let the destructor end a child that overran, then delete the files.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pathwick::testkit {

// Without a '=' find() gives npos and substr() returns the whole entry, so a bare "NAME" is its
// own name; "A=b=c" gives "A".
std::string variable_name(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> with_overrides(std::vector<std::string> environment,
                                        const std::vector<std::string>& overrides) {
    for (const std::string& change : overrides) {
        const std::string name = variable_name(change);
        // Erasing before appending leaves one entry for a name that is set: {"A=1", "B=2"} with
        // {"A=3", "B"} becomes {"A=3"}. Of two changes to one name, the later wins.
        std::erase_if(environment,
                      [&](const std::string& entry) { return variable_name(entry) == name; });
        if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    return environment;
}
namespace {

constexpr milliseconds kStopGrace{5000};

std::string find_program(const std::string& program) {
    if (const auto found = find_on_path(program)) return *found;
    throw std::runtime_error(
        "cannot find the program \"" + program +
        "\" on PATH (scripts/install_deps.sh --tests installs the test tools)");
}

// The pointers lead into `strings`, which must outlive them unchanged. execve finds the end of the
// array by the closing null.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec only async-signal-safe calls: everything else was
// prepared by the parent.
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp,
                             const char* directory, const char* out_file, const char* err_file,
                             pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before prctl took effect
    // Our own process group: a terminal's Ctrl-C on the test does not reach
    // the children first, and the tests end them one by one by id anyway.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 marks a failed setup step, 127 a lost parent or a failed execve. The test sees either as
    // an ordinary exit status, since the fork itself succeeded.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (directory[0] != '\0' && chdir(directory) != 0) _exit(126);
    // Returns only on failure; _exit then skips the exit handlers and stream buffers copied from
    // the parent.
    execve(program, argv, envp);
    _exit(127);
}

std::atomic<unsigned> g_command_counter{0};

}  // namespace

std::optional<std::string> find_on_path(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    // An empty element means the current directory: "/a::/b" tries /a, then ".", then /b.
    std::istringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

ChildProcess::ChildProcess(ProcessOptions options) : options_(std::move(options)) {
    if (options_.arguments.empty()) throw std::invalid_argument("ChildProcess: no program given");
    // Searched on the test process's own PATH, not on one set in options_.environment. argv[0]
    // stays as the caller wrote it.
    const std::string program = find_program(options_.arguments.front());
    std::vector<char*> argv = c_strings(options_.arguments);
    std::vector<char*> envp = c_strings(options_.environment);
    const std::string directory = options_.working_directory.string();
    const std::string out_file = options_.stdout_file.string();
    const std::string err_file = options_.stderr_file.string();
    if (out_file.empty() || err_file.empty()) {
        throw std::invalid_argument("ChildProcess: " + program + " needs files for its output");
    }

    // Read before the fork, so that the child can tell from a different getppid() that its parent
    // has gone.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
        exec_child(program.c_str(), argv.data(), envp.data(), directory.c_str(), out_file.c_str(),
                   err_file.c_str(), parent);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

// Does nothing once a status is stored: waitpid has released the id by then, and the system may
// give it to another process. Without `block`, waitpid returns 0 for a child that still runs and
// exit_status_ stays empty.
void ChildProcess::reap(bool block) {
    if (exit_status_) return;
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid_) return;
    // An exit with code 3 is stored as 3, an end by SIGKILL (9) as 128 + 9 = 137.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::running() {
    reap(false);
    return !exit_status_;
}

std::optional<int> ChildProcess::wait_for_exit(milliseconds timeout) {
    // The result of the wait is not needed: running() stores the status when it sees the end, so
    // an empty exit_status_ means that time ran out.
    wait_until([this] { return !running(); }, timeout, milliseconds(2));
    return exit_status_;
}

void ChildProcess::send_signal(int signal_number) {
    if (running()) kill(pid_, signal_number);
}

void ChildProcess::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (wait_for_exit(kStopGrace)) return;
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so it is enough to block here, and no zombie stays
    // behind.
    reap(true);
}

std::string ChildProcess::stdout_text() const {
    return read_text_file(options_.stdout_file);
}

std::string ChildProcess::stderr_text() const {
    return read_text_file(options_.stderr_file);
}

CommandResult run_command(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment,
                          const std::filesystem::path& scratch_directory, milliseconds time_limit) {
    // The process id separates test processes that share a directory, the counter separates calls
    // within one: command-812-0.out, then command-812-1.out.
    const std::string stem =
        "command-" + std::to_string(getpid()) + "-" + std::to_string(g_command_counter++);
    ProcessOptions options;
    options.arguments = arguments;
    options.environment = environment;
    options.working_directory = scratch_directory;
    options.stdout_file = scratch_directory / (stem + ".out");
    options.stderr_file = scratch_directory / (stem + ".err");
    CommandResult result;
    {
        // This block ends the child before its files are removed. After a timeout the status is -1
        // and the texts hold what was written until then.
        ChildProcess command(options);
        const auto status = command.wait_for_exit(time_limit);
        result.status = status.value_or(-1);
        result.out = command.stdout_text();
        result.err = command.stderr_text();
    }
    std::error_code ignored;
    std::filesystem::remove(options.stdout_file, ignored);
    std::filesystem::remove(options.stderr_file, ignored);
    return result;
}

std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<long> resident_kilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // rfind() from position 0 tests for a prefix only. stol skips the blanks and stops at the
        // unit: "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return std::nullopt;
}

}  // namespace pathwick::testkit
