#pragma once

#include <optional>
#include <string>

#include "support/waiting.h"

// Reading a selection (the clipboard) as a program that pastes does: it asks
// the owner to convert the selection to a target ("UTF8_STRING",
// "text/uri-list", ...) and reads the bytes it answers with.
namespace pathwick::testkit {

// The owner's answer for `target`, byte for byte; nothing when the selection
// has no owner, the owner refuses the target, or no answer comes in time.
std::optional<std::string> read_selection(const std::string& display, const std::string& selection,
                                          const std::string& target,
                                          milliseconds timeout = kDefaultWait);

}  // namespace pathwick::testkit
