#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "x_session.h"

// Windows programs under wine, inside an XSession: a fresh wine prefix for
// each test, made in the session's temporary directory and ended with
// `wineserver -k` for that prefix only, so nothing else's wine is touched.
namespace pathwick::wine {

using e2e::CommandResult;
using e2e::milliseconds;
using e2e::Process;
using e2e::XSession;

// Wine is slower to start than a Linux program: a prefix's first program
// takes a few seconds on a busy machine.
inline constexpr milliseconds kWineWait{30000};

class WinePrefix {
  public:
    // Makes the prefix with `wineboot -i` (without the Mono and Gecko
    // installers). Throws std::runtime_error, with wineboot's output, when it fails.
    explicit WinePrefix(XSession& session);
    // `wineserver -k`: every process of this prefix ends.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // %LOCALAPPDATA% of the prefix's user, on the Linux side.
    std::filesystem::path local_app_data() const;

    // "NAME=value" for a program run in this prefix; `debug` is WINEDEBUG
    // ("-all" keeps wine quiet, "-all,trace+msgbox" reports message boxes).
    std::vector<std::string> environment(const std::string& debug = "-all") const;

    // Starts a Windows program (`wine PROGRAM ARGUMENTS...`) in the session;
    // its pid is the program's own, and its exit status the program's.
    Process& start(const std::vector<std::string>& program_and_arguments,
                   const std::filesystem::path& working_directory = {},
                   const std::string& debug = "-all");

  private:
    CommandResult run(const std::vector<std::string>& command, milliseconds time_limit);

    XSession& session_;
    std::filesystem::path path_;
};

}  // namespace pathwick::wine
