#pragma once

#include <QFontMetrics>
#include <QString>

namespace pathwick {

// `path` as it fits in `width` pixels of `metrics`: whole where it fits;
// otherwise its name whole, with the separator before it, after as much of
// the folders' start and end as fits around an ellipsis ("/home/so…/report.ods",
// at the least "…/report.ods"). A name too wide for that, a path ending in a
// separator and a path without one lose their own middle. The tree's path
// column and the note editor's path line both show paths so.
QString elide_path(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace pathwick
