#pragma once

#include <optional>
#include <string>

namespace pathwick::testkit {

// How a variable is set or unset: setenv/unsetenv unless a program installs
// another way. A program whose other threads read the environment under a
// lock of their own (Qt's, as Qt Test's watchdog does) installs a setter that
// takes that lock: setenv moves the variables' array under such a reader.
using EnvironmentSetter = void (*)(const std::string& name,
                                   const std::optional<std::string>& value);
void install_environment_setter(EnvironmentSetter setter);

// The value of an environment variable of this process; nullopt when unset.
std::optional<std::string> environment_value(const std::string& name);

// Sets (or, with nullopt, unsets) one environment variable of this process
// and puts the old value back on destruction.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace pathwick::testkit
