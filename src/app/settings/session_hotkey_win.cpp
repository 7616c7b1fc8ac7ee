#include "app/settings/session_hotkey.h"

namespace pathwick {

std::unique_ptr<hotkey::HotkeyListener> make_session_listener() {
    return hotkey::make_platform_listener();
}

std::unique_ptr<CommandKey> make_desktop_command_key(const QString&) {
    return nullptr;
}

// Windows gives a key to a shortcut (a .lnk).
QString command_key_advice() {
    return QStringLiteral(
        "give a shortcut that runs \"pathwick --toggle\" a shortcut key (the shortcut's "
        "Properties, \"Shortcut key\")");
}

}  // namespace pathwick
