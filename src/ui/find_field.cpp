#include "ui/find_field.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace pathwick {

FindField::FindField(QWidget* parent) : QLineEdit(parent) {
    setObjectName("find_field");
    setAccessibleName(QStringLiteral("Find"));
    // Always in view, so that the find is seen to be there, with its key.
    const QString key = QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText);
    setPlaceholderText(QStringLiteral("Find in paths and notes (%1)").arg(key));
    setToolTip(QStringLiteral("%1 finds in paths and notes. Enter opens the first match; "
                              "Escape empties the field and shows every row.")
                   .arg(key));
    // Reached by its key or a click; Tab goes on from the tree to the hotkey
    // bar as it did when the field was hidden.
    setFocusPolicy(Qt::ClickFocus);
}

void FindField::open() {
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void FindField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        clear();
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
