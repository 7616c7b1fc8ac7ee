// Linked into every Qt Test program: the variables a test sets go through
// Qt's own environment lock. Qt Test's watchdog thread reads
// QTEST_FUNCTION_TIMEOUT under that lock as each test function starts, at
// the moment the test sets HOME and the XDG folders; a plain setenv then
// frees the array the watchdog is reading.
#include <QByteArray>
#include <QtGlobal>

#include "support/scoped_environment.h"

namespace {

void set_through_qt(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        qputenv(name.c_str(), QByteArray::fromStdString(*value));
    } else {
        qunsetenv(name.c_str());
    }
}

// Before main, so before the watchdog thread exists.
[[maybe_unused]] const bool installed =
    (pathwick::testkit::install_environment_setter(&set_through_qt), true);

}  // namespace
