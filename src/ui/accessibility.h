#pragma once

#include <QComboBox>

class QWidget;

// What screen readers are told about the program's windows and controls
// where Qt's own accessible interfaces say something else.
namespace pathwick {

// A plain QWidget made a top-level window reports "filler", as if it were a
// piece of another window; the program's own windows report "frame", as a
// main window does.
void report_as_frame(QWidget* window);

// A drop-down list named by what it is. On Linux, Qt names a QComboBox after
// the item it shows; this one is named by `name`, and what it shows is its
// value.
class NamedComboBox : public QComboBox {
    Q_OBJECT

  public:
    NamedComboBox(const QString& name, QWidget* parent);
};

}  // namespace pathwick
