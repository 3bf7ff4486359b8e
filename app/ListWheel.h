#pragma once

class QWidget;

namespace vetlis {

// Every list in the window changes under the mouse wheel only while it has the
// focus, as the platform's own lists do: a wheel turn meant for the window, or
// a scroll of the set-up, never changes the port or the chip on its way past.
// A turn over a list without the focus goes on to what holds the list.
void ListsTurnOnlyWithFocus(QWidget& window);

} // namespace vetlis
