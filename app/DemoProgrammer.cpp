#include "DemoProgrammer.h"

#include "chip/ChipCatalogue.h"
#include "emulator/DemoContents.h"
#include "link/PortError.h"

namespace vetlis {

std::optional<QString> DemoRequest(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--emulate"))
            return QString();
        if (argument.startsWith(QLatin1String("--emulate=")))
            return argument.mid(10);
    }
    return std::nullopt;
}

std::unique_ptr<emu::Emulator> StartDemoProgrammer(const QString& chipName)
{
    const QString name = chipName.isEmpty() ? QStringLiteral("24:64") : chipName;
    const auto choice = FindChip(name.section(QLatin1Char(':'), 0, 0).toStdString(),
                                 name.section(QLatin1Char(':'), 1).toStdString());
    if (!choice)
        throw PortError("--emulate takes FAMILY:SIZE as the chip lists name them, e.g. 24:64 or 93:46");
    const ChipEntry& entry = ChipSizes(choice->FamilyIndex)[choice->SizeIndex];
    emu::Options options;
    options.Family = choice->FamilyIndex + 1;
    options.Size = entry.Size;
    options.PageSize = entry.PageSize;
    auto programmer = std::make_unique<emu::Emulator>(options);
    programmer->setContents(emu::DemoContents(entry.Size));
    return programmer;
}

QList<PortChoice> PortsWithDemoProgrammer(QList<PortChoice> ports, const emu::Emulator& programmer)
{
    if (!ports.isEmpty())
        ports.front().SystemName = QString::fromStdString(programmer.portPath());
    return ports;
}

} // namespace vetlis
