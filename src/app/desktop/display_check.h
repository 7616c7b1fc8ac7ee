#pragma once

#include <QStringList>
#include <optional>
#include <string>

// Whether a window can be shown at all, asked before Qt is: Qt aborts the
// process (several lines, status 134) when its platform plugin finds no
// display, which is no way for a program to end.
namespace pathwick {

// The display the platform plugin would use, if any: nothing when one can
// be reached (or the platform needs none, as "offscreen"), otherwise one
// line saying why there is none. `platform` is the -platform option when
// given, else QT_QPA_PLATFORM.
std::optional<std::string> display_problem(const QString& platform);

}  // namespace pathwick
