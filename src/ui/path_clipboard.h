#pragma once

#include <QMimeData>
#include <QString>

namespace pathwick {

// A path as the clipboard gives it: on Linux its bytes exactly as
// text/plain, which is what a terminal or a text field pastes (UTF-8 for any
// name that is text), and a percent-encoded file URL for programs that take
// files; on Windows the name's text as it is shown (shown_path: with the
// backslashes Windows writes, whichever separator it is stored with).
// The caller owns what it returns (QClipboard::setMimeData takes it).
QMimeData* path_clipboard_data(const QString& path);

}  // namespace pathwick
