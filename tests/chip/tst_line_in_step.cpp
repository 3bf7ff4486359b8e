// Replies carry no address: these tests hold a slow, forgetful or unplugged
// programmer against the promise that "OK!" means the chip or the file holds
// exactly the bytes asked for, and that nothing is left owed on the line.

#include "chip/Messages.h"
#include "protocol/Crc16.h"
#include "protocol/FrameFormat.h"

#include "OperationBench.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace vetlis;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Op)

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Chip contents with no two blocks alike, so a block taken from the wrong
// address shows.
std::vector<std::uint8_t> DistinctBlocks(std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i / protocol::BlockLength) * 7 + i);
    return bytes;
}

// Runs op against the faulty programmer and checks the promise of "OK!": the
// chip and the file hold the bytes, and every request but the dropped ones has
// had its answer, so nothing is left to arrive later.
void CheckRunWithLateReplies(Bench& bench, Op op, const std::vector<std::uint8_t>& bytes, int dropped = 0)
{
    const std::uint32_t size = bench.chip.ChipSize;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("chip.bin"));
    if (op == Op::Read) {
        bench.replace = ReplaceTarget::WithoutAsking;
        bench.image->FillForLoad();
    } else {
        std::copy(bytes.begin(), bytes.end(), bench.image->Image.begin());
        bench.image->ImageEnd = size;
    }

    const Outcome outcome = bench.run(op, target.toStdString());

    QCOMPARE(outcome, Outcome::Done);
    const auto contents = bench.emulator.contents();
    QCOMPARE(Bytes(contents.data(), size), Bytes(bytes.data(), size));
    if (op == Op::Read)
        QCOMPARE(ReadFile(target), Bytes(bytes.data(), size));
    const emu::Counters counters = bench.emulator.counters();
    QCOMPARE(counters.Replies + dropped, counters.Requests);
    QCOMPARE(bench.ui.texts(), QStringList({MsgDone}));
}

} // namespace

class LineInStepTest : public QObject {
    Q_OBJECT

private slots:
    // Requests are counted from 1 over the whole run: the select is request 1.
    // Delays are the wire's; the bench runs them on the fast clock. Two or
    // three late in a row, each waits behind the one before: 2.2 s each keeps
    // them past the reply wait, and brings the last before the re-synchronising
    // select has waited in silence four times, with room for a loaded
    // machine's timers, which the fast clock does not shorten.
    void lateRepliesNeverShiftTheData_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lateReply");
        QTest::addColumn<int>("lateCount");
        QTest::addColumn<int>("lateByMs");
        QTest::newRow("93C46 read, requests 4 and 5 each 2.2 s late") << Op::Read << 2 << 0 << 4 << 2 << 2200;
        QTest::newRow("93C46 compare, requests 4 and 5 each 2.2 s late") << Op::Compare << 2 << 0 << 4 << 2 << 2200;
        QTest::newRow("24C01 write, its last three requests 2.2 s late") << Op::Write << 0 << 0 << 15 << 3 << 2200;
        QTest::newRow("24C02 read, one reply 1.1 s late") << Op::Read << 0 << 1 << 3 << 1 << 1100;
        QTest::newRow("24C02 read, one reply 4 s late") << Op::Read << 0 << 1 << 6 << 1 << 4000;
        QTest::newRow("25010 read, three in a row 1.5 s late") << Op::Read << 1 << 0 << 2 << 3 << 1500;
        QTest::newRow("24C01 write, the last block 1.5 s late") << Op::Write << 0 << 0 << 17 << 1 << 1500;
    }
    void lateRepliesNeverShiftTheData()
    {
        QFETCH(Op, op);
        QFETCH(int, family);
        QFETCH(int, size);
        QFETCH(int, lateReply);
        QFETCH(int, lateCount);
        QFETCH(int, lateByMs);
        Bench bench(family, size);
        const auto bytes = DistinctBlocks(bench.chip.ChipSize);
        if (op != Op::Write)
            bench.emulator.setContents(bytes);
        emu::Faults faults;
        faults.LateReply = lateReply;
        faults.LateCount = lateCount;
        faults.LateBy = OnFastClock(std::chrono::milliseconds(lateByMs));
        bench.emulator.setFaults(faults);
        CheckRunWithLateReplies(bench, op, bytes);
    }

    // Late replies among dropped, corrupted and split ones: the answer is
    // either right or an honest failure, never a shifted block.
    void lateRepliesAmongOtherFaults_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("drop");
        QTest::addColumn<int>("corrupt");
        QTest::addColumn<int>("split");
        QTest::newRow("read, a dropped reply after the late ones") << Op::Read << 7 << 0 << 0;
        QTest::newRow("read, a corrupted reply after the late ones") << Op::Read << 0 << 6 << 0;
        QTest::newRow("compare, every reply split in three") << Op::Compare << 0 << 0 << 3;
        QTest::newRow("write, dropped and corrupted") << Op::Write << 8 << 10 << 0;
    }
    void lateRepliesAmongOtherFaults()
    {
        QFETCH(Op, op);
        QFETCH(int, drop);
        QFETCH(int, corrupt);
        QFETCH(int, split);
        Bench bench(0, 2);
        const auto bytes = DistinctBlocks(bench.chip.ChipSize);
        if (op != Op::Write)
            bench.emulator.setContents(bytes);
        emu::Faults faults;
        faults.LateReply = 3;
        faults.LateCount = 2;
        faults.LateBy = OnFastClock(1300ms);
        faults.DropReply = drop;
        faults.CorruptReply = corrupt;
        faults.SplitPieces = split;
        bench.emulator.setFaults(faults);
        CheckRunWithLateReplies(bench, op, bytes, drop > 0 ? 1 : 0);
    }

    // A data reply whose first two data bytes are the CRC of the three bytes
    // before them begins with a valid status frame. When its tail is corrupted
    // the programmer has still not said "no chip": the block is asked for
    // again. The same fault on any other data must end the same way.
    void corruptedDataReplyThatBeginsLikeAStatusReplyIsRetried_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("statusLikeHead");
        QTest::newRow("24C02 read, status-like head") << Op::Read << 0 << true;
        QTest::newRow("24C02 compare, status-like head") << Op::Compare << 0 << true;
        QTest::newRow("25010 read, status-like head") << Op::Read << 1 << true;
        QTest::newRow("24C02 read, ordinary head") << Op::Read << 0 << false;
    }
    void corruptedDataReplyThatBeginsLikeAStatusReplyIsRetried()
    {
        QFETCH(Op, op);
        QFETCH(int, family);
        QFETCH(bool, statusLikeHead);
        Bench bench(family, 1);
        auto bytes = DistinctBlocks(bench.chip.ChipSize);
        if (statusLikeHead) {
            // The data reply starts '<', the read command, the byte count.
            const std::uint8_t head[] = {protocol::FrameStart, bench.chip.ReadCommand, protocol::BlockLength};
            const std::uint32_t crc = Crc16(head, sizeof head);
            bytes[0] = static_cast<std::uint8_t>(crc & 0xFF);
            bytes[1] = static_cast<std::uint8_t>(crc >> 8);
        }
        bench.emulator.setContents(bytes);
        emu::Faults faults;
        // Request 1 is the select; request 2 reads the first block.
        faults.CorruptReply = 2;
        bench.emulator.setFaults(faults);
        CheckRunWithLateReplies(bench, op, bytes);
        QCOMPARE(bench.emulator.counters().FaultsInjected, 1);
    }

    // A reply that comes after its operation gave up on it is not read by the
    // next operation: write, then at once compare, as write --verify does.
    void replyOwedByOneRunDoesNotFailTheNext()
    {
        Bench bench(0, 0);
        const auto bytes = DistinctBlocks(bench.chip.ChipSize);
        std::copy(bytes.begin(), bytes.end(), bench.image->Image.begin());
        bench.image->ImageEnd = bench.chip.ChipSize;
        emu::Faults faults;
        // The deselect that closes the write: its answer comes after the port is closed.
        faults.LateReply = 18;
        faults.LateBy = OnFastClock(1500ms);
        bench.emulator.setFaults(faults);
        QCOMPARE(bench.run(Op::Write), Outcome::Done);
        bench.emulator.setFaults({});
        QCOMPARE(bench.run(Op::Compare), Outcome::Done);
        QCOMPARE(bench.ui.texts(), QStringList({MsgDone, MsgDone}));
    }

    // The same requests, in the same number, as ever: a clean run pays nothing.
    void cleanReadSendsExactlyItsOwnRequests()
    {
        Bench bench(0, 6);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("chip.bin"));
        bench.replace = ReplaceTarget::WithoutAsking;
        QCOMPARE(bench.run(Op::Read, target.toStdString()), Outcome::Done);

        std::vector<std::vector<std::uint8_t>> expected;
        expected.push_back({0x3C, 0x10, 0x01, 0x01, 0xCD, 0xE1});
        for (std::uint32_t address = 0; address < 8192; address += 32) {
            std::vector<std::uint8_t> frame{0x3C, 0x20, 0xA0, std::uint8_t(address >> 8), std::uint8_t(address), 0x20};
            const std::uint32_t crc = Crc16(frame.data(), frame.size());
            frame.push_back(std::uint8_t(crc & 0xFF));
            frame.push_back(std::uint8_t(crc >> 8));
            expected.push_back(frame);
        }
        expected.push_back({0x3C, 0x10, 0x00, 0x00, 0x0D, 0xB1});
        QCOMPARE(bench.emulator.requests(), expected);
        QCOMPARE(expected[1], (std::vector<std::uint8_t>{0x3C, 0x20, 0xA0, 0x00, 0x00, 0x20, 0xA7, 0x38}));
        QCOMPARE(expected[256], (std::vector<std::uint8_t>{0x3C, 0x20, 0xA0, 0x1F, 0xE0, 0x20, 0xDF, 0x3E}));
    }

    // A pulled cable ends the operation at once, without spinning on a dead
    // terminal until the attempts run out.
    void pulledCableEndsAtOnce_data()
    {
        QTest::addColumn<Op>("op");
        QTest::newRow("write") << Op::Write;
        QTest::newRow("read") << Op::Read;
    }
    void pulledCableEndsAtOnce()
    {
        QFETCH(Op, op);
        emu::Options options;
        options.Fault.CloseAfter = 10;
        Bench bench(0, 6, options);
        bench.loadRandomImage(8192);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("chip.bin"));
        bench.replace = ReplaceTarget::WithoutAsking;

        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = CpuSeconds();
        QCOMPARE(bench.run(op, target.toStdString()), Outcome::NoLink);
        const double cpu = CpuSeconds() - cpuBefore;
        const qint64 wall = clock.elapsed();
        qInfo("pulled cable: no link after %lld ms, %.4f s CPU", wall, cpu);
        QCOMPARE(bench.ui.texts(), QStringList({MsgNoLink}));
        QVERIFY(!bench.port.IsOpen());
        QVERIFY2(wall < OnFastClock(2000ms).count(), "the attempts must not run out against a vanished terminal");
        QVERIFY2(cpu < 0.5, "no busy loop on a vanished terminal");
    }
};

QTEST_GUILESS_MAIN(LineInStepTest)
#include "tst_line_in_step.moc"
