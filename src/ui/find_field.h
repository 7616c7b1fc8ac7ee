#pragma once

#include <QLineEdit>

class QKeyEvent;

namespace pathwick {

// The one-line find field under the tree, hidden until the user asks for it
// (Ctrl+F). Enter asks for the first match to be opened; Escape empties and
// hides it.
class FindField : public QLineEdit {
    Q_OBJECT

  public:
    explicit FindField(QWidget* parent = nullptr);

    // Shows the field with the keyboard in it, its text selected.
    void open();

  signals:
    void open_first_requested();
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace pathwick
