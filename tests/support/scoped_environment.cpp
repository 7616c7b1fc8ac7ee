/*
 * Sends each change of an environment variable through one replaceable function pointer, while
 * reads go straight to getenv. A ScopedEnvironment reads the old value, sets the new one, and
 * hands the old one back to the current setter when destroyed.
 */
#include "support/scoped_environment.h"

#include <cstdlib>

namespace pathwick::testkit {
namespace {

void set_with_libc(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // No setenv on Windows; an empty value removes the variable.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

// Initialised with a constant, so a setter installed by another file's static initialiser is not
// overwritten later.
EnvironmentSetter environment_setter = &set_with_libc;

void set_environment_value(const std::string& name, const std::optional<std::string>& value) {
    environment_setter(name, value);
}

}  // namespace

void install_environment_setter(EnvironmentSetter setter) {
    environment_setter = setter;
}

std::optional<std::string> environment_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(environment_value(name_)) {
    set_environment_value(name_, value);
}

// Scopes that overlap on one variable must end in reverse order, or an outdated value stays.
ScopedEnvironment::~ScopedEnvironment() {
    set_environment_value(name_, previous_);
}

}  // namespace pathwick::testkit
