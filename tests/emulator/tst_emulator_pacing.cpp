/*
 * Times request and reply exchanges with an emulated programmer and holds them against limits
 * worked out from the same Options the emulator was built with. Each test opens a Connection and
 * selects a chip before its clock starts, so the select is not counted. The exchanges then run
 * strictly one after another, each waiting for its whole reply, so their times add up. With pacing
 * on, the total must come close to the computed line time; without it, the total must stay below
 * that time.
 */
#include "Connection.h"
#include "Frames.h"

#include <QTest>

using namespace std::chrono_literals;
using vetlis::emu::Options;

namespace {

constexpr std::uint8_t Read24 = 0x20;
constexpr std::uint8_t Write24 = 0x21;
// Request length plus reply length; the second number is the 37 or 5 bytes that the tests wait
// for.
constexpr int ReadExchangeBytes = 8 + 37;
constexpr int WriteExchangeBytes = 40 + 5;

} // namespace

class EmulatorPacingTest : public QObject {
    Q_OBJECT

private slots:
    void exchangesTakeTheirLineTime_data();
    void exchangesTakeTheirLineTime();
    void unpacedIsFasterThanTheLine();
    void pageWriteTimeChangedMidRunCountsFromTheNextWrite();
};

void EmulatorPacingTest::exchangesTakeTheirLineTime_data()
{
    QTest::addColumn<bool>("writes");
    QTest::addColumn<int>("exchanges");
    // Microseconds travel as a plain int, which a test table takes without a metatype declaration.
    QTest::addColumn<int>("pageTimeUs");

    QTest::newRow("one read") << false << 1 << 5000;
    QTest::newRow("reads") << false << 60 << 5000;
    QTest::newRow("writes") << true << 20 << 5000;
    QTest::newRow("writes, 20 ms page time") << true << 10 << 20000;
}

void EmulatorPacingTest::exchangesTakeTheirLineTime()
{
    QFETCH(bool, writes);
    QFETCH(int, exchanges);
    QFETCH(int, pageTimeUs);

    Options options;
    options.Paced = true;
    options.PageWriteTime = std::chrono::microseconds(pageTimeUs);
    Connection link(options);
    QCOMPARE(link.exchange(SelectRequest(1, 1), 4), Frame({0x10}));

    const auto started = PtyClient::Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        // Steps of 32 match the block size. The longest row ends at 59 * 32 = 1888, well inside 16
        // bits.
        const auto address = static_cast<std::uint16_t>(i * 32);
        // A failed QCOMPARE returns from the test, so a short reply ends it here instead of
        // spoiling the time measured below.
        if (writes)
            QCOMPARE(link.exchange(WriteRequest(Write24, address, QByteArray(32, '\x11')), 5).size(), 5);
        else
            QCOMPARE(link.exchange(ReadRequest(Read24, address), 37).size(), 37);
    }
    const auto elapsed = PtyClient::Clock::now() - started;

    // Both kinds of exchange move 45 bytes, but a write also waits out the page time: 20 writes at
    // 5 ms take 900 byte times plus 100 ms.
    const auto perExchange = writes ? options.ByteTime * WriteExchangeBytes + options.PageWriteTime
                                    : options.ByteTime * ReadExchangeBytes;
    const auto lineTime = perExchange * exchanges;
    qInfo("%d exchanges: %.1f ms, line time %.1f ms", exchanges,
          std::chrono::duration<double, std::milli>(elapsed).count(),
          std::chrono::duration<double, std::milli>(lineTime).count());
    // The lower limit allows a tenth for inexact timing. The upper one is loose for loaded
    // machines, and its extra second matters most for the single read.
    QVERIFY(elapsed >= lineTime * 9 / 10);
    QVERIFY(elapsed <= lineTime * 4 + 1s);
}

void EmulatorPacingTest::unpacedIsFasterThanTheLine()
{
    Connection link;
    link.exchange(SelectRequest(1, 1), 4);
    constexpr int exchanges = 200;

    const auto started = PtyClient::Clock::now();
    for (int i = 0; i < exchanges; ++i)
        QCOMPARE(link.exchange(ReadRequest(Read24, static_cast<std::uint16_t>(i * 32)), 37).size(), 37);
    const auto elapsed = PtyClient::Clock::now() - started;

    QVERIFY(elapsed < Options{}.ByteTime * ReadExchangeBytes * exchanges);
}

// A test that has acted mid-chip lets the rest of the chip go fast.
void EmulatorPacingTest::pageWriteTimeChangedMidRunCountsFromTheNextWrite()
{
    Options options;
    options.Paced = true;
    options.PageWriteTime = 100ms;
    Connection link(options);
    QCOMPARE(link.exchange(SelectRequest(1, 1), 4), Frame({0x10}));
    constexpr int writes = 5;
    // QCOMPARE cannot be used in here because it returns without a value. A short reply is
    // reported as the largest duration instead, which the caller checks for.
    const auto writeAll = [&link](std::uint16_t from) {
        const auto started = PtyClient::Clock::now();
        for (int i = 0; i < writes; ++i) {
            const auto address = static_cast<std::uint16_t>(from + i * 32);
            if (link.exchange(WriteRequest(Write24, address, QByteArray(32, '\x22')), 5).size() != 5)
                return PtyClient::Clock::duration::max();
        }
        return PtyClient::Clock::now() - started;
    };

    const auto slow = writeAll(0);
    link.emulator.setPageWriteTime(0us);
    // Starts at 5 * 32 = 160, right after the blocks of the slow run.
    const auto fast = writeAll(writes * 32);
    // This has to be checked first, since a failed slow run would otherwise pass its lower limit.
    // The limits that follow are 450 ms for the slow run and 500 ms for the fast one.
    QVERIFY(slow != PtyClient::Clock::duration::max() && fast != PtyClient::Clock::duration::max());
    QVERIFY(slow >= options.PageWriteTime * writes * 9 / 10);
    QVERIFY(fast < options.PageWriteTime * writes);
}

QTEST_GUILESS_MAIN(EmulatorPacingTest)
#include "tst_emulator_pacing.moc"
