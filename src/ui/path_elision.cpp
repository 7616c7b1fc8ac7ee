#include "ui/path_elision.h"

#include "ui/path_text.h"

namespace pathwick {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

}  // namespace

QString elide_path(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype cut = last_separator(path);
    // A drive or the root ends in its separator: it has no name to keep.
    const bool has_name = cut >= 0 && cut + 1 < path.size();
    const QString name = has_name ? path.mid(cut) : QString();
    if (!has_name || metrics.horizontalAdvance(kEllipsis + name) > width) {
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    }
    QString folders = metrics.elidedText(path.left(cut), Qt::ElideMiddle,
                                         width - metrics.horizontalAdvance(name));
    if (folders.isEmpty()) folders = kEllipsis;
    return folders + name;
}

}  // namespace pathwick
