/*
 * Gives windows marked with a dynamic property the Window accessible role, through a factory
 * installed once; for other objects the factory returns null, which leaves them to Qt's other
 * factories.
 */
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace pathwick {
namespace {

constexpr char kFrameProperty[] = "pathwick_accessible_frame";

QAccessibleInterface* our_interface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (widget->property(kFrameProperty).toBool()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

void install_factory_once() {
    static const bool installed = [] {
        QAccessible::installFactory(our_interface);
        return true;
    }();
    (void)installed;
}

}  // namespace

void report_as_frame(QWidget* window) {
    install_factory_once();
    // Qt caches interfaces, so mark the window before its first accessibility query.
    window->setProperty(kFrameProperty, true);
}

}  // namespace pathwick
