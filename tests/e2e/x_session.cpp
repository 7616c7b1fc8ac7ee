/*
 * Brings up an X desktop in a fixed order, because each step needs the one before. The directories
 * come first since the logs go there, then Xvfb, whose display number feeds both the children's
 * environment and the XClient connection, then the optional window manager and tray. start() keeps
 * long-running programs in processes_, while run() waits for short commands; both use
 * environment_. The input helpers run xdotool and turn a nonzero status into an exception through
 * check(). Each startup wait also ends when the awaited program exits, and fail() then quotes its
 * output.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pathwick::e2e {
namespace {

// Xvfb, openbox and trayer each get this limit afresh, so a full startup may wait up to about 60
// seconds.
constexpr milliseconds kStartupWait{20000};
// Set to keep the session's directory (logs, database, settings) after the test.
constexpr const char* kKeepVariable = "PATHWICK_E2E_KEEP";

// Names that would point a child at the real user's desktop, files or bus.
const std::set<std::string> kReplacedVariables = {"DISPLAY",
                                                  "WAYLAND_DISPLAY",
                                                  "XAUTHORITY",
                                                  "XDG_CURRENT_DESKTOP",
                                                  "XDG_SESSION_TYPE",
                                                  "XDG_SESSION_DESKTOP",
                                                  "DESKTOP_SESSION",
                                                  "SESSION_MANAGER",
                                                  "KDE_FULL_SESSION",
                                                  "GNOME_DESKTOP_SESSION_ID",
                                                  "QT_QPA_PLATFORM",
                                                  "QT_QPA_PLATFORMTHEME",
                                                  "DBUS_SESSION_BUS_ADDRESS",
                                                  "NO_AT_BRIDGE",
                                                  "HOME",
                                                  "XDG_DATA_HOME",
                                                  "XDG_CONFIG_HOME",
                                                  "XDG_CACHE_HOME",
                                                  "XDG_STATE_HOME",
                                                  "XDG_RUNTIME_DIR"};

std::filesystem::path make_temporary_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pathwick-e2e-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so after success `pattern` is the path of the new
    // directory.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create " + pattern + ": " + std::strerror(errno));
    }
    return pattern;
}

// What Xvfb writes to its -displayfd once it accepts clients: the display
// number and a newline.
std::optional<std::string> read_display_number(int fd, Clock::time_point deadline) {
    std::string number;
    while (Clock::now() < deadline) {
        pollfd readable{fd, POLLIN, 0};
        // Waiting in slices of 50 ms brings the loop back to the deadline check. A timeout and an
        // interrupted poll both land here and simply try again.
        if (poll(&readable, 1, 50) <= 0) continue;
        char byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;  // Xvfb exited
        // The bytes '9', '9', '\n' give "99". A newline alone gives an empty string, which
        // start_xvfb() rejects.
        if (byte == '\n') return number;
        number += byte;
    }
    return std::nullopt;
}

std::string variable_name(const std::string& entry) {
    // Without a '=', find() returns npos and the whole entry is the name. Only the first '='
    // counts: "A=b=c" gives "A".
    return entry.substr(0, entry.find('='));
}

// Drops every entry of a changed name before adding the new one, so no name ends up twice and the
// last override of a name wins. {"A=1", "B=2"} changed by {"A=3", "B"} gives {"A=3"}, while "B="
// would set B to an empty value.
std::vector<std::string> with_overrides(std::vector<std::string> environment,
                                        const std::vector<std::string>& overrides) {
    for (const std::string& change : overrides) {
        const std::string name = variable_name(change);
        std::erase_if(environment,
                      [&](const std::string& entry) { return variable_name(entry) == name; });
        if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    return environment;
}

std::vector<std::string> split_words(const std::string& text) {
    std::istringstream words(text);
    std::vector<std::string> result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
}

}  // namespace

// The directory is made before the try block: if that throws, there is nothing to clean up yet.
XSession::XSession(SessionOptions options) : root_(make_temporary_directory()) {
    try {
        make_directories();
        start_xvfb(options);
        build_environment();
        x_ = std::make_unique<XClient>(display_);
        if (options.window_manager) start_window_manager();
        if (options.tray_host) start_tray_host();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so what has been
        // started so far must be ended here.
        shut_down();
        throw;
    }
}

XSession::~XSession() {
    shut_down();
}

// Also runs after a constructor that failed halfway, so any of the members may still be empty or
// null here.
void XSession::shut_down() {
    // Newest first: the programs under test before the tray and the window
    // manager, and the X server only once nobody talks to it any more.
    while (!processes_.empty()) processes_.pop_back();
    // Points into processes_, whose elements are gone by now.
    tray_host_ = nullptr;
    x_.reset();
    xvfb_.reset();
    if (std::getenv(kKeepVariable) == nullptr) {
        // With an error_code, a file that cannot be removed does not throw; an exception leaving
        // the destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

void XSession::make_directories() {
    // The log directory must exist before Xvfb starts, as its output files are opened there.
    // "state" has no accessor and is named again in build_environment().
    for (const auto& directory : {home(), data_home(), config_home(), cache_home(), runtime_dir(),
                                  work_dir(), log_dir(), root_ / "state"}) {
        std::filesystem::create_directories(directory);
    }
    // The XDG base directory rules want the runtime directory private.
    std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);
}

void XSession::start_xvfb(const SessionOptions& options) {
    std::array<int, 2> display_pipe{};
    if (pipe2(display_pipe.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    // Only the write end is inherited by Xvfb.
    fcntl(display_pipe[1], F_SETFD, 0);
    const std::string screen =
        std::to_string(options.screen_width) + "x" + std::to_string(options.screen_height) + "x24";
    ProcessOptions xvfb;
    xvfb.arguments = {"Xvfb",      "-screen", "0",          screen,
                      "-nolisten", "tcp",     "-displayfd", std::to_string(display_pipe[1])};
    // Xvfb gets the test's own environment unfiltered: environment_ cannot be built yet, since it
    // needs the display number that Xvfb is about to report.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        xvfb.environment.emplace_back(*variable);
    }
    xvfb.working_directory = root_;
    xvfb.stdout_file = log_dir() / "Xvfb.out";
    xvfb.stderr_file = log_dir() / "Xvfb.err";
    try {
        xvfb_ = std::make_unique<Process>(xvfb);
    } catch (...) {
        // The pipe ends are plain descriptors that nothing else closes.
        close(display_pipe[0]);
        close(display_pipe[1]);
        throw;
    }
    // While this process held a write end, read() would never see the end of the pipe, and an Xvfb
    // that exits early would be noticed only at the deadline.
    close(display_pipe[1]);
    const auto number = read_display_number(display_pipe[0], Clock::now() + kStartupWait);
    // Closed before the check below, because fail() throws.
    close(display_pipe[0]);
    if (!number || number->empty()) fail("Xvfb did not report a display", *xvfb_);
    display_ = ":" + *number;
}

// A name given a value below must also be in kReplacedVariables, or the children would get it
// twice. Names listed only there, such as WAYLAND_DISPLAY and XAUTHORITY, stay unset.
void XSession::build_environment() {
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (!kReplacedVariables.count(variable_name(entry))) {
            environment_.push_back(entry);
        }
    }
    const std::vector<std::pair<std::string, std::string>> session_values = {
        {"DISPLAY", display_},
        {"HOME", home().string()},
        {"XDG_DATA_HOME", data_home().string()},
        {"XDG_CONFIG_HOME", config_home().string()},
        {"XDG_CACHE_HOME", cache_home().string()},
        {"XDG_STATE_HOME", (root_ / "state").string()},
        {"XDG_RUNTIME_DIR", runtime_dir().string()},
        // No bus: with one unset, the first Qt program would launch a
        // dbus-daemon that outlives the test.
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"NO_AT_BRIDGE", "1"},
        {"QT_QPA_PLATFORM", "xcb"},
    };
    for (const auto& [name, value] : session_values) environment_.push_back(name + "=" + value);
}

void XSession::start_window_manager() {
    Process& openbox = start({"openbox", "--sm-disable"});
    // A window manager that follows the EWMH standard sets this property on the root window once
    // it is in charge. The wait also ends when openbox exits, hence the second running() check
    // after it.
    const bool ready = wait_until(
        [&] {
            return !openbox.running() ||
                   x_->window_property(x_->root(), "_NET_SUPPORTING_WM_CHECK").has_value();
        },
        kStartupWait);
    if (!ready || !openbox.running()) fail("openbox did not come up", openbox);
}

void XSession::start_tray_host() {
    Process& trayer =
        start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
               "32", "--SetDockType", "true", "--transparent", "false"});
    // The owner of this selection is the system tray of screen 0; programs look it up to dock
    // their icons.
    const bool ready = wait_until(
        [&] { return !trayer.running() || x_->selection_owner("_NET_SYSTEM_TRAY_S0").has_value(); },
        kStartupWait);
    if (!ready || !trayer.running()) fail("trayer did not take the system tray", trayer);
    // Set only after success, so tray_host_running() stays false when trayer did not come up.
    tray_host_ = &trayer;
}

// The counter keeps the logs of two runs of one program apart, and filename() drops any
// directories. With the default options the names are "1-openbox" and "2-trayer", and the test's
// first program gets 3.
std::string XSession::unique_log_name(const std::string& program) {
    return std::to_string(++log_counter_) + "-" +
           std::filesystem::path(program).filename().string();
}

Process& XSession::start(const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_directory,
                         const std::vector<std::string>& overrides) {
    if (arguments.empty()) throw std::invalid_argument("XSession::start: no program given");
    const std::string log_name = unique_log_name(arguments.front());
    ProcessOptions options;
    options.arguments = arguments;
    options.environment = with_overrides(environment_, overrides);
    options.working_directory = working_directory.empty() ? work_dir() : working_directory;
    options.stdout_file = log_dir() / (log_name + ".out");
    options.stderr_file = log_dir() / (log_name + ".err");
    // The vector holds pointers, so the returned reference stays valid when later starts make it
    // grow. It ends with the session.
    processes_.push_back(std::make_unique<Process>(options));
    return *processes_.back();
}

CommandResult XSession::run(const std::vector<std::string>& arguments, milliseconds time_limit) {
    return run_command(arguments, environment_, log_dir(), time_limit);
}

void XSession::check(const CommandResult& result, const std::string& what) {
    if (result.status != 0) {
        throw std::runtime_error(what + " failed with status " + std::to_string(result.status) +
                                 ": " + result.err);
    }
}

void XSession::key(const std::string& keys) {
    std::vector<std::string> arguments = {"xdotool", "key", "--delay", "20"};
    // xdotool takes each key as an argument of its own: "Down Down Return" becomes three.
    for (std::string& word : split_words(keys)) arguments.push_back(std::move(word));
    check(run(arguments), "xdotool key " + keys);
}

void XSession::type_text(const std::string& text) {
    // After "--", a text that begins with a dash is typed rather than read as an option.
    check(run({"xdotool", "type", "--delay", "20", "--", text}), "xdotool type " + text);
}

void XSession::click(xcb_window_t window, int x, int y, int button) {
    // With --window, x and y count from the window's top left corner. Moving and clicking in one
    // xdotool call leaves no gap between two processes.
    check(run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
               std::to_string(y), "click", std::to_string(button)}),
          "xdotool click");
}

void XSession::double_click(xcb_window_t window, int x, int y) {
    // Both clicks come from one xdotool process, 50 ms apart; two calls would add a process start
    // to the interval.
    check(run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
               std::to_string(y), "click", "--repeat", "2", "--delay", "50", "1"}),
          "xdotool double click");
}

void XSession::screenshot(const std::filesystem::path& png_file) {
    check(run({"import", "-window", "root", png_file.string()}), "import " + png_file.string());
}

// The output is copied into the message now, because a failed constructor goes on to end the
// process and normally removes its logs.
void XSession::fail(const std::string& what, const Process& process) {
    throw std::runtime_error(what + " (on " + display_ + "); its output:\n" +
                             process.stdout_text() + process.stderr_text());
}

}  // namespace pathwick::e2e
