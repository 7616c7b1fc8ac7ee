#pragma once

#include <QLineEdit>

class QKeyEvent;

namespace pathwick {

// The one-line find field under the tree, always shown with its key (Ctrl+F)
// as its placeholder. Enter asks for the first match to be opened; Escape
// empties it and hands the keyboard back.
class FindField : public QLineEdit {
    Q_OBJECT

  public:
    explicit FindField(QWidget* parent = nullptr);

    // Gives the field the keyboard, its text selected.
    void open();

  signals:
    void open_first_requested();
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace pathwick
