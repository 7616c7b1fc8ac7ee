/*
 * Turns Escape and Enter into signals and passes other keys to QLineEdit, whose textChanged
 * carries the typing itself.
 */
#include "ui/find_field.h"

#include <QKeyEvent>

namespace pathwick {

FindField::FindField(QWidget* parent) : QLineEdit(parent) {
    setObjectName("find_field");
    setAccessibleName(QStringLiteral("Find"));
    setPlaceholderText(QStringLiteral("Find in paths and notes"));
    hide();
}

void FindField::open() {
    show();
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void FindField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Clearing first means listeners get textChanged with an empty text, if there was any,
        // before closed() arrives.
        clear();
        hide();
        emit closed();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit open_first_requested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace pathwick
