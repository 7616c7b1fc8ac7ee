#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <vector>

// What the control channel does differently on Linux and on Windows.
namespace pathwick {

// The other processes that run this program file once every copy that
// listens has been asked to end (`asked`; `ending` said it would): a copy
// that said so is waited for until `deadline`; one that was never reached is
// named, one line each, for it holds the file that an update replaces.
// Linux replaces a running program's file freely: nothing there.
QStringList copies_not_reached(const std::vector<qint64>& asked, const std::vector<qint64>& ending,
                               const QDeadlineTimer& deadline);

// How a copy is named in those lines ("the pathwick of process 42").
QString copy_named(qint64 pid);

}  // namespace pathwick
