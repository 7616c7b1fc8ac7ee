#pragma once

#include <string>

// A folder only this user can enter, for what other local users must neither
// reach nor take over (the control socket and its lock).
namespace pathwick {

struct RuntimeFolder {
    std::string path;     // empty when there is none
    std::string problem;  // then why, in one line
};

// XDG_RUNTIME_DIR when it is this user's own folder that nobody else can
// enter; otherwise "pathwick-<uid>" in the temporary folder, made 0700 (or
// made private again when it is the user's). A folder there that is not the
// user's (another user made it first, a link) is refused, never used.
RuntimeFolder private_runtime_folder();

// Empty when `path` is missing or is the user's own; otherwise why not.
std::string not_owned_by_user(const std::string& path);

}  // namespace pathwick
