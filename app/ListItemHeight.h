#pragma once

class QComboBox;

namespace vetlis {

// The list's drop-down shows its items this many pixels high, whatever
// the style would make of them.
void SetListItemHeight(QComboBox& list, int pixels);

} // namespace vetlis
