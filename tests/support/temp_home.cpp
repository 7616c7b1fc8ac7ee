/*
 * Builds a temporary directory tree and, when asked, moves the whole process into it by changing
 * its variables and working directory. The destructor goes the opposite way: working directory,
 * variables, then the tree itself.
 */
#include "support/temp_home.h"

#include <cerrno>
#ifdef _WIN32
#include <io.h>
#endif
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

std::filesystem::path make_temporary_directory() {
    // The trailing XXXXXX is replaced in place with a unique suffix, so pattern holds the real
    // path afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pathwick-test-XXXXXX").string();
#ifdef _WIN32
    // No mkdtemp on Windows: a unique name, then a directory that must be new.
    if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0 ||
        !std::filesystem::create_directory(pattern)) {
        throw std::runtime_error("cannot create " + pattern);
    }
#else
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create " + pattern + ": " + std::strerror(errno));
    }
#endif
    return pattern;
}

}  // namespace

TempHome::TempHome(Scope scope) : root_(make_temporary_directory()) {
    for (const auto& directory : {home(), data_home(), config_home(), cache_home(), state_home(),
                                  runtime_dir(), work_dir()}) {
        std::filesystem::create_directory(directory);
    }
    // The XDG base directory rules want the runtime directory private.
    std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);
    // Leaves previous_directory_ and moved_variables_ empty, which tells the destructor that there
    // is nothing to put back.
    if (scope == Scope::children_only) return;
    for (const auto& [name, value] : variables()) {
        moved_variables_.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(work_dir());
}

TempHome::~TempHome() {
    // Moves out before the removal below, since Windows does not delete a directory that is in use
    // as the working directory. Errors are dropped because an exception leaving a destructor would
    // end the program.
    if (!previous_directory_.empty()) {
        std::error_code ignored;
        std::filesystem::current_path(previous_directory_, ignored);
    }
    moved_variables_.clear();
    if (!keep_) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

std::filesystem::path TempHome::db_path() const {
    // QStandardPaths' AppDataLocation: organisation, then application name.
    return data_home() / "Tessilune" / "pathwick" / "pathwick.db";
}

std::vector<std::pair<std::string, std::string>> TempHome::variables() const {
    return {
        {"HOME", home().string()},
        {"XDG_DATA_HOME", data_home().string()},
        {"XDG_CONFIG_HOME", config_home().string()},
        {"XDG_CACHE_HOME", cache_home().string()},
        {"XDG_STATE_HOME", state_home().string()},
        {"XDG_RUNTIME_DIR", runtime_dir().string()},
    };
}

}  // namespace pathwick::testkit
