#pragma once

#include <stdexcept>
#include <string>

namespace pathwick {

// The one error type a database request raises in its caller. It carries only
// the text of what failed in the worker (usually the engine's message).
class DbError : public std::runtime_error {
  public:
    explicit DbError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pathwick
