#pragma once
// The "exit" of a control: the focus moves from it to another control of its
// window. Opening a pop-up (a drop-down list, a calendar) or switching to
// another window is no exit, so a message box shown by the handler does not
// run it again when the window gets the focus back.

#include <functional>

class QWidget;

namespace trawlex {

// Runs aHandler at each exit of aControl (an editable combo box counts with
// its line edit as one control). One exit runs it once. A control destroyed
// while it has the focus is not left.
void ConnectExit(QWidget* aControl, std::function<void()> aHandler);

} // namespace trawlex
