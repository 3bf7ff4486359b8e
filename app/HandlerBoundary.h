#pragma once

#include "ErrorBox.h"

#include <QString>

#include <exception>
#include <utility>

namespace vetlis {

// Runs one event handler so that no error crosses the Qt event loop: an error
// ends the handler and is shown in the standard error box, and the program goes on.
template <typename Handler>
void AtHandlerBoundary(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    }
}

} // namespace vetlis
