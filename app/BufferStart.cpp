/*
 * Starts the program in its buffer window: sets up the demo programmer if the arguments ask for
 * it, builds the state and the window over it, opens a named file and runs the event loop.
 */
#include "BufferStart.h"

#include "AppState.h"
#include "BufferWindow.h"
#include "DemoProgrammer.h"

#include "link/PortNames.h"

#include <QApplication>

#include <memory>

namespace vetlis {

bool BufferRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--buffer"));
}

std::optional<QString> BufferFileArgument(const QStringList& arguments)
{
    // The list must come without the program's name, which would pass for a file.
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')))
            return argument;
    return std::nullopt;
}

int RunBufferWindow(const QStringList& arguments)
{
    // Declared before state and window, which use it, so it is destroyed after them.
    std::unique_ptr<emu::InProcessProgrammer> demo;
    BufferWindow::PortFinder findPorts = AvailablePorts;
    std::optional<ChipChoice> demoChip;
    if (const auto chip = DemoRequest(arguments)) {
        demoChip = DemoChip(*chip);
        demo = StartDemoProgrammer(*chip);
        findPorts = [] { return PortsWithDemoProgrammer(AvailablePorts()); };
    }
    const auto state = std::make_unique<AppState>();
    state->demo = demo.get();
    BufferWindow window(*state, findPorts);
    if (demoChip)
        window.SetChip(*demoChip);
    window.show();
    if (const auto file = BufferFileArgument(arguments))
        window.OpenFile(*file);
    return QApplication::exec();
}

} // namespace vetlis
