#pragma once

#include <QIcon>

namespace vetlis {

// The application's icon: the simplified drawing up to 24 pixels, where the
// full one would blur, and the full drawing above.
QIcon ApplicationIcon();

} // namespace vetlis
