#pragma once

class QWidget;

// What screen readers are told about the program's windows and controls
// where Qt's own accessible interfaces say something else.
namespace pathwick {

// A plain QWidget made a top-level window reports "filler", as if it were a
// piece of another window; the program's own windows report "frame", as a
// main window does.
void report_as_frame(QWidget* window);

}  // namespace pathwick
