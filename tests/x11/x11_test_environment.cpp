/*
 * Gives X11 tests an isolated place to run and the means to wait on what happens there. The
 * environment classes save the old state when built and restore it when destroyed, so nested ones
 * must be destroyed in reverse order. Variables and the working directory belong to the whole
 * process, and children started later inherit both. Server and helper programs end through the
 * same timed wait, which polls for exit and falls back to signals. Hotkey presses are counted
 * under a mutex, so one thread can wait for presses that arrive on another.
 */
#include "x11_test_environment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pathwick::x11_test {
namespace {

using Clock = std::chrono::steady_clock;

// Copies the value, because a later setenv may invalidate the pointer from getenv. An unset
// variable gives nullopt and one set to nothing gives an empty string, so restoring can tell them
// apart.
std::optional<std::string> environment_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void set_environment_value(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

std::runtime_error system_failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The argv entries point into `arguments`, which must hold at least the program name.
pid_t spawn(const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ);
    if (failed != 0) {
        // posix_spawnp returns the error number instead of setting errno, so system_failure would
        // report the wrong cause.
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
    }
    return pid;
}

// Reaps `pid` if it ends before `deadline`; its exit status, or nullopt.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        // A process ended by a signal has no exit status and gives -1, which still counts as
        // ended.
        if (reaped == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (reaped < 0 && errno != EINTR) return -1;
        // Checked after waitpid, so a process that has already ended is reaped even when the
        // deadline has passed.
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void end_process(pid_t pid) {
    kill(pid, SIGTERM);
    if (wait_until(pid, Clock::now() + std::chrono::seconds(5))) return;
    // SIGKILL cannot be caught, so the wait that follows needs no deadline.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads what Xvfb writes to its -displayfd: the display number and a newline.
std::optional<std::string> read_display_number(int fd, Clock::time_point deadline) {
    std::string number;
    while (Clock::now() < deadline) {
        pollfd readable{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops part of a millisecond: with 0.4 ms left it gives 0, and the added 1 makes
        // poll sleep instead of spinning.
        if (poll(&readable, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        // End of file means every write end is closed, as when the server exits before it reports
        // a display.
        if (got <= 0) return std::nullopt;
        if (byte == '\n') return number;
        number += byte;
    }
    return std::nullopt;
}

}  // namespace

TemporaryHome::TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pathwick-x11-XXXXXX").string();
    // mkdtemp replaces the X characters inside `pattern` itself, which then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw system_failure("cannot create " + pattern);
    path_ = pattern;
    previous_directory_ = std::filesystem::current_path();
    const std::map<std::string, std::string> directories = {{"HOME", "home"},
                                                            {"XDG_CONFIG_HOME", "config"},
                                                            {"XDG_DATA_HOME", "data"},
                                                            {"XDG_CACHE_HOME", "cache"},
                                                            {"XDG_STATE_HOME", "state"},
                                                            {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [name, directory] : directories) {
        std::filesystem::create_directory(path_ / directory);
        previous_environment_[name] = environment_value(name);
        set_environment_value(name, (path_ / directory).string());
    }
    // A runtime directory must be open to its owner alone; create_directory leaves the mode to the
    // umask.
    std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all);
    std::filesystem::current_path(path_);
}

TemporaryHome::~TemporaryHome() {
    // Leaves the directory before it is removed. The error_code overload below keeps a failed
    // removal from throwing out of a destructor.
    std::filesystem::current_path(previous_directory_);
    for (const auto& [name, value] : previous_environment_) set_environment_value(name, value);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(environment_value(name_)) {
    set_environment_value(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    set_environment_value(name_, previous_);
}

XvfbServer::XvfbServer(const std::filesystem::path& log_file) {
    std::array<int, 2> display_pipe{};
    // Close-on-exec keeps both ends out of any other program the tests start.
    if (pipe2(display_pipe.data(), O_CLOEXEC) != 0) throw system_failure("pipe");
    const std::string display_fd = std::to_string(display_pipe[1]);
    const std::array<const char*, 9> argv = {"Xvfb",        "-screen",          "0",
                                             "1280x800x24", "-nolisten",        "tcp",
                                             "-displayfd",  display_fd.c_str(), nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw system_failure("fork");
    if (pid_ == 0) {
        // A test that is killed (a CTest timeout) cannot end its server: the
        // kernel does it then.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id reveals that.
        if (getppid() != parent) _exit(127);
        const int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        // The server must inherit this one descriptor, whose number is in its arguments, so
        // close-on-exec is cleared in the child only.
        fcntl(display_pipe[1], F_SETFD, 0);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        // Reached only when exec fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // While the parent held this end open, a server that died early would not cause end of file,
    // and the read would last the full 20 seconds.
    close(display_pipe[1]);
    const auto number =
        read_display_number(display_pipe[0], Clock::now() + std::chrono::seconds(20));
    close(display_pipe[0]);
    if (!number || number->empty()) {
        // The destructor does not run when the constructor throws, so the child has to be reaped
        // here.
        end_process(pid_);
        throw std::runtime_error("Xvfb did not report a display; its log:\n" + file_text(log_file));
    }
    display_ = ":" + *number;
}

XvfbServer::~XvfbServer() {
    end_process(pid_);
}

bool program_on_path(const std::string& program) {
    const auto path = environment_value("PATH");
    std::istringstream directories(path.value_or(""));
    for (std::string directory; std::getline(directories, directory, ':');) {
        // Empty entries are skipped: "/usr/bin::/bin" tests two directories.
        if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

int run_program(const std::vector<std::string>& arguments, std::chrono::milliseconds time_limit) {
    const pid_t pid = spawn(arguments, nullptr);
    if (const auto status = wait_until(pid, Clock::now() + time_limit)) return *status;
    end_process(pid);
    return -1;
}

std::function<void()> PressCounter::callback() {
    // The callback holds a bare pointer to this counter, and copies of it add to the same count.
    return [this] {
        const std::lock_guard lock(mutex_);
        ++count_;
        arrived_.notify_all();
    };
}

bool PressCounter::wait_for(int count, std::chrono::milliseconds time_limit) {
    std::unique_lock lock(mutex_);
    // The count is a running total, checked before sleeping. After two presses, waiting for 2
    // returns at once, and waiting for one more press takes 3.
    return arrived_.wait_for(lock, time_limit, [&] { return count_ >= count; });
}

int PressCounter::count() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace pathwick::x11_test
