#pragma once

#include <stdexcept>
#include <string>

namespace pathwick {

// The one error type a database request raises in its caller. It carries the
// text of what failed in the worker (usually the engine's message) and, when
// the engine raised it, the engine's extended result code.
class DbError : public std::runtime_error {
  public:
    explicit DbError(const std::string& message, int engine_code = 0)
        : std::runtime_error(message), engine_code_(engine_code) {}

    int engine_code() const { return engine_code_; }

  private:
    int engine_code_;
};

}  // namespace pathwick
