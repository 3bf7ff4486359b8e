/*
 * Turns the command-line option into an emulated programmer and relabels the first port entry to
 * stand for it. DemoRequest only extracts the chip name, and DemoChip checks it. An option without
 * a chip travels as an empty string until DemoChip replaces it with 24:64.
 */
#include "DemoProgrammer.h"

#include "emulator/EmulatedProgrammers.h"
#include "link/PortError.h"

namespace vetlis {

std::optional<QString> DemoRequest(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--emulate"))
            return QString();
        // The prefix is 10 characters long, so "--emulate=93:46" yields "93:46".
        if (argument.startsWith(QLatin1String("--emulate=")))
            return argument.mid(10);
    }
    return std::nullopt;
}

ChipChoice DemoChip(const QString& chipName)
{
    const auto chip = ParseChipName(chipName.isEmpty() ? "24:64" : chipName.toStdString());
    if (!chip)
        throw PortError("--emulate: микросхема задаётся как СЕМЕЙСТВО:ОБЪЁМ, как в списках, например 24:64 или 93:46");
    return *chip;
}

std::unique_ptr<emu::InProcessProgrammer> StartDemoProgrammer(const QString& chipName)
{
    return emu::MakeDemoProgrammer(DemoChip(chipName));
}

QList<PortChoice> PortsWithDemoProgrammer(QList<PortChoice> ports)
{
    // With no ports there is no entry to relabel, and the list comes back empty.
    if (!ports.isEmpty()) {
        ports.front().Label = QStringLiteral("COM1 (эмулятор)");
        ports.front().SystemName = DemoPortName;
    }
    return ports;
}

} // namespace vetlis
