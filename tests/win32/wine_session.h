#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/waiting.h"
#include "support/x_display_session.h"

// Windows programs under wine, inside an XSession: a fresh wine prefix for
// each test, made in the session's temporary directory and ended with
// `wineserver -k` for that prefix only, so nothing else's wine is touched.
namespace pathwick::testkit {

using Process = ChildProcess;
using XSession = XDisplaySession;

// Wine is slower to start than a Linux program: a prefix's first program
// takes a few seconds on a busy machine.
inline constexpr milliseconds kWineWait{30000};

class WinePrefix {
  public:
    // Makes the prefix with `wineboot -i` (without the Mono and Gecko
    // installers). Throws std::runtime_error, with wineboot's output, when
    // it fails again and again.
    explicit WinePrefix(XSession& session);
    // `wineserver -k`: every process of this prefix ends.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // %LOCALAPPDATA% of the prefix's user, on the Linux side.
    std::filesystem::path local_app_data() const;
    // The Start menu's "Programs" folder of the prefix's user, on the Linux side.
    std::filesystem::path start_menu_programs() const;
    // How Windows programs in the prefix name `path` (a Linux path): under
    // drive_c as C:\..., elsewhere through Z:.
    std::string windows_path(const std::filesystem::path& path) const;
    // The process ids of this prefix's running Windows programs named `exe`
    // ("pathwick.exe").
    std::vector<int> running(const std::string& exe) const;

    // "NAME=value" for a program run in this prefix; `debug` is WINEDEBUG
    // ("-all" keeps wine quiet, "-all,trace+msgbox" reports message boxes).
    std::vector<std::string> environment(const std::string& debug = "-all") const;

    // Starts a Windows program (`wine PROGRAM ARGUMENTS...`) in the session;
    // its pid is the program's own, and its exit status the program's.
    Process& start(const std::vector<std::string>& program_and_arguments,
                   const std::filesystem::path& working_directory = {},
                   const std::string& debug = "-all");
    // Runs a Windows program to its end (`wine PROGRAM ARGUMENTS...`).
    CommandResult run_program(const std::vector<std::string>& program_and_arguments,
                              milliseconds time_limit = kWineWait);
    // The default value of a key of the registry (`wine reg query`), or
    // nothing when the key is not there; `value` names another value.
    std::optional<std::string> registry_value(const std::string& key,
                                              const std::string& value = {});
    bool registry_has_key(const std::string& key);

  private:
    void make_prefix();
    CommandResult run(const std::vector<std::string>& command, milliseconds time_limit);

    XSession& session_;
    std::filesystem::path path_;
};

// The desktop of one wine test: an XSession with openbox, a tray panel of a
// fixed size and place (the screen's top-left corner), and a fresh prefix.
// Wine's systray keeps the size and place the panel had when wine first saw
// it and routes clicks on a docked icon by them; a panel that grows as icons
// dock (trayer's "request" width) would leave the icon outside.
class WineDesktop {
  public:
    // Throws std::runtime_error when a part does not come up.
    WineDesktop();

    XSession& session() { return session_; }
    WinePrefix& prefix() { return *prefix_; }

  private:
    void start_tray();

    XSession session_;
    // Ended before the session: wineserver -k, then the X server.
    std::optional<WinePrefix> prefix_;
};

}  // namespace pathwick::testkit
