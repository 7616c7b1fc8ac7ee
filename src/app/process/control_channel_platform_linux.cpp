/*
 * Gives an empty list at once, whatever the arguments hold, without waiting.
 */
#include "app/process/control_channel_platform.h"

namespace pathwick {

QStringList copies_not_reached(const std::vector<qint64>&, const std::vector<qint64>&,
                               const QDeadlineTimer&) {
    return {};
}

}  // namespace pathwick
