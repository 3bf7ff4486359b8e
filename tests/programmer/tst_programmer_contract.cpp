// What every programmer must do for the operations, whatever it hangs on: the
// same table of cases for each. A compare finds a difference wherever it is,
// a write that skips what the chip holds leaves it holding the image and
// sends only the pages that differ, a stop ends every operation at once with
// the chip deselected, and a line set otherwise than the programmer's own is
// no line at all.

#include "ProgrammerUnderTest.h"
#include "RecordingUi.h"

#include "chip/Messages.h"
#include "chip/Operations.h"
#include "protocol/FrameFormat.h"

#include <QRandomGenerator>
#include <QTest>

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <set>

using namespace vetlis;

Q_DECLARE_METATYPE(vetlis::ProgrammerKind)

namespace {

const std::vector<ProgrammerKind> Kinds = KindsHere();
constexpr const char* NotHere = "this programmer cannot hold that chip here";

struct Catalogued {
    int FamilyIndex;
    int SizeIndex;
    const ChipEntry& Entry() const { return ChipSizes(FamilyIndex)[SizeIndex]; }
    ChipParameters Parameters() const
    {
        ChipParameters chip;
        SelectFamily(chip, FamilyIndex);
        SelectSize(chip, FamilyIndex, SizeIndex);
        return chip;
    }
};

std::vector<Catalogued> EveryChip()
{
    std::vector<Catalogued> chips;
    for (int family = 0; family < static_cast<int>(ChipFamilies().size()); ++family)
        for (int size = 0; size < static_cast<int>(ChipSizes(family).size()); ++size)
            chips.push_back({family, size});
    return chips;
}

Catalogued Named(const char* partName)
{
    for (const Catalogued& chip : EveryChip())
        if (std::string_view(chip.Entry().PartName) == partName)
            return chip;
    qFatal("no chip %s", partName);
}

std::vector<std::uint8_t> RandomBytes(std::uint32_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

std::unique_ptr<MemoryImage> ImageOf(const std::vector<std::uint8_t>& bytes)
{
    auto image = std::make_unique<MemoryImage>();
    image->FillForLoad();
    std::copy(bytes.begin(), bytes.end(), image->Image.begin());
    image->ImageEnd = static_cast<std::uint32_t>(bytes.size());
    return image;
}

std::uint32_t AddressOf(const std::vector<std::uint8_t>& request)
{
    return std::uint32_t{request[3]} << 8 | request[4];
}

// The addresses of the block requests with the given command, in order.
std::vector<std::uint32_t> Requested(const ProgrammerUnderTest& programmer, std::uint8_t command)
{
    std::vector<std::uint32_t> addresses;
    for (const auto& request : programmer.requests())
        if (request.size() > 5 && request[1] == command)
            addresses.push_back(AddressOf(request));
    return addresses;
}

bool EndsWithDeselect(const ProgrammerUnderTest& programmer)
{
    const auto requests = programmer.requests();
    return !requests.empty() && requests.back()[1] == protocol::CmdSelectChip && requests.back()[2] == 0;
}

enum class Op { WriteEveryPage, WriteChanged, Compare, Read };
constexpr Op Ops[] = {Op::WriteEveryPage, Op::WriteChanged, Op::Compare, Op::Read};

const char* NameOf(Op op)
{
    switch (op) {
    case Op::WriteEveryPage: return "write every page";
    case Op::WriteChanged: return "write what differs";
    case Op::Compare: return "compare";
    case Op::Read: break;
    }
    return "read";
}

bool Writes(Op op)
{
    return op == Op::WriteEveryPage || op == Op::WriteChanged;
}

// A read goes into a scratch image of its own; write and compare take image.
Outcome Run(Op op, Programmer& programmer, const ChipParameters& chip, MemoryImage& image, RecordingUi& ui)
{
    switch (op) {
    case Op::WriteEveryPage: return WriteChip(programmer, chip, image, ui, WriteMode::EveryPage);
    case Op::WriteChanged: return WriteChip(programmer, chip, image, ui, WriteMode::ChangedPages);
    case Op::Compare: return CompareChip(programmer, chip, image, ui);
    case Op::Read: break;
    }
    auto into = std::make_unique<MemoryImage>();
    const Outcome outcome = ReadChipContents(programmer, chip, *into, ui);
    image = *into;
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(Op)

class ProgrammerContractTest : public QObject {
    Q_OBJECT

private slots:
    // One byte differs: at the first, a middle and the last byte of a block
    // and of a page, on chips with pages smaller than, equal to and larger
    // than one byte's worth of blocks.
    void oneDifferingByteIsFoundAndWrittenAlone_data()
    {
        QTest::addColumn<ProgrammerKind>("kind");
        QTest::addColumn<QString>("part");
        QTest::addColumn<std::uint32_t>("address");
        for (const ProgrammerKind kind : Kinds) {
            for (const char* part : {"24C02", "24C64", "93C46", "25040"}) {
                const std::uint32_t page = Named(part).Entry().PageSize;
                const std::uint32_t block = protocol::BlockLength;
                std::set<std::uint32_t> addresses{block, block + block / 2 - 1, 2 * block - 1,
                                                  page, page + page / 2, 2 * page - 1};
                for (const std::uint32_t address : addresses)
                    QTest::addRow("%s %s 0x%04x", NameOf(kind), part, address)
                        << kind << QString::fromLatin1(part) << address;
            }
        }
    }
    void oneDifferingByteIsFoundAndWrittenAlone()
    {
        QFETCH(ProgrammerKind, kind);
        QFETCH(QString, part);
        QFETCH(std::uint32_t, address);
        const Catalogued catalogued = Named(part.toLatin1().constData());
        const ChipParameters chip = catalogued.Parameters();
        auto programmer = MakeProgrammer(kind, catalogued.Entry());
        if (!programmer)
            QSKIP(NotHere);
        const std::vector<std::uint8_t> bytes = RandomBytes(chip.ChipSize);
        std::vector<std::uint8_t> onChip = bytes;
        onChip[address] ^= 0x5A;
        programmer->setContents(onChip);
        auto image = ImageOf(bytes);

        RecordingUi compare;
        QCOMPARE(CompareChip(programmer->programmer(), chip, *image, compare), Outcome::Failed);
        QCOMPARE(compare.texts().value(0), MismatchMessage(address, bytes[address], onChip[address]));

        RecordingUi write;
        ChipRanges written;
        QCOMPARE(WriteChip(programmer->programmer(), chip, *image, write, WriteMode::ChangedPages, &written),
                 Outcome::Done);
        QCOMPARE(programmer->contents(), bytes);
        const std::uint32_t page = address / chip.PageSize * chip.PageSize;
        QCOMPARE(Requested(*programmer, chip.WriteCommand), std::vector<std::uint32_t>{page});
        const std::uint32_t block = address / protocol::BlockLength * protocol::BlockLength;
        QCOMPARE(written, (ChipRanges{{block, block + protocol::BlockLength}}));

        RecordingUi verify;
        QCOMPARE(CompareChip(programmer->programmer(), chip, *image, verify, &written), Outcome::Done);
        QCOMPARE(verify.texts(), QStringList{MsgDone});
        QVERIFY(EndsWithDeselect(*programmer));
    }

    // The last byte of every chip in the catalogue: compared, read and
    // written like any other.
    void lastByteOfEveryChip_data()
    {
        QTest::addColumn<ProgrammerKind>("kind");
        QTest::addColumn<int>("familyIndex");
        QTest::addColumn<int>("sizeIndex");
        for (const ProgrammerKind kind : Kinds)
            for (const Catalogued& chip : EveryChip())
                QTest::addRow("%s %s", NameOf(kind), chip.Entry().PartName)
                    << kind << chip.FamilyIndex << chip.SizeIndex;
    }
    void lastByteOfEveryChip()
    {
        QFETCH(ProgrammerKind, kind);
        QFETCH(int, familyIndex);
        QFETCH(int, sizeIndex);
        const Catalogued catalogued{familyIndex, sizeIndex};
        const ChipParameters chip = catalogued.Parameters();
        auto programmer = MakeProgrammer(kind, catalogued.Entry());
        if (!programmer)
            QSKIP(NotHere);
        const std::vector<std::uint8_t> bytes = RandomBytes(chip.ChipSize);
        std::vector<std::uint8_t> onChip = bytes;
        const std::uint32_t last = chip.ChipSize - 1;
        onChip[last] = static_cast<std::uint8_t>(~bytes[last]);
        programmer->setContents(onChip);
        auto image = ImageOf(bytes);

        RecordingUi compare;
        QCOMPARE(CompareChip(programmer->programmer(), chip, *image, compare), Outcome::Failed);
        QCOMPARE(compare.texts().value(0), MismatchMessage(last, bytes[last], onChip[last]));

        auto read = std::make_unique<MemoryImage>();
        RecordingUi reading;
        QCOMPARE(ReadChipContents(programmer->programmer(), chip, *read, reading), Outcome::Done);
        QVERIFY(std::equal(onChip.begin(), onChip.end(), read->Image.begin()));
        QCOMPARE(read->ImageEnd, chip.ChipSize);

        RecordingUi write;
        QCOMPARE(WriteChip(programmer->programmer(), chip, *image, write, WriteMode::ChangedPages), Outcome::Done);
        QCOMPARE(programmer->contents(), bytes);
        QCOMPARE(Requested(*programmer, chip.WriteCommand), std::vector<std::uint32_t>{chip.ChipSize - chip.PageSize});
    }

    // Every page differs: each is sent once, in order, as a full write sends
    // them, and the chip is soon no longer read ahead.
    void everyPageDifferingIsWrittenAsAFullWrite_data()
    {
        QTest::addColumn<ProgrammerKind>("kind");
        QTest::addColumn<QString>("part");
        for (const ProgrammerKind kind : Kinds)
            for (const char* part : {"24C512", "93C86"})
                QTest::addRow("%s %s", NameOf(kind), part) << kind << QString::fromLatin1(part);
    }
    void everyPageDifferingIsWrittenAsAFullWrite()
    {
        QFETCH(ProgrammerKind, kind);
        QFETCH(QString, part);
        const Catalogued catalogued = Named(part.toLatin1().constData());
        const ChipParameters chip = catalogued.Parameters();
        auto programmer = MakeProgrammer(kind, catalogued.Entry());
        if (!programmer)
            QSKIP(NotHere);
        std::vector<std::uint8_t> bytes(chip.ChipSize);
        for (std::uint32_t i = 0; i < chip.ChipSize; ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 251);
        auto image = ImageOf(bytes);

        RecordingUi write;
        QCOMPARE(WriteChip(programmer->programmer(), chip, *image, write, WriteMode::ChangedPages), Outcome::Done);
        QCOMPARE(programmer->contents(), bytes);
        std::vector<std::uint32_t> pages;
        for (std::uint32_t page = 0; page < chip.ChipSize; page += chip.PageSize)
            pages.push_back(page);
        QCOMPARE(Requested(*programmer, chip.WriteCommand), pages);
        const std::size_t reads = Requested(*programmer, chip.ReadCommand).size();
        QVERIFY2(reads <= 8 + chip.ChipSize / protocol::BlockLength / 64, qPrintable(QString::number(reads)));
    }

    // A stop before the chip link, after the first block, or halfway: the
    // operation ends there, says how far it got, and deselects the chip.
    void stopAtEveryStage_data()
    {
        QTest::addColumn<ProgrammerKind>("kind");
        QTest::addColumn<Op>("operation");
        QTest::addColumn<int>("stage");
        const char* stages[] = {"before the select", "after the first block", "halfway"};
        for (const ProgrammerKind kind : Kinds)
            for (const Op operation : Ops)
                for (int stage = 0; stage < 3; ++stage)
                    QTest::addRow("%s %s, stopped %s", NameOf(kind), NameOf(operation), stages[stage])
                        << kind << operation << stage;
    }
    void stopAtEveryStage()
    {
        QFETCH(ProgrammerKind, kind);
        QFETCH(Op, operation);
        QFETCH(int, stage);
        const Catalogued catalogued = Named("24C64");
        const ChipParameters chip = catalogued.Parameters();
        auto programmer = MakeProgrammer(kind, catalogued.Entry());
        if (!programmer)
            QSKIP(NotHere);
        const std::vector<std::uint8_t> bytes = RandomBytes(chip.ChipSize);
        auto image = ImageOf(bytes);
        // A compare or read runs over a chip that holds the image, so only the stop ends it.
        if (!Writes(operation))
            programmer->setContents(bytes);
        RecordingUi ui;
        const std::uint32_t stopAt[] = {0, protocol::BlockLength, chip.ChipSize / 2};
        if (stage == 0)
            ui.RequestStop();
        else
            ui.StopAt = stopAt[stage];

        const Outcome outcome = Run(operation, programmer->programmer(), chip, *image, ui);
        QCOMPARE(outcome, Outcome::Interrupted);
        QCOMPARE(ui.Interrupted.size(), std::size_t(1));
        const std::uint32_t reached = ui.Interrupted[0].Bytes;
        QCOMPARE(reached, stopAt[stage]);
        QVERIFY(ui.Messages.empty());
        QVERIFY(EndsWithDeselect(*programmer));
        // Nothing past the stop was asked for.
        const std::uint8_t command = Writes(operation) ? chip.WriteCommand : chip.ReadCommand;
        for (const std::uint32_t address : Requested(*programmer, command))
            QVERIFY2(address < reached, qPrintable(QString::number(address)));
        if (Writes(operation)) {
            const auto contents = programmer->contents();
            QVERIFY(std::equal(bytes.begin(), bytes.begin() + reached, contents.begin()));
            QVERIFY(std::all_of(contents.begin() + reached, contents.end(), [](std::uint8_t b) { return b == 0xFF; }));
        }
    }

    // An empty socket is said by the programmer's short answer, to a read
    // as to a write; a data reply paused after as many bytes as that answer
    // has, as USB adapters pause replies, is still waited for whole.
    void emptySocketOrDataInPieces_data()
    {
        QTest::addColumn<ProgrammerKind>("kind");
        QTest::addColumn<Op>("operation");
        QTest::addColumn<bool>("empty");
        for (const ProgrammerKind kind : Kinds)
            for (const Op operation : {Op::WriteEveryPage, Op::Compare, Op::Read})
                for (const bool empty : {true, false})
                    QTest::addRow("%s %s, %s", NameOf(kind), NameOf(operation),
                                  empty ? "empty socket" : "replies in pieces")
                        << kind << operation << empty;
    }
    void emptySocketOrDataInPieces()
    {
        QFETCH(ProgrammerKind, kind);
        QFETCH(Op, operation);
        QFETCH(bool, empty);
        const Catalogued catalogued = Named("24C02");
        const ChipParameters chip = catalogued.Parameters();
        emu::Options options;
        // The data reply's 37 bytes in pieces of five or six: its first five
        // bytes alone on the line for a moment.
        if (!empty) {
            options.Fault.SplitPieces = 7;
            options.Fault.SplitGap = std::chrono::milliseconds(3);
        }
        ChipEntry socket = catalogued.Entry();
        if (empty)
            socket.FamilyCode = 0;
        auto programmer = MakeProgrammer(kind, socket, options);
        if (!programmer)
            QSKIP(NotHere);
        const std::vector<std::uint8_t> bytes = RandomBytes(chip.ChipSize);
        programmer->setContents(bytes);
        auto image = ImageOf(bytes);
        RecordingUi ui;
        const Outcome outcome = Run(operation, programmer->programmer(), chip, *image, ui);
        QCOMPARE(outcome, empty ? Outcome::NoChip : Outcome::Done);
        if (empty)
            QCOMPARE(ui.texts(), QStringList{MsgNoChip});
        else if (operation == Op::Read)
            QVERIFY(std::equal(bytes.begin(), bytes.end(), image->Image.begin()));
        QVERIFY(EndsWithDeselect(*programmer));
    }

#ifndef _WIN32
    // The programmer's UART runs at 115200 8N1: a port set otherwise hears
    // nothing back, so the tool must set exactly that. (A pseudo-terminal
    // always carries eight bits without parity: only speed and stop bits can
    // be set wrong on one.)
    void lineSetOtherwiseGoesUnanswered_data()
    {
        QTest::addColumn<speed_t>("speed");
        QTest::addColumn<tcflag_t>("size");
        QTest::addColumn<tcflag_t>("extra");
        QTest::addColumn<bool>("answers");
        QTest::newRow("as the tool sets it") << speed_t(0) << tcflag_t(0) << tcflag_t(0) << true;
        QTest::newRow("9600 baud") << speed_t(B9600) << tcflag_t(CS8) << tcflag_t(0) << false;
        QTest::newRow("57600 baud") << speed_t(B57600) << tcflag_t(CS8) << tcflag_t(0) << false;
        QTest::newRow("two stop bits") << speed_t(B115200) << tcflag_t(CS8) << tcflag_t(CSTOPB) << false;
    }
    void lineSetOtherwiseGoesUnanswered()
    {
        QFETCH(speed_t, speed);
        QFETCH(tcflag_t, size);
        QFETCH(tcflag_t, extra);
        QFETCH(bool, answers);
        auto programmer = MakeProgrammer(ProgrammerKind::Serial, Named("24C02").Entry());
        programmer->programmer().Open();
        if (speed != 0) {
            const int line = ::open(programmer->line()->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            QVERIFY(line >= 0);
            termios settings{};
            QCOMPARE(::tcgetattr(line, &settings), 0);
            cfsetspeed(&settings, speed);
            settings.c_cflag = (settings.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | size | extra;
            QCOMPARE(::tcsetattr(line, TCSANOW, &settings), 0);
            ::close(line);
        }
        QCOMPARE(programmer->programmer().Identify(nullptr).has_value(), answers);
        programmer->programmer().Close();
    }
#endif
};

QTEST_GUILESS_MAIN(ProgrammerContractTest)
#include "tst_programmer_contract.moc"
