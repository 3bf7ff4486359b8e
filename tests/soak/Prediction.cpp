#include "Prediction.h"

#include "protocol/Crc16.h"

#include <QStringList>

#include <algorithm>

namespace vetlis::soak {

namespace {

constexpr int BlockBytes = 32;
constexpr std::uint8_t FrameStart = '<';

// The programmer's own words, as the person reads them.
const QString Done = QStringLiteral("OK!");
const QString NoLink = QStringLiteral("Нет связи с программатором. Проверьте интерфейсный кабель и питание.");
const QString NoChip = QStringLiteral("Панель пуста, либо тип микросхемы не соответствует выбранному.");
const QString WriteError = QStringLiteral("Ошибка записи!");
const QString Identification = QStringLiteral("Ветлис\n\nВерсия: 2.b\n\nСерийный номер: 00 1c a5 07");

QString Mismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t found)
{
    return QString::asprintf("Несовпадение по адресу 0x%04x, ожидалось: 0x%02x, получено: 0x%02x",
                             address, unsigned{expected}, unsigned{found});
}

int BlocksFor(std::uint32_t bytes, std::uint32_t blockSize)
{
    return static_cast<int>((bytes + blockSize - 1) / blockSize);
}

bool ChipAnswers(SocketFault socket)
{
    return socket != SocketFault::EmptySocket && socket != SocketFault::OtherFamily;
}

// The selection, count blocks, the deselection.
CleanRun Blocks(Box end, int count)
{
    return {std::move(end), 1 + count, 2 + count};
}

CleanRun PlanWrite(const RunInputs& in)
{
    const std::uint32_t end = CoveredEnd(in);
    if (end == 0)
        return Blocks({Done, BoxKind::Information}, 0);
    if (!ChipAnswers(in.Socket))
        return Blocks({NoChip, BoxKind::Error}, 1);
    if (in.Socket == SocketFault::WriteProtected)
        return Blocks({WriteError, BoxKind::Error}, 1);
    return Blocks({Done, BoxKind::Information}, BlocksFor(end, in.Chip.PageSize));
}

CleanRun PlanCompare(const RunInputs& in)
{
    const std::uint32_t end = CoveredEnd(in);
    if (end == 0)
        return Blocks({Done, BoxKind::Information}, 0);
    if (!ChipAnswers(in.Socket))
        return Blocks({NoChip, BoxKind::Error}, 1);
    for (std::uint32_t address = 0; address < end; ++address) {
        const std::uint8_t expected = in.Image->Image[address];
        const std::uint8_t found = in.ChipBytes[address];
        if (expected != found)
            return Blocks({Mismatch(address, expected, found), BoxKind::Error}, static_cast<int>(address / BlockBytes) + 1);
    }
    return Blocks({Done, BoxKind::Information}, BlocksFor(end, BlockBytes));
}

CleanRun PlanRead(const RunInputs& in)
{
    if (!ChipAnswers(in.Socket))
        return Blocks({NoChip, BoxKind::Error}, 1);
    return Blocks({Done, BoxKind::Information}, BlocksFor(in.Chip.ChipSize, BlockBytes));
}

// A data reply whose CRC is broken fails its wait; the tool then takes its first
// five bytes for a status reply, and they pass as one when the first two data
// bytes happen to be the CRC of '<', the command and the length.
bool BrokenDataReplyPassesAsStatus(const RunInputs& in, int request)
{
    const std::size_t address = static_cast<std::size_t>(request - 2) * BlockBytes;
    const std::uint8_t head[] = {FrameStart, in.Chip.ReadCommand, BlockBytes};
    const std::uint32_t crc = Crc16(head, sizeof head);
    return in.ChipBytes[address] == (crc & 0xFF) && in.ChipBytes[address + 1] == (crc >> 8);
}

} // namespace

QString Name(Operation operation)
{
    switch (operation) {
    case Operation::Identify: return QStringLiteral("identify");
    case Operation::Write: return QStringLiteral("write");
    case Operation::Compare: return QStringLiteral("compare");
    case Operation::Read: return QStringLiteral("read");
    }
    return {};
}

QString Describe(const QList<Box>& boxes)
{
    QStringList texts;
    for (const Box& box : boxes)
        texts.append(QStringLiteral("\"%1\"").arg(QString(box.Text).replace(u'\n', u' ')));
    return QStringLiteral("[%1]").arg(texts.join(QStringLiteral(", ")));
}

std::uint32_t CoveredEnd(const RunInputs& inputs)
{
    return std::min(inputs.Image->ImageEnd, inputs.Chip.ChipSize);
}

CleanRun PlanCleanRun(const RunInputs& inputs)
{
    switch (inputs.Kind) {
    case Operation::Identify: return {{Identification, BoxKind::Information}, 1, 2};
    case Operation::Write: return PlanWrite(inputs);
    case Operation::Compare: return PlanCompare(inputs);
    case Operation::Read: return PlanRead(inputs);
    }
    return {};
}

Box ExpectedEnd(const RunInputs& inputs, const CleanRun& clean, const FaultDraw& faults)
{
    const Box noLink{NoLink, BoxKind::Error};
    switch (faults.Link) {
    case LinkFault::None:
    case LinkFault::Split:
        return clean.End;
    case LinkFault::Garbage:
    case LinkFault::Silent:
        // Only the start byte and the CRC make a reply; garbage in front of it spoils both.
        return noLink;
    case LinkFault::Pulled:
        return faults.Request >= clean.Needed ? clean.End : noLink;
    case LinkFault::Dropped:
    case LinkFault::Corrupted:
    case LinkFault::Late:
        break;
    }
    // The selection and the identify request get one attempt; a block gets four,
    // and the closing request's reply does not matter. A selection answered with
    // bytes that make no reply may have met a reply left over from before: the
    // chip is selected again.
    if (faults.Request == 1)
        return faults.Link == LinkFault::Corrupted && inputs.Kind != Operation::Identify ? clean.End : noLink;
    const bool dataBlock = (inputs.Kind == Operation::Read || inputs.Kind == Operation::Compare)
        && ChipAnswers(inputs.Socket) && faults.Request <= clean.Needed;
    if (faults.Link == LinkFault::Corrupted && dataBlock && BrokenDataReplyPassesAsStatus(inputs, faults.Request))
        return {NoChip, BoxKind::Error};
    return clean.End;
}

} // namespace vetlis::soak
