#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace pathwick {

class StatusNotifierWatch;
class XembedTrayWatch;

// The program's place in the notification area: the icon and its menu, and
// watching for a tray host, which may come after the program (a login race),
// or never.
class TrayPresence : public QObject {
    Q_OBJECT

  public:
    // `host_present` answers whether a tray host (StatusNotifier or XEmbed)
    // is there; the session bus and the X server are asked when it is
    // empty. `menu_owner` owns the icon's menu and outlives the icon.
    TrayPresence(std::function<bool()> host_present, QWidget& menu_owner,
                 QObject* parent = nullptr);
    ~TrayPresence() override;

    // The picture drawn when the icon file is missing.
    static QImage create_default_icon();
    // The icon file beside the program, which is also `window`'s icon; the
    // drawn picture when there is none. Throws std::runtime_error when the
    // file is there but cannot be used.
    void load_icon(QWidget& window);

    // Puts the icon in the tray now or, with a session bus but no
    // StatusNotifier host yet, as soon as one comes (an XEmbed tray when none
    // follows it); and a few seconds on, checks that a tray came.
    void dock();
    // The check that dock() schedules: emits tray_missing when there is no
    // tray host, once until one comes; tray_found when one came since.
    void check_for_tray();
    bool host_present() const;

    // The line about the hotkey goes into the icon's tooltip (and, on
    // Windows, a balloon when the icon first shows); empty when it works.
    void set_hotkey_notice(const QString& line);
    void hide();

    QSystemTrayIcon* icon() const { return icon_.get(); }

  signals:
    void show_window_chosen();
    void exit_chosen();
    // A left click on the icon.
    void toggle_chosen();
    // No tray host to hold the icon: the window is the only way in.
    void tray_missing();
    // A tray host came after tray_missing, and the icon is in it.
    void tray_found();

  private:
    // The platform's answer to host_present().
    bool platform_host_present() const;
    // The check_for_tray a few seconds on.
    void schedule_tray_check();
    void watch_for_xembed_tray();
    // An XEmbed tray took its selection (or was there at start).
    void xembed_tray_seen();
    // Either kind of tray is there to take the icon.
    void tray_appeared();
    void show_icon();
    // The hotkey's line, when there is one, where the platform shows it at
    // start-up besides the tooltip.
    void announce_hotkey_notice();
    void update_tooltip();

    std::function<bool()> host_present_;
    QWidget& menu_owner_;
    QIcon picture_;  // the icon file's, the window's icon too
    std::unique_ptr<QSystemTrayIcon> icon_;
    StatusNotifierWatch* host_watch_ = nullptr;  // owned by this
    XembedTrayWatch* xembed_watch_ = nullptr;    // owned by this; made when needed
    // An XEmbed tray waiting for a StatusNotifier host to follow it.
    QTimer xembed_wait_;
    bool missing_reported_ = false;
    QString hotkey_notice_;
};

}  // namespace pathwick
