#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace pathwick {
namespace {

// The window manager's frame around `window`, or none while it has no frame.
QMargins frame_of(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

}  // namespace

void centre_on_owner(QWidget* window) {
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const bool owner_shown = owner && owner->isVisible();
    QScreen* screen = owner_shown ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Not shown yet, the window has no frame of its own: it will get one like
    // its owner's.
    const QMargins frame = owner_shown ? frame_of(owner) : QMargins();
    QRect placed(QPoint(), window->size().grownBy(frame));
    placed.moveCenter(owner_shown ? owner->frameGeometry().center()
                                  : screen->availableGeometry().center());
    const QRect available = screen->availableGeometry();
    // Wholly on the screen where it fits: an owner near the edge pushes it in.
    placed.moveLeft(std::clamp(placed.left(), available.left(),
                               std::max(available.left(), available.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), available.top(),
                              std::max(available.top(), available.bottom() - placed.height() + 1)));
    window->move(placed.topLeft());
}

}  // namespace pathwick
