#pragma once

#include <QString>

// Handing a stored path to the desktop, as a double-click in the file manager
// would: a document opens in its program, a folder in the file manager.
namespace pathwick {

// Opens the file or folder at `path` (path text, ui/path_text.h). A program or batch file it starts runs
// in the file's own folder, as when started from the file manager. Throws
// std::runtime_error with the desktop's reason when it cannot be opened.
void open_with_desktop(const QString& path);

}  // namespace pathwick
