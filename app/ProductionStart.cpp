/*
 * Starts the production window: reads the saved set-up and the command line, makes emulated
 * programmers when a demo chip is asked for, and joins board, window and line before the event
 * loop runs. Emulated programmers are tied to the window's port list by system name. EmulatedPorts
 * makes those names for both the window and the line, so a port picked in one is found in the
 * other.
 */
#include "ProductionStart.h"

#include "DemoProgrammer.h"
#include "ProductionBoard.h"
#include "MessageBoxes.h"
#include "ProductionLine.h"
#include "ProductionOptions.h"
#include "ProductionWindow.h"

#include "link/PortError.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>

namespace vetlis {

bool ProductionRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--production"));
}

// Without a demo chip the result is empty and the number of programmers is not looked at. With
// one, ProgrammersAsked may throw PortError, which passes through RunProductionWindow to its
// caller.
std::vector<std::unique_ptr<emu::InProcessProgrammer>> StartEmulatedLine(const QStringList& arguments,
                                                                        const emu::LinePace& pace)
{
    const auto chipName = DemoRequest(arguments);
    if (!chipName)
        return {};
    return emu::MakeProductionLine(DemoChip(*chipName), ProgrammersAsked(arguments), {}, pace);
}

// Counts from 1 in both the shown and the system name: a count of 2 gives the prefix followed by 1
// and by 2.
QList<PortChoice> EmulatedPorts(int count)
{
    QList<PortChoice> ports;
    for (int i = 1; i <= count; ++i)
        ports.append({QStringLiteral("эмулятор %1").arg(i), EmulatedLinePortPrefix + QString::number(i)});
    return ports;
}

// Pairs the ports and the programmers by position. The pointers are borrowed, so the vector has to
// outlive whatever uses the hash.
QHash<QString, Programmer*> EmulatedBySystemName(const std::vector<std::unique_ptr<emu::InProcessProgrammer>>& programmers)
{
    QHash<QString, Programmer*> bySystemName;
    const QList<PortChoice> ports = EmulatedPorts(static_cast<int>(programmers.size()));
    for (int i = 0; i < ports.size(); ++i)
        bySystemName.insert(ports[i].SystemName, programmers[static_cast<std::size_t>(i)].get());
    return bySystemName;
}

int RunProductionWindow(const QStringList& arguments)
{
    QSettings store(QStringLiteral("vetlis"), QStringLiteral("vetlis"));
    // The whole command line is read before anything starts, so that a line that
    // will not do starts no emulated programmer either.
    ProductionSettings settings = LoadProductionSettings(store);
    if (const QString complaint = ApplyProductionOptions(arguments, settings); !complaint.isEmpty()) {
        ShowRussianBox(complaint, BoxKind::Error);
        return 2;
    }
    // Declared before the line, and so destroyed after it: the line holds bare pointers to these
    // programmers. The board and the window stand before the line for the same reason, as it keeps
    // references to both.
    const auto emulated = StartEmulatedLine(arguments);
    ProductionBoard board;
    ProductionWindow window(board, store,
                            emulated.empty() ? std::nullopt : std::optional(EmulatedPorts(static_cast<int>(emulated.size()))));
    // Without options of its own the command line hands the window nothing here; the window has
    // the store itself.
    if (HasProductionOptions(arguments))
        window.StartWith(settings);
    // Comes after StartWith, whose set-up carries a chip too, so that the emulated chip is the
    // last one named.
    if (const auto chipName = DemoRequest(arguments))
        window.UseChip(DemoChip(*chipName));
    ProductionLine line(window, board);
    line.UseEmulated(EmulatedBySystemName(emulated));
    // A station's screen is the line's: the window takes all of it, and its
    // layout keeps the totals and the buttons inside whatever size that is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return QApplication::exec();
}

} // namespace vetlis
