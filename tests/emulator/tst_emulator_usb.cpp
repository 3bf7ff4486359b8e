#include "Connection.h"
#include "Frames.h"

#include "emulator/UsbAdapter.h"

#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;
using vetlis::emu::Clock;
using vetlis::emu::Options;
using vetlis::emu::UsbPacket;
using vetlis::emu::UsbPackets;

using ArrivalList = std::vector<Clock::time_point>;
Q_DECLARE_METATYPE(ArrivalList)

namespace {

constexpr std::uint8_t Read24 = 0x20;
constexpr int ReadReplyLength = 37;

// Packets as "begin-end@ms".
using PacketList = QStringList;

PacketList Describe(const std::vector<UsbPacket>& packets)
{
    PacketList described;
    for (const UsbPacket& packet : packets)
        described << QStringLiteral("%1-%2@%3")
                         .arg(packet.Begin)
                         .arg(packet.End)
                         .arg(std::chrono::duration_cast<std::chrono::milliseconds>(packet.At.time_since_epoch()).count());
    return described;
}

// count bytes arriving every `spacing` from `first` (times in ms on the clock).
ArrivalList Arrivals(int count, int first, int spacing = 0)
{
    ArrivalList arrivals;
    for (int i = 0; i < count; ++i)
        arrivals.push_back(Clock::time_point(std::chrono::milliseconds(first + i * spacing)));
    return arrivals;
}

std::chrono::duration<double, std::milli> Since(Clock::time_point from, Clock::time_point to)
{
    return to - from;
}

// How far past the latest tick of the timer a moment lies.
std::chrono::duration<double, std::milli> PastTick(Clock::time_point at, Clock::duration latency)
{
    return at.time_since_epoch() % latency;
}

} // namespace

class EmulatorUsbTest : public QObject {
    Q_OBJECT

private slots:
    void packets_data();
    void packets();
    void repliesWaitForTheTick();
    void aFullPacketGoesAtOnce();
};

void EmulatorUsbTest::packets_data()
{
    QTest::addColumn<ArrivalList>("arrivals");
    QTest::addColumn<PacketList>("expected");

    // The timer of these rows ticks every 16 ms.
    QTest::newRow("nothing") << ArrivalList{} << PacketList{};
    QTest::newRow("short reply waits for the tick") << Arrivals(37, 3) << PacketList{"0-37@16"};
    QTest::newRow("a byte on a tick waits for the next") << Arrivals(5, 32) << PacketList{"0-5@48"};
    QTest::newRow("62 bytes go at once") << Arrivals(62, 3) << PacketList{"0-62@3"};
    QTest::newRow("the rest of a full packet waits")
        << Arrivals(70, 3) << PacketList{"0-62@3", "62-70@16"};
    QTest::newRow("a tick between bytes splits them")
        << Arrivals(10, 12, 1) << PacketList{"0-4@16", "4-10@32"};
    QTest::newRow("a long burst fills packet after packet")
        << Arrivals(130, 0, 0) << PacketList{"0-62@0", "62-124@0", "124-130@16"};
}

void EmulatorUsbTest::packets()
{
    QFETCH(ArrivalList, arrivals);
    QFETCH(PacketList, expected);

    QCOMPARE(Describe(UsbPackets(arrivals, 16ms)), expected);
}

// Stop-and-wait on a slow adapter: each request goes out after the reply
// before it came, so every reply waits for a tick of its own.
void EmulatorUsbTest::repliesWaitForTheTick()
{
    constexpr auto latency = 40ms;
    constexpr int exchanges = 6;
    Options options;
    options.UsbLatency = latency;
    Connection link(options);
    QCOMPARE(link.exchange(SelectRequest(1, 1), 4), Frame({0x10}));

    const Clock::time_point started = Clock::now();
    std::vector<std::chrono::duration<double, std::milli>> pastTick;
    for (int i = 0; i < exchanges; ++i) {
        const QByteArray reply = link.exchange(ReadRequest(Read24, static_cast<std::uint16_t>(i * 32)), ReadReplyLength);
        pastTick.push_back(PastTick(Clock::now(), latency));
        QCOMPARE(reply.size(), ReadReplyLength);
        QCOMPARE(reply.front(), '<');
    }
    const auto elapsed = Since(started, Clock::now());
    qInfo("%d exchanges: %.1f ms", exchanges, elapsed.count());
    QVERIFY(elapsed >= latency * (exchanges - 1));
    QVERIFY(elapsed < latency * exchanges + 1s);

    // Most replies are read right after their tick; a loaded machine may be late with a few.
    std::sort(pastTick.begin(), pastTick.end());
    qInfo("median %.1f ms past a tick", pastTick[exchanges / 2].count());
    QVERIFY(pastTick[exchanges / 2] < latency / 4);
}

// Garbage ahead of the reply makes 77 bytes: 62 fill a packet and go at once,
// the rest wait for the tick.
void EmulatorUsbTest::aFullPacketGoesAtOnce()
{
    constexpr auto latency = 250ms;
    Options options;
    options.UsbLatency = latency;
    Connection link(options);
    link.exchange(SelectRequest(1, 1), 4);
    // Just past a tick: the next one is a whole latency away.
    const Clock::time_point tick = Clock::now();

    vetlis::emu::Faults garbage;
    garbage.GarbageBytes = 40;
    link.emulator.setFaults(garbage);
    QVERIFY(link.tool.send(ReadRequest(Read24, 0)));
    const std::vector<PtyClient::Piece> pieces = link.tool.receivePieces(40 + ReadReplyLength, 2s);

    int received = 0;
    for (const PtyClient::Piece& piece : pieces) {
        const int before = received;
        received += static_cast<int>(piece.Bytes.size());
        qInfo("%d bytes %.1f ms after the tick", static_cast<int>(piece.Bytes.size()), Since(tick, piece.At).count());
        if (before < 62)
            QVERIFY(Since(tick, piece.At) < latency / 2);
        else
            QVERIFY(Since(tick, piece.At) > latency * 3 / 4);
    }
    QCOMPARE(received, 40 + ReadReplyLength);
    QVERIFY(pieces.size() >= 2);
}

QTEST_GUILESS_MAIN(EmulatorUsbTest)
#include "tst_emulator_usb.moc"
