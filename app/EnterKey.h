#pragma once

class QWidget;

namespace vetlis {

// Enter (either key) on a focused push button presses it, as Space does, in the
// given window; people coming from the system the windows were drawn for expect it.
void LetEnterPressButtons(QWidget& window);

} // namespace vetlis
