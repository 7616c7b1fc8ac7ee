/*
 * Corrects what assistive tools are told through one factory installed in Qt: a widget flagged
 * with a dynamic property gets the Window role, and a NamedComboBox reports its accessible name
 * and its current item separately. Both public entry points install the factory before they flag
 * or name a widget.
 */
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QWidget>

namespace pathwick {
namespace {

constexpr char kFrameProperty[] = "pathwick_accessible_frame";
class NamedComboBoxInterface : public QAccessibleWidget {
  public:
    explicit NamedComboBoxInterface(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return widget()->accessibleName();
        if (t == QAccessible::Value) return static_cast<QComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* our_interface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (widget->property(kFrameProperty).toBool()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    // Asked by class name before Qt's own interfaces, which know QComboBox.
    if (auto* list = qobject_cast<NamedComboBox*>(widget)) return new NamedComboBoxInterface(list);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

void install_factory_once() {
    // A static's initializer runs once, so many windows and lists still register a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(our_interface);
        return true;
    }();
    (void)installed;
}

}  // namespace

void report_as_frame(QWidget* window) {
    install_factory_once();
    // Qt caches an object's interface, so the flag has to be set before the window is first
    // queried.
    window->setProperty(kFrameProperty, true);
}

NamedComboBox::NamedComboBox(const QString& name, QWidget* parent) : QComboBox(parent) {
    install_factory_once();
    setAccessibleName(name);
}

}  // namespace pathwick
