#include "wine_session.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/x_client.h"

namespace pathwick::testkit {
namespace {

// wineboot makes a prefix in about 5 s here; a loaded machine takes longer.
constexpr milliseconds kPrefixTimeLimit{90000};
constexpr int kPrefixAttempts = 3;
constexpr milliseconds kServerTimeLimit{20000};
constexpr milliseconds kTrayWait{10000};

SessionOptions without_tray() {
    SessionOptions options;
    options.tray_host = false;
    return options;
}

}  // namespace

WinePrefix::WinePrefix(XSession& session)
    : session_(session), path_(session.dirs().root() / "wine") {
    make_prefix();
    // The systray that wineboot's explorer set up keeps the tray panel's
    // geometry from before any icon docked, and clicks on a docked icon then
    // go nowhere; the explorer that the program's start brings up tracks it.
    run({"wineserver", "-k"}, kServerTimeLimit);
}

void WinePrefix::make_prefix() {
    // wine's loader now and then fails to map its first DLL in a new prefix
    // ("could not load kernel32.dll, status c0000135", seen on a loaded
    // machine, gone on the next try): a failed attempt's half-made prefix
    // is thrown away and made again.
    std::string failures;
    for (int attempt = 1; attempt <= kPrefixAttempts; ++attempt) {
        const CommandResult boot = run({"wineboot", "-i"}, kPrefixTimeLimit);
        if (boot.status == 0) return;
        failures += "attempt " + std::to_string(attempt) + ": status " +
                    std::to_string(boot.status) + ":\n" + boot.out + boot.err;
        run({"wineserver", "-k"}, kServerTimeLimit);
        run({"wineserver", "-w"}, kServerTimeLimit);
        std::filesystem::remove_all(path_);
    }
    throw std::runtime_error("wineboot -i failed:\n" + failures);
}

WinePrefix::~WinePrefix() {
    // The prefix's wineserver outlives its programs; -k ends it and them.
    run({"wineserver", "-k"}, kServerTimeLimit);
    run({"wineserver", "-w"}, kServerTimeLimit);
}

std::filesystem::path WinePrefix::local_app_data() const {
    // The prefix's user is the Linux user that made it; "Public" is shared.
    for (const auto& entry : std::filesystem::directory_iterator(path_ / "drive_c" / "users")) {
        if (entry.is_directory() && entry.path().filename() != "Public") {
            return entry.path() / "AppData" / "Local";
        }
    }
    throw std::runtime_error("no user folder in the wine prefix " + path_.string());
}

std::filesystem::path WinePrefix::start_menu_programs() const {
    return local_app_data().parent_path() / "Roaming" / "Microsoft" / "Windows" / "Start Menu" /
           "Programs";
}

std::string WinePrefix::windows_path(const std::filesystem::path& path) const {
    const std::filesystem::path drive_c = path_ / "drive_c";
    const std::string text = path.lexically_normal().string();
    std::string windows = text.rfind(drive_c.string() + "/", 0) == 0
                              ? "C:\\" + text.substr(drive_c.string().size() + 1)
                              : "Z:" + text;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

namespace {

// A file of /proc/PID; empty once the process has gone, even half way
// through reading it (the read then fails with ESRCH, which the stream throws).
std::string proc_file(const std::filesystem::path& path) {
    try {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

}  // namespace

std::vector<int> WinePrefix::running(const std::string& exe) const {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string command = proc_file(entry.path() / "cmdline");
        // Wine names a process by its Windows path; a zombie has no command line.
        const std::string first = command.substr(0, command.find('\0'));
        if (first.size() < exe.size() ||
            first.compare(first.size() - exe.size(), exe.size(), exe) != 0) {
            continue;
        }
        const std::string environment = proc_file(entry.path() / "environ");
        if (environment.find(std::string("WINEPREFIX=") + path_.string() + '\0') !=
            std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

CommandResult WinePrefix::run_program(const std::vector<std::string>& program_and_arguments,
                                      milliseconds time_limit) {
    std::vector<std::string> command = {"wine"};
    command.insert(command.end(), program_and_arguments.begin(), program_and_arguments.end());
    return run(command, time_limit);
}

std::optional<std::string> WinePrefix::registry_value(const std::string& key,
                                                      const std::string& value) {
    std::vector<std::string> command = {"reg", "query", key};
    if (value.empty()) {
        command.push_back("/ve");
    } else {
        command.insert(command.end(), {"/v", value});
    }
    const CommandResult result = run_program(command);
    if (result.status != 0) return std::nullopt;
    // "    NAME    REG_SZ    DATA": the data follows the type.
    const std::size_t type = result.out.find("REG_");
    if (type == std::string::npos) return std::nullopt;
    const std::size_t data = result.out.find_first_not_of(' ', result.out.find(' ', type));
    std::string line = result.out.substr(data, result.out.find('\n', data) - data);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool WinePrefix::registry_has_key(const std::string& key) {
    return run_program({"reg", "query", key}).status == 0;
}

std::vector<std::string> WinePrefix::environment(const std::string& debug) const {
    // mscoree and mshtml off: no Mono or Gecko installer asks anything.
    return {"WINEPREFIX=" + path_.string(), "WINEDEBUG=" + debug,
            // winemenubuilder off: shortcuts made in the prefix stay there.
            "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"};
}

Process& WinePrefix::start(const std::vector<std::string>& program_and_arguments,
                           const std::filesystem::path& working_directory,
                           const std::string& debug) {
    std::vector<std::string> command = {"wine"};
    command.insert(command.end(), program_and_arguments.begin(), program_and_arguments.end());
    // `wine` execs the loader, which runs the program in the same process.
    return session_.start(command, working_directory, environment(debug));
}

CommandResult WinePrefix::run(const std::vector<std::string>& command, milliseconds time_limit) {
    std::vector<std::string> with_environment = {"env"};
    for (const std::string& setting : environment()) with_environment.push_back(setting);
    with_environment.insert(with_environment.end(), command.begin(), command.end());
    return session_.run(with_environment, time_limit);
}

WineDesktop::WineDesktop() : session_(without_tray()) {
    start_tray();
    prefix_.emplace(session_);
}

void WineDesktop::start_tray() {
    Process& trayer = session_.start({"trayer", "--edge", "top", "--align", "left", "--widthtype",
                                      "pixel", "--width", "64", "--height", "32", "--SetDockType",
                                      "true", "--transparent", "false"});
    const bool ready = wait_until(
        [&] {
            return !trayer.running() ||
                   session_.x().selection_owner("_NET_SYSTEM_TRAY_S0").has_value();
        },
        kTrayWait);
    if (!ready || !trayer.running()) {
        throw std::runtime_error("trayer did not take the system tray:\n" + trayer.stderr_text());
    }
}

}  // namespace pathwick::testkit
