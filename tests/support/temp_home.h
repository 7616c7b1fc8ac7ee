#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_environment.h"

namespace pathwick::testkit {

// A fresh temporary directory holding a HOME, the XDG base directories and a
// working directory, so that nothing a test runs reads or writes the real
// user's files. Removed on destruction (unless keep_on_disk() was called).
//
// With Scope::this_process the test process itself moves in: HOME, the XDG
// variables and the working directory point here until destruction, when
// the old values come back. With Scope::children_only nothing of this
// process changes; variables() is what child processes get.
class TempHome {
  public:
    enum class Scope { this_process, children_only };

    explicit TempHome(Scope scope = Scope::this_process);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path data_home() const { return root_ / "data"; }
    std::filesystem::path config_home() const { return root_ / "config"; }
    std::filesystem::path cache_home() const { return root_ / "cache"; }
    std::filesystem::path state_home() const { return root_ / "state"; }
    std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
    std::filesystem::path work_dir() const { return root_ / "work"; }

    // Where the program keeps its database and its settings under this home
    // (the settings file lives in the working directory it is started in).
    std::filesystem::path db_path() const;
    std::filesystem::path settings_path() const { return work_dir() / "pathwick_settings.json"; }

    // HOME and the XDG variables, each with its directory here.
    std::vector<std::pair<std::string, std::string>> variables() const;

    // Leaves the directory in place at the end, to look at what a test left.
    void keep_on_disk() { keep_ = true; }

  private:
    std::filesystem::path root_;
    std::filesystem::path previous_directory_;
    std::vector<std::unique_ptr<ScopedEnvironment>> moved_variables_;
    bool keep_ = false;
};

}  // namespace pathwick::testkit
