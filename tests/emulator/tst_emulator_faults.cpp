/*
 * Runs the emulated programmer at one end of a pseudo-terminal and a plain client at the other,
 * switches faults on, and checks both the bytes the client gets and the emulator's own counters.
 * Faults go in through the options before the link starts, or through setFaults while it runs.
 * Each test, and each row of the data-driven one, builds its own Connection, so counts start at
 * zero. Timing checks leave slack for a busy machine.
 */
#include "Connection.h"
#include "Frames.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using vetlis::emu::Faults;
using vetlis::emu::Options;

// Lets a Faults value travel through QVariant, which the data table's columns and QFETCH need.
Q_DECLARE_METATYPE(vetlis::emu::Faults)

namespace {

Options WithFaults(const Faults& faults)
{
    Options options;
    options.Fault = faults;
    return options;
}

Faults Silent()
{
    Faults faults;
    faults.Silent = true;
    return faults;
}

} // namespace

class EmulatorFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void faultsOnReplies_data();
    void faultsOnReplies();
    void splitReplyComesInPiecesWithGaps();
    void lateReplyHoldsTheRetryBehindIt();
    void closeAfterPullsTheCable();
    void newFaultsCountExchangesFromTheStart();
};

void EmulatorFaultsTest::faultsOnReplies_data()
{
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("injected");

    // Reply numbers count from 1, so DropReply = 2 leaves the first and third of three exchanges
    // intact.
    Faults drop;
    drop.DropReply = 2;
    Faults corrupt;
    corrupt.CorruptReply = 2;
    Faults garbage;
    garbage.GarbageBytes = 3;
    Faults split;
    split.SplitPieces = 4;
    Faults several;
    several.DropReply = 1;
    several.CorruptReply = 3;
    Faults splitGarbage;
    splitGarbage.SplitPieces = 3;
    splitGarbage.GarbageBytes = 1;

    QTest::newRow("none") << Faults{} << QStringList{"ok", "ok", "ok"} << 3 << 0;
    QTest::newRow("silent") << Silent() << QStringList{"none", "none", "none"} << 0 << 3;
    QTest::newRow("drop reply 2") << drop << QStringList{"ok", "none", "ok"} << 2 << 1;
    // A corrupted reply still counts as a reply, unlike a dropped one, hence 3 here and 2 in the
    // row above.
    QTest::newRow("corrupt reply 2") << corrupt << QStringList{"ok", "bad crc", "ok"} << 3 << 1;
    QTest::newRow("garbage before every reply")
        << garbage << QStringList{"3 garbage, ok", "3 garbage, ok", "3 garbage, ok"} << 3 << 3;
    QTest::newRow("every reply split") << split << QStringList{"ok", "ok", "ok"} << 3 << 3;
    QTest::newRow("drop 1 and corrupt 3") << several << QStringList{"none", "ok", "bad crc"} << 2 << 2;
    // Both faults hit each of the three replies and are counted separately: 2 * 3 = 6.
    QTest::newRow("split with garbage")
        << splitGarbage << QStringList{"1 garbage, ok", "1 garbage, ok", "1 garbage, ok"} << 3 << 6;
}

void EmulatorFaultsTest::faultsOnReplies()
{
    QFETCH(Faults, faults);
    QFETCH(QStringList, verdicts);
    QFETCH(int, replies);
    QFETCH(int, injected);

    Connection link(WithFaults(faults));
    QStringList seen;
    for (int exchange = 0; exchange < verdicts.size(); ++exchange) {
        QVERIFY(link.tool.send(IdentifyRequest()));
        // Waiting for quiet rather than for a length suits replies that are missing or longer than
        // normal, and clears the line before the next request.
        seen << Verdict(link.tool.receiveUntilQuiet(), DefaultIdentifyReply());
    }
    QCOMPARE(seen, verdicts);

    const vetlis::emu::Counters counters = link.emulator.counters();
    QCOMPARE(counters.Requests, verdicts.size());
    QCOMPARE(counters.Replies, replies);
    QCOMPARE(counters.FaultsInjected, injected);
}

void EmulatorFaultsTest::splitReplyComesInPiecesWithGaps()
{
    Faults faults;
    faults.SplitPieces = 3;
    faults.SplitGap = 80ms;
    Connection link(WithFaults(faults));

    QVERIFY(link.tool.send(IdentifyRequest()));
    const std::vector<PtyClient::Piece> pieces = link.tool.receivePieces(10);

    QByteArray whole;
    for (const PtyClient::Piece& piece : pieces)
        whole += piece.Bytes;
    QCOMPARE(whole, DefaultIdentifyReply());
    QCOMPARE(pieces.size(), std::size_t{3});
    // Three pieces have two gaps, 160 ms nominally; 100 ms allows for a first piece that was read
    // late.
    QVERIFY(pieces.back().At - pieces.front().At >= 100ms);
}

void EmulatorFaultsTest::lateReplyHoldsTheRetryBehindIt()
{
    Faults faults;
    faults.LateReply = 2;
    faults.LateBy = 700ms;
    Connection link(WithFaults(faults));
    const QByteArray disconnectReply = QByteArray::fromHex("3C01D170");

    QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());

    const auto lateRequestSent = PtyClient::Clock::now();
    QVERIFY(link.tool.send(IdentifyRequest()));
    // This wait and the next look for 300 ms and 100 ms of silence, about 400 ms together, which
    // fits inside the 700 ms delay.
    QVERIFY(link.tool.receiveUntilQuiet(300ms).isEmpty());
    // The tool gives up and moves on; the programmer is still busy with request 2.
    QVERIFY(link.tool.send(DisconnectRequest()));
    QVERIFY(link.tool.receiveUntilQuiet(100ms).isEmpty());

    // Ten bytes of the late identify reply and four of the disconnect reply. Their order is
    // checked below: the second request is answered only after the first.
    const QByteArray replies = link.tool.receive(14, 3s);
    QVERIFY(PtyClient::Clock::now() - lateRequestSent >= 500ms);
    QCOMPARE(replies.toHex(' '), (DefaultIdentifyReply() + disconnectReply).toHex(' '));
    QCOMPARE(link.emulator.counters().FaultsInjected, 1);
}

void EmulatorFaultsTest::closeAfterPullsTheCable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Faults faults;
    faults.CloseAfter = 2;
    Options options = WithFaults(faults);
    options.SymlinkPath = dir.filePath("ttyVETLIS").toStdString();
    Connection link(options);
    // Resolved while the link still exists: it is gone after the closing, and the terminal's own
    // path is needed to check that it vanished too.
    const QString terminal = QFileInfo(dir.filePath("ttyVETLIS")).symLinkTarget();

    QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());
    QVERIFY(!link.emulator.terminalClosed());
    QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());

    QVERIFY(link.tool.hangsUp());
    QVERIFY(link.emulator.terminalClosed());
    QVERIFY(!QFileInfo(dir.filePath("ttyVETLIS")).isSymLink());
    QVERIFY(!QFileInfo::exists(terminal));
    QVERIFY(!PtyClient(terminal.toStdString()).isOpen());
    QVERIFY(!link.tool.send(IdentifyRequest()));
    // The send after the hang-up failed, so the count stays at 2.
    QCOMPARE(link.emulator.counters().Requests, 2);
    QCOMPARE(link.emulator.counters().FaultsInjected, 1);
}

void EmulatorFaultsTest::newFaultsCountExchangesFromTheStart()
{
    Connection link;
    QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());

    Faults faults;
    faults.DropReply = 3;
    link.emulator.setFaults(faults);
    QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());
    // This is exchange 3 counted from the start of the link, so its reply is dropped. Had
    // setFaults restarted the count, it would be number 2 and get an answer.
    QVERIFY(link.tool.send(IdentifyRequest()));
    QVERIFY(link.tool.receiveUntilQuiet().isEmpty());

    link.emulator.setFaults(Silent());
    QVERIFY(link.tool.send(IdentifyRequest()));
    QVERIFY(link.tool.receiveUntilQuiet().isEmpty());

    link.emulator.setFaults(Faults{});
    QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());
    QCOMPARE(link.emulator.counters().Requests, 5);
    // Requests 1, 2 and 5 were answered; 3 was dropped and 4 met the silent fault.
    QCOMPARE(link.emulator.counters().Replies, 3);
}

QTEST_GUILESS_MAIN(EmulatorFaultsTest)
#include "tst_emulator_faults.moc"
