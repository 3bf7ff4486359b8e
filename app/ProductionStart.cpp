#include "ProductionStart.h"

#include "DemoProgrammer.h"
#include "FormLook.h"
#include "ProductionBoard.h"
#include "ProductionLine.h"
#include "ProductionWindow.h"

#include "link/PortError.h"

#include <QApplication>
#include <QSettings>

namespace vetlis {

namespace {

constexpr int MostProgrammers = 64;

int ProgrammersAsked(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--programmers"));
    if (at < 0)
        return 1;
    bool ok = false;
    const int count = arguments.value(at + 1).toInt(&ok);
    if (!ok || count < 1 || count > MostProgrammers)
        throw PortError("--programmers: число программаторов от 1 до 64");
    return count;
}

} // namespace

bool ProductionRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--production"));
}

std::vector<std::unique_ptr<emu::Emulator>> StartEmulatedLine(const QStringList& arguments)
{
    std::vector<std::unique_ptr<emu::Emulator>> line;
    const auto chipName = DemoRequest(arguments);
    if (!chipName)
        return line;
    const int count = ProgrammersAsked(arguments);
    const ChipChoice chip = DemoChip(*chipName);
    const ChipEntry& entry = ChipEntryOf(chip);
    for (int i = 0; i < count; ++i) {
        emu::Options options;
        options.Family = chip.FamilyIndex + 1;
        options.Size = entry.Size;
        options.PageSize = entry.PageSize;
        options.Paced = true;
        options.Serial[3] = static_cast<std::uint8_t>(options.Serial[3] + i);
        options.TakeOut = true;
        line.push_back(std::make_unique<emu::Emulator>(options));
    }
    return line;
}

QList<PortChoice> EmulatedPorts(const std::vector<std::unique_ptr<emu::Emulator>>& line)
{
    QList<PortChoice> ports;
    for (std::size_t i = 0; i < line.size(); ++i)
        ports.append({QStringLiteral("эмулятор %1").arg(i + 1), QString::fromStdString(line[i]->portPath())});
    return ports;
}

int RunProductionWindow(const QStringList& arguments)
{
    const auto emulated = StartEmulatedLine(arguments);
    QSettings store(QStringLiteral("vetlis"), QStringLiteral("vetlis"));
    ProductionBoard board;
    ProductionWindow window(board, store, emulated.empty() ? std::nullopt : std::optional(EmulatedPorts(emulated)));
    if (const auto chipName = DemoRequest(arguments))
        window.UseChip(DemoChip(*chipName));
    ProductionLine line(window, board);
    window.resize(1280, 720);
    CentreOnScreen(window);
    window.show();
    return QApplication::exec();
}

} // namespace vetlis
