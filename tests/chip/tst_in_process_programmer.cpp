// The emulated programmer in the tool's process against the same programmer on
// a pseudo-terminal: every operation sends it the very requests it sends down
// the serial line, byte for byte, and ends the same way with the same chip.
#include "OperationBench.h"

#include "chip/SocketProbe.h"
#include "emulator/InProcessProgrammer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vetlis;

namespace {

using RequestLog = std::vector<std::vector<std::uint8_t>>;

// What each side did: the outcomes in order, the requests the programmer got
// and the chip it holds at the end.
struct Session {
    std::vector<Outcome> Outcomes;
    std::vector<Socket> Looks;
    RequestLog Requests;
    std::vector<std::uint8_t> Chip;
};

// Identify, look into the socket, write, compare, read back.
void Play(Programmer& programmer, const ChipParameters& chip, const MemoryImage& image, const QString& folder,
          Session& session)
{
    RecordingUi ui;
    auto working = std::make_unique<MemoryImage>(image);
    session.Outcomes.push_back(IdentifyProgrammer(programmer, ui));
    std::optional<SocketBlock> firstBlock;
    session.Looks.push_back(ProbeSocket(programmer, chip, &firstBlock));
    session.Outcomes.push_back(WriteChip(programmer, chip, *working, ui));
    session.Outcomes.push_back(CompareChip(programmer, chip, *working, ui));
    session.Looks.push_back(ProbeSocket(programmer, chip, &firstBlock));
    session.Outcomes.push_back(ReadChip(programmer, chip, *working, (folder + QStringLiteral("/read.bin")).toStdString(),
                                        ReplaceTarget::WithoutAsking, [] { return ImageFormat::PlainBinary; }, ui));
}

} // namespace

class InProcessProgrammerTest : public QObject {
    Q_OBJECT
private slots:
    void sameRequestsAsOnTheLine_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("socketFamily");   // the chip in the socket: 0 empty
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<int>("imageBytes");
        QTest::newRow("24C02, a page and a half") << 0 << 1 << 1 << false << 12;
        QTest::newRow("24C64, two-byte addresses, whole chip") << 0 << 6 << 1 << false << 8192;
        QTest::newRow("25 family") << 1 << 3 << 2 << false << 100;
        QTest::newRow("93C46, pages of one byte") << 2 << 0 << 3 << false << 128;
        QTest::newRow("empty socket") << 0 << 1 << 0 << false << 16;
        QTest::newRow("chip of another family") << 0 << 1 << 2 << false << 16;
        QTest::newRow("write protected") << 0 << 1 << 1 << true << 16;
    }
    void sameRequestsAsOnTheLine()
    {
        QFETCH(int, family);
        QFETCH(int, size);
        QFETCH(int, socketFamily);
        QFETCH(bool, writeProtected);
        QFETCH(int, imageBytes);

        emu::Options options;
        options.WriteProtected = writeProtected;
        Bench line(family, size, options);
        line.emulator.setChip(socketFamily, line.chip.ChipSize, Bench::OptionsFor(family, size, options).PageSize);
        line.loadRandomImage(static_cast<std::uint32_t>(imageBytes));
        emu::Options inProcessOptions = Bench::OptionsFor(family, size, options);
        inProcessOptions.Family = socketFamily;
        emu::InProcessProgrammer inProcess(inProcessOptions);

        QTemporaryDir folder;
        Session onLine;
        Session here;
        Play(line.programmer, line.chip, *line.image, folder.path(), onLine);
        onLine.Requests = line.emulator.requests();
        onLine.Chip = line.emulator.contents();
        Play(inProcess, line.chip, *line.image, folder.path(), here);
        here.Requests = inProcess.requests();
        here.Chip = inProcess.contents();

        QCOMPARE(here.Outcomes, onLine.Outcomes);
        QCOMPARE(here.Looks, onLine.Looks);
        QCOMPARE(here.Requests.size(), onLine.Requests.size());
        for (std::size_t i = 0; i < here.Requests.size(); ++i)
            QVERIFY2(here.Requests[i] == onLine.Requests[i], qPrintable(QStringLiteral("request %1 differs").arg(i)));
        QVERIFY(here.Chip == onLine.Chip);
        // The write reached the chip when it could: the test has teeth.
        const bool writable = socketFamily == family + 1 && !writeProtected;
        QCOMPARE(Bytes(here.Chip.data(), static_cast<std::size_t>(imageBytes)) == Bytes(line.image->Image.data(), static_cast<std::size_t>(imageBytes)),
                 writable);
    }

    // A closed way to the programmer carries nothing: no request is answered
    // until it is opened again, as with a closed port.
    void closedProgrammerAnswersNothing()
    {
        emu::InProcessProgrammer programmer(emu::Options{});
        std::array<std::uint8_t, 32> block{};
        std::uint8_t status = 0;
        QCOMPARE(programmer.ReadBlock(0x20, 0, block, nullptr), BlockAnswer::OutOfStep);
        QCOMPARE(programmer.WriteBlock(0x21, 0, block, status, nullptr), BlockAnswer::OutOfStep);
        QVERIFY(programmer.requests().empty());
        QVERIFY(programmer.Select({1, 1}, nullptr));
        QCOMPARE(programmer.ReadBlock(0x20, 0, block, nullptr), BlockAnswer::Answered);
        programmer.Deselect();
        QVERIFY(!programmer.IsOpen());
        QCOMPARE(programmer.requests().size(), std::size_t(3));
    }
};

QTEST_MAIN(InProcessProgrammerTest)
#include "tst_in_process_programmer.moc"
