#pragma once

#include <QStringList>

#include <optional>

namespace vetlis {

// "--buffer" among the arguments opens the buffer window instead of the main window.
bool BufferRequested(const QStringList& arguments);

// The file to open in it: the first argument that is not an option.
std::optional<QString> BufferFileArgument(const QStringList& arguments);

// Shows the buffer window (demo mode with --emulate) and runs the event loop
// until it is closed.
int RunBufferWindow(const QStringList& arguments);

} // namespace vetlis
