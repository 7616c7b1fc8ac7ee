#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the X11 hotkey tests run in: a private home and working directory, an
// Xvfb of their own, and child programs (xdotool) that are always reaped.
namespace pathwick::x11_test {

// A fresh directory used as HOME, XDG directories and working directory;
// everything is put back and removed on destruction.
class TemporaryHome {
  public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_directory_;
    std::map<std::string, std::optional<std::string>> previous_environment_;
};

// Sets (or, with nullopt, unsets) an environment variable until destruction.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// An Xvfb on a display it picks itself (-displayfd), so that tests can run in
// parallel; ended by its process id on destruction. Throws std::runtime_error
// when it does not come up.
class XvfbServer {
  public:
    explicit XvfbServer(const std::filesystem::path& log_file);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

bool program_on_path(const std::string& program);

// Runs a program to its end and returns its exit status; one that is still
// running after `time_limit` is killed and counts as failed (-1).
int run_program(const std::vector<std::string>& arguments,
                std::chrono::milliseconds time_limit = std::chrono::seconds(10));

// Counts hotkey callbacks, which arrive on the listener's thread. Declare it
// before the listener, so that it outlives the listener's thread.
class PressCounter {
  public:
    std::function<void()> callback();
    // True once `count` presses have arrived, false after `time_limit`.
    bool wait_for(int count, std::chrono::milliseconds time_limit = std::chrono::seconds(5));
    int count() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    int count_ = 0;
};

}  // namespace pathwick::x11_test
