#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

// XEmbed system trays: whether one is there (the owner of the screen's
// _NET_SYSTEM_TRAY_S<n> selection), and being told when one appears. Asks the
// X server directly: QSystemTrayIcon::isSystemTrayAvailable() would also
// settle, for the rest of the process, whether Qt uses a StatusNotifier host.
// Nothing of it works on any platform but xcb.
namespace pathwick {

bool xembed_tray_present();

// Emits tray_appeared when a program takes the tray selection, told by the X
// server (an XFixes selection event): no polling, so a program waiting for a
// tray wakes only when something happens.
class XembedTrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    explicit XembedTrayWatch(QObject* parent = nullptr);
    ~XembedTrayWatch() override;

    // False where the X server cannot tell (not xcb, no XFixes).
    bool watching() const { return watching_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  signals:
    void tray_appeared();

  private:
    std::uint32_t selection_ = 0;
    std::uint8_t selection_notify_ = 0;
    bool watching_ = false;
};

}  // namespace pathwick
