#pragma once

#include <QString>
#include <exception>
#include <functional>

// Handing a stored path to the desktop, as a double-click in the file manager
// would: a document opens in its program, a folder in the file manager.
namespace pathwick {

// Opens the file or folder at `path` (path text, ui/path_text.h). A program
// or batch file it starts runs in the file's own folder, as when started from
// the file manager. Throws
// std::runtime_error with the desktop's reason when it cannot be opened.
void open_with_desktop(const QString& path);

// Why showing a path in its folder failed; may be called from the event loop,
// after show_in_folder has returned, and must not throw.
using ShowFailed = std::function<void(const std::exception& reason)>;

// Shows the folder that holds `path` in the file manager, with `path`
// selected where the desktop's file manager can do that: the session's
// org.freedesktop.FileManager1 (Nautilus, Dolphin, Nemo, Thunar...), Explorer
// on Windows (the shell's SHOpenFolderAndSelectItems, else explorer /select). Where neither
// answers, opens the folder as open_with_desktop does. `failed` hears when even that fails.
void show_in_folder(const QString& path, const ShowFailed& failed);

}  // namespace pathwick
