#pragma once

class QWidget;

namespace pathwick {

// Before its first show: puts the small window `window` (a child window of
// another) with its centre on the centre of the window it belongs to, wholly
// inside that window's screen; on the screen's centre while that window is
// not shown.
void centre_on_owner(QWidget* window);

}  // namespace pathwick
