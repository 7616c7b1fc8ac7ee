/*
 * Builds a private X11 desktop for a test and drives it as a user would. The constructor assembles
 * an environment cut off from the real desktop, starts the X server, adds its display to that
 * environment, and only then starts the optional window manager and tray. Long-running programs go
 * through start(), which keeps ownership of them until shut_down(). Keyboard, mouse and screenshot
 * helpers instead run short commands through run() and turn a nonzero exit status into an
 * exception with check(). Both routes read the same environment_, so whatever is added to it
 * affects only programs started later.
 */
#include "support/x_display_session.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>

#include "support/tray_host.h"
#include "support/window_manager.h"

extern char** environ;

namespace pathwick::testkit {
namespace {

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

// This process's environment without what kReplacedVariables names, and
// with the session's directories and desktop settings instead.
std::vector<std::string> session_environment(const TempHome& dirs) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // Names set further down must also be in kReplacedVariables. Otherwise the list would hold
        // two entries for one name, and a lookup that takes the first match would find the
        // inherited value.
        if (!kReplacedVariables.count(variable_name(entry))) environment.push_back(entry);
    }
    for (const auto& [name, value] : dirs.variables()) environment.push_back(name + "=" + value);
    // No bus: with one unset, the first Qt program would launch a
    // dbus-daemon that outlives the test.
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    environment.push_back("NO_AT_BRIDGE=1");
    // Makes Qt programs use the X11 platform plugin, whatever platform the calling desktop had
    // chosen.
    environment.push_back("QT_QPA_PLATFORM=xcb");
    return environment;
}

// Splits on any run of whitespace, so "ctrl+a  Return" gives two words and a blank string gives
// none.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream words(text);
    std::vector<std::string> result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
}

}  // namespace

XDisplaySession::XDisplaySession(SessionOptions options) {
    // Comes before anything that can throw, so the logs of a session that failed to start are kept
    // as well.
    if (std::getenv(kKeepVariable) != nullptr) dirs_.keep_on_disk();
    try {
        std::filesystem::create_directory(log_dir());
        environment_ = session_environment(dirs_);
        xvfb_ = std::make_unique<XvfbServer>(XvfbOptions{.screen_width = options.screen_width,
                                                         .screen_height = options.screen_height,
                                                         .environment = environment_,
                                                         .log_dir = log_dir()});
        // Has to precede the window manager and the tray: start() hands environment_ to them, and
        // without this entry they would have no display to open.
        environment_.push_back("DISPLAY=" + display());
        x_ = std::make_unique<XClient>(display());
        if (options.window_manager) start_openbox(*this);
        if (options.tray_host) start_tray_host();
    } catch (...) {
        // A constructor that throws never reaches its destructor, so what has already been started
        // is ended here.
        shut_down();
        throw;
    }
}

XDisplaySession::~XDisplaySession() {
    shut_down();
}

// Also runs on a half-built session: an empty process list and null pointers are simply passed
// over.
void XDisplaySession::shut_down() {
    // Newest first: the programs under test before the tray and the window
    // manager, and the X server only once nobody talks to it any more.
    while (!processes_.empty()) processes_.pop_back();
    // This pointer does not own the tray host, so it is cleared once the processes are gone.
    tray_host_ = nullptr;
    x_.reset();
    xvfb_.reset();
}

void XDisplaySession::start_tray_host() {
    tray_host_ = &start_trayer(*this);
}

// The counter keeps the logs of repeated runs apart, and the folder part is dropped: if
// "/usr/bin/openbox" is started first, its log name is "1-openbox".
std::string XDisplaySession::unique_log_name(const std::string& program) {
    return std::to_string(++log_counter_) + "-" +
           std::filesystem::path(program).filename().string();
}

// The session owns the process. The returned reference stays valid while more programs are
// started, because the vector holds pointers and growing it does not move the objects; it ends
// with shut_down().
ChildProcess& XDisplaySession::start(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& working_directory,
                                     const std::vector<std::string>& overrides) {
    if (arguments.empty()) throw std::invalid_argument("XDisplaySession::start: no program given");
    const std::string log_name = unique_log_name(arguments.front());
    ProcessOptions options;
    options.arguments = arguments;
    options.environment = with_overrides(environment_, overrides);
    options.working_directory = working_directory.empty() ? dirs_.work_dir() : working_directory;
    options.stdout_file = log_dir() / (log_name + ".out");
    options.stderr_file = log_dir() / (log_name + ".err");
    processes_.push_back(std::make_unique<ChildProcess>(options));
    return *processes_.back();
}

// Hands back the result even when the command failed; callers that need success pass it to
// check().
CommandResult XDisplaySession::run(const std::vector<std::string>& arguments,
                                   milliseconds time_limit) {
    return run_command(arguments, environment_, log_dir(), time_limit);
}

void XDisplaySession::check(const CommandResult& result, const std::string& what) {
    if (result.status != 0) {
        throw std::runtime_error(what + " failed with status " + std::to_string(result.status) +
                                 ": " + result.err);
    }
}

// Each word becomes its own xdotool argument, so "ctrl+a Delete" presses the chord first and then
// the single key.
void XDisplaySession::key(const std::string& keys) {
    std::vector<std::string> arguments = {"xdotool", "key", "--delay", "20"};
    for (std::string& word : split_words(keys)) arguments.push_back(std::move(word));
    check(run(arguments), "xdotool key " + keys);
}

void XDisplaySession::key_repeatedly(const std::string& keys, int times, milliseconds apart) {
    std::vector<std::string> arguments = {"xdotool",        "key",
                                          "--repeat",       std::to_string(times),
                                          "--repeat-delay", std::to_string(apart.count())};
    for (std::string& word : split_words(keys)) arguments.push_back(std::move(word));
    // The X server takes the presses only as fast as it handles what they set
    // off (a window mapped and painted for each, say): far slower than `apart`.
    constexpr milliseconds kSlowestPress{100};
    // The limit grows with the number of presses: 50 presses 30 ms apart get 10000 + (30 + 100) *
    // 50 = 16500 ms.
    check(run(arguments, kDefaultWait + (apart + kSlowestPress) * times),
          "xdotool key --repeat " + keys);
}

namespace {

// The code points of UTF-8 `text` beyond ASCII.
std::set<char32_t> characters_beyond_ascii(const std::string& text) {
    std::set<char32_t> found;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length > 1) {
            char32_t point = lead & (0x7F >> length);
            // The bound on the text size stops a sequence cut off at the end from reading past the
            // string.
            for (int k = 1; k < length && i + k < text.size(); ++k) {
                point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            found.insert(point);
        }
        i += static_cast<std::size_t>(length);
    }
    return found;
}

}  // namespace

// Characters beyond ASCII are first bound to a key of the session's server, then the whole text is
// typed in one command.
void XDisplaySession::type_text(const std::string& text) {
    for (const char32_t point : characters_beyond_ascii(text)) {
        // The set lasts as long as the session, so a character met in an earlier call does not
        // take up another keycode.
        if (!bound_characters_.insert(point).second) continue;
        std::ostringstream keysym;  // X's keysym for a Unicode character
        // For "é" this gives 0x10000e9: the code point 0xE9 with X's Unicode keysym offset added.
        keysym << "0x" << std::hex << (0x01000000 | static_cast<unsigned>(point));
        check(run({"xmodmap", "-e", "keycode any = " + keysym.str()}),
              "xmodmap keycode any = " + keysym.str());
    }
    // The "--" ends the options, so text that begins with a dash is typed and not parsed.
    check(run({"xdotool", "type", "--delay", "20", "--", text}), "xdotool type " + text);
}

// x and y count from the window's top left corner, not the screen's. Move and click share one
// xdotool call, so no other helper can move the pointer in between.
void XDisplaySession::click(xcb_window_t window, int x, int y, int button) {
    check(run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
               std::to_string(y), "click", std::to_string(button)}),
          "xdotool click");
}

void XDisplaySession::double_click(xcb_window_t window, int x, int y) {
    // Both clicks come from a single command, 50 ms apart; two separate click() calls would add
    // process start-up time between them and might not count as a double click.
    check(run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
               std::to_string(y), "click", "--repeat", "2", "--delay", "50", "1"}),
          "xdotool double click");
}

// Leaves button 1 held down on return, so that a test can look at the drag in progress;
// release_button() ends it.
void XDisplaySession::press_and_move(xcb_window_t window, int x, const std::vector<int>& ys) {
    if (ys.empty()) throw std::invalid_argument("a drag needs a starting point");
    std::vector<std::string> arguments = {"xdotool"};
    auto move_to = [&](int y) {
        // The pause after each move lets the program handle that position before the next one
        // arrives.
        for (std::string word :
             {std::string("mousemove"), std::string("--window"), std::to_string(window),
              std::to_string(x), std::to_string(y), std::string("sleep"), std::string("0.05")}) {
            arguments.push_back(std::move(word));
        }
    };
    move_to(ys.front());
    arguments.insert(arguments.end(), {"mousedown", "1"});
    // Begins with the starting point again, now with the button down: for ys {10, 40} the sequence
    // is move to 10, press, move to 10, move to 40.
    for (int y : ys) move_to(y);
    check(run(arguments), "xdotool mousedown and mousemove");
}

// Acts wherever the pointer is at that moment, which after press_and_move() is the last y of the
// drag.
void XDisplaySession::release_button() {
    check(run({"xdotool", "mouseup", "1"}), "xdotool mouseup");
}

void XDisplaySession::screenshot(const std::filesystem::path& png_file) {
    check(run({"import", "-window", "root", png_file.string()}), "import " + png_file.string());
}

// All of standard output comes before all of standard error, so the order of the lines does not
// show which was written first.
void XDisplaySession::fail(const std::string& what, const ChildProcess& process) const {
    throw std::runtime_error(what + " (on " + display() + "); its output:\n" +
                             process.stdout_text() + process.stderr_text());
}

}  // namespace pathwick::testkit
