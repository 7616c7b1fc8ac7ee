#include "app/desktop/xembed_tray_probe.h"

namespace pathwick {

// Windows has its notification area and no X display.
bool xembed_tray_present() {
    return false;
}

XembedTrayWatch::XembedTrayWatch(QObject* parent) : QObject(parent) {}
XembedTrayWatch::~XembedTrayWatch() = default;
bool XembedTrayWatch::nativeEventFilter(const QByteArray&, void*, qintptr*) {
    return false;
}

}  // namespace pathwick
