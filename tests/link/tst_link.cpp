#include "link/Commands.h"
#include "protocol/Messages.h"
#include "link/ComPort.h"
#include "protocol/Crc16.h"
#include "link/PortError.h"
#include "link/ProgrammerLink.h"
#include "link/ReplyScanner.h"
#include "platform/StopRequest.h"
#include "protocol/FrameFormat.h"

#include "PtyPair.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <deque>
#include <thread>
#include <vector>
#include <functional>

using namespace vetlis;

using LinkAction = std::function<void(ProgrammerLink&)>;
// Lets a data table carry the action as a column that QFETCH can read back. The macro has to stand
// outside any namespace, so it cannot move into the anonymous one below.
Q_DECLARE_METATYPE(LinkAction)

namespace {

// Frames a payload as '<', the payload, then the CRC, low byte first. The literal 3c029171 in the
// table below is such a frame for payload 02, with CRC 0x7191.
QByteArray Frame(const QByteArray& payload)
{
    QByteArray frame = QByteArray(1, '<') + payload;
    // The start byte is already in the frame at this point, so the CRC covers it as well as the
    // payload.
    const std::uint32_t crc = Crc16(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                    static_cast<std::size_t>(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

// User and system time of the whole process, answering threads included, in seconds.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes as the port would hand them over, for the accumulator's edge cases.
class QueuedBytes : public ByteSource {
public:
    void arrive(const QByteArray& bytes) { queue.insert(queue.end(), bytes.begin(), bytes.end()); }
    // Hands over exactly count bytes. The caller must have queued at least that many, since front
    // and pop_front on an empty deque are undefined.
    std::uint16_t TakeWaiting(std::uint8_t* destination, std::uint16_t count) override
    {
        for (std::uint16_t i = 0; i < count; ++i) {
            destination[i] = static_cast<std::uint8_t>(queue.front());
            queue.pop_front();
        }
        return count;
    }
    void DiscardReceived() override { queue.clear(); }
    std::deque<char> queue;
};

} // namespace

class LinkTest : public QObject {
    Q_OBJECT

    PtyPair* pty = nullptr;
    ComPort* port = nullptr;
    ProgrammerLink* link = nullptr;
    std::vector<std::thread> answers;
    // What the programmer's side read of the requests it answered.
    QByteArray heard;

    // The link waits blocking, turning no event loop: the programmer's side
    // answers from a thread of its own.
    void answerIn(int ms, const QByteArray& bytes)
    {
        // The bytes are captured by value because the caller's temporary is gone when the thread
        // wakes. The delay counts from this call: answers queued together for 10 and 60 ms arrive
        // about 50 ms apart.
        answers.emplace_back([this, ms, bytes] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            pty->write(bytes);
        });
    }

    // As a programmer answers: once the request has come. The link clears the
    // line before it sends, so an answer sent ahead of a request that a busy
    // machine held up would be lost.
    void answerWhenAsked(const QByteArray& bytes)
    {
        answers.emplace_back([this, bytes] {
            pollfd asked{pty->masterFd(), POLLIN, 0};
            if (::poll(&asked, 1, 5000) == 1)
                heard += pty->readAvailable(10);
            pty->write(bytes);
        });
    }

    void joinAnswers()
    {
        for (std::thread& answer : answers)
            answer.join();
        answers.clear();
    }

private slots:
    void init()
    {
        pty = new PtyPair;
        port = new ComPort;
        port->SetPortName(pty->terminalPath());
        link = new ProgrammerLink(*port);
    }
    void cleanup()
    {
        joinAnswers();
        heard.clear();
        delete link;
        delete port;
        delete pty;
    }

    void requestFramesOnTheWire_data()
    {
        QTest::addColumn<LinkAction>("action");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("Identify") << LinkAction([](ProgrammerLink& l) { Identify(l); })
                                  << Frame(QByteArray::fromHex("02020b001ca507"))
                                  << QByteArray::fromHex("3c029171");
        QTest::newRow("Disconnect") << LinkAction([](ProgrammerLink& l) { l.EnsureOpen(); Disconnect(l); })
                                    << Frame(QByteArray::fromHex("01"))
                                    << QByteArray::fromHex("3c01d170");
        QTest::newRow("SelectChip 24, mode 1") << LinkAction([](ProgrammerLink& l) { OpenChipLink(l, 1, 1); })
                                               << Frame(QByteArray::fromHex("10"))
                                               << QByteArray::fromHex("3c100101cde1");
        QTest::newRow("SelectChip closing") << LinkAction([](ProgrammerLink& l) { l.EnsureOpen(); CloseChipLink(l); })
                                            << Frame(QByteArray::fromHex("1000"))
                                            << QByteArray::fromHex("3c1000000db1");
        QTest::newRow("ReadBlock at 0") << LinkAction([](ProgrammerLink& l) { l.EnsureOpen(); l.SendRequest(protocol::Request::ReadBlock(0x20, 0).Payload()); })
                                        << QByteArray() << QByteArray::fromHex("3c20a0000020a738");
        QTest::newRow("ReadBlock at 0x1FE0") << LinkAction([](ProgrammerLink& l) { l.EnsureOpen(); l.SendRequest(protocol::Request::ReadBlock(0x20, 0x1FE0).Payload()); })
                                             << QByteArray() << QByteArray::fromHex("3c20a01fe020df3e");
        const std::uint8_t data[3] = {0xDE, 0xAD, 0x01};
        QTest::newRow("WriteBlock of 3 at 0x0102")
            << LinkAction([data](ProgrammerLink& l) { l.EnsureOpen(); l.SendRequest(protocol::Request::WriteBlock(0x31, 0x0102, data).Payload()); })
            << QByteArray() << Frame(QByteArray::fromHex("31a0010203dead01"));
    }
    void requestFramesOnTheWire()
    {
        QFETCH(LinkAction, action);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, expected);
        if (!reply.isEmpty())
            answerWhenAsked(reply);
        action(*link);
        joinAnswers();
        QCOMPARE((heard + pty->readAvailable()).toHex(' '), expected.toHex(' '));
    }

    void identifyTakesVersionAndSerial()
    {
        answerWhenAsked(Frame(QByteArray::fromHex("ff020b001ca507")));
        const auto id = Identify(*link);
        QVERIFY(id.has_value());
        QCOMPARE(id->Major, 0x02);
        QCOMPARE(id->Minor, 0x0B);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(id->Serial.data()), 4).toHex(), QByteArray("001ca507"));
        QVERIFY(port->IsOpen());
        answerWhenAsked(Frame(QByteArray::fromHex("01")));
        Disconnect(*link);
        QVERIFY(!port->IsOpen());
    }

    void waitJudgesTheReply_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("valid");
        // Replies are judged by start byte and CRC alone; the payload is handed back as it came.
        const QByteArray reply = Frame(QByteArray::fromHex("10ab"));
        QTest::newRow("whole") << reply << QByteArray() << true;
        // The cut falls inside the payload: 3c 10 comes first, ab and the CRC about 50 ms later,
        // so the wait has to join two arrivals.
        QTest::newRow("split in two") << reply.left(2) << reply.mid(2) << true;
        QTest::newRow("extra bytes after it") << reply + QByteArray::fromHex("3c3c00") << QByteArray() << true;
        QByteArray wrongStart = reply;
        wrongStart[0] = '>';
        // The CRC is worked out again over the changed three bytes, 3e 10 ab, which leaves the
        // start byte as the only fault. Without this the row would fail on its CRC and prove
        // nothing about the start byte.
        const std::uint32_t crc = Crc16(reinterpret_cast<const std::uint8_t*>(wrongStart.constData()), 3);
        wrongStart[3] = char(crc & 0xFF);
        wrongStart[4] = char(crc >> 8);
        QTest::newRow("right CRC, wrong start byte") << wrongStart << QByteArray() << false;
        QByteArray badCrc = reply;
        badCrc[4] = char(badCrc[4] ^ 0x01);
        QTest::newRow("wrong CRC") << badCrc << QByteArray() << false;
        QTest::newRow("one byte short") << reply.left(4) << QByteArray() << false;
    }
    void waitJudgesTheReply()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, valid);
        link->EnsureOpen();
        answerIn(10, first);
        if (!second.isEmpty())
            answerIn(60, second);
        // The length counts the start byte and the payload but not the CRC: 1 + 2 = 3 for a frame
        // of 5 bytes on the wire. In the same way 8 stands for a payload of 7 bytes and 35 for one
        // of 34.
        const std::optional<Reply> reply = link->WaitReply(3, 10);
        QCOMPARE(reply.has_value(), valid);
        if (reply) {
            const auto payload = reply->Payload();
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())),
                     QByteArray::fromHex("10ab"));
        }
        // Either way the receiver is empty for the next exchange.
        QCOMPARE(link->Receiver().RxCount, 0u);
        QVERIFY(!link->Receiver().ReplyDone);
    }

    // The reply handed back is the caller's: what arrives after it, before the
    // caller has read it, changes nothing.
    void replyIsNotChangedByWhatArrivesNext()
    {
        link->EnsureOpen();
        answerIn(10, Frame(QByteArray::fromHex("02020b001ca507")));
        const std::optional<Reply> reply = link->WaitReply(8, 10);
        QVERIFY(reply.has_value());
        // The second frame is as long as the first and differs in every payload byte, so a reply
        // that still pointed into the receive buffer would show ff. The payload is read only once
        // new bytes are known to have come in.
        pty->write(Frame(QByteArray::fromHex("ffffffffffffff")));
        QTRY_VERIFY(link->Receiver().RxCount > 0);
        const auto payload = reply->Payload();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())),
                 QByteArray::fromHex("02020b001ca507"));
    }

    // A stop request made on another thread wakes the wait at once; a silent
    // programmer then has the grace to answer, and no more of its second.
    void stopRequestCutsTheWait()
    {
        link->EnsureOpen();
        platform::StopRequest stop;
        link->CutWaitsOn(&stop);
        QElapsedTimer clock;
        // The clock starts before the requesting thread does, so the request cannot come earlier
        // than 50 ms on it and the lower bound below holds.
        clock.start();
        std::thread requester([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop.Request();
        });
        const std::optional<Reply> reply = link->WaitReply(3, 10);
        const qint64 took = clock.elapsed();
        // Joined before the first check: a failing QVERIFY returns at once, and leaving with the
        // thread still joinable would end the whole test program.
        requester.join();
        QVERIFY(!reply);
        QVERIFY(link->WaitsCut());
        // The wait should last the 50 ms until the request plus the whole grace. The 150 ms on top
        // leave room for scheduling delays.
        const qint64 expected = 50 + link->Timings().StopGrace.count();
        QVERIFY2(took >= expected && took < expected + 150, qPrintable(QStringLiteral("%1 ms").arg(took)));
        // A wait that begins after the grace ends at once.
        clock.restart();
        QVERIFY(!link->WaitReply(3, 10));
        QVERIFY(clock.elapsed() < 50);
    }

    // The exchange under way when the request comes is still answered: the
    // block it carries is not lost for the stop.
    void replyWithinTheGraceIsTaken()
    {
        link->EnsureOpen();
        platform::StopRequest stop;
        // The request is already made when the wait begins, so only the grace is left for the
        // answer. The 30 ms below must stay shorter than StopGrace.
        stop.Request();
        link->CutWaitsOn(&stop);
        answerIn(30, Frame(QByteArray::fromHex("10ab")));
        const std::optional<Reply> reply = link->WaitReply(3, 10);
        QVERIFY(reply.has_value());
        QCOMPARE(reply->Payload()[0], std::uint8_t(0x10));
    }

    // Sends four of the five bytes in time and the last at 1300 ms, which has to lie past the end
    // of the wait. The failed wait empties the receiver, so the late byte is counted as the first
    // of a new reply and lands at index 0.
    void lateLastByteFailsAndIsGatheredAfresh()
    {
        const QByteArray reply = Frame(QByteArray::fromHex("10ab"));
        link->EnsureOpen();
        answerIn(10, reply.left(4));
        answerIn(1300, reply.right(1));
        QVERIFY(!link->WaitReply(3, 10));
        QCOMPARE(link->Receiver().RxCount, 0u);
        QTRY_COMPARE_WITH_TIMEOUT(link->Receiver().RxCount, 1u, 2000);
        QCOMPARE(link->Receiver().RxBuffer[0], std::uint8_t(reply.back()));
    }

    void completeReplyIsTakenWithoutWaiting()
    {
        link->EnsureOpen();
        pty->write(Frame(QByteArray::fromHex("10ab")));
        // The whole frame, 3 + 2 CRC bytes, must be in the receiver before the wait starts;
        // otherwise this would test an ordinary wait.
        QTRY_COMPARE(link->Receiver().RxCount, 5u);
        QVERIFY(link->WaitReply(3, 0));
    }

    void silentProgrammerTimesOutAfterOneSecond()
    {
        link->EnsureOpen();
        QElapsedTimer clock;
        clock.start();
        // CPU time is taken around the same stretch as the wall clock, so the two can be compared.
        // A loop polling without sleep would use about as much CPU as wall time and break the
        // limit of one half.
        const double cpuBefore = CpuSeconds();
        QVERIFY(!link->WaitReply(8, 10));
        const double wall = clock.elapsed() / 1000.0;
        const double cpu = CpuSeconds() - cpuBefore;
        qInfo("silent wait: %.3f s wall, %.4f s CPU (%.2f %% of one core)", wall, cpu, 100.0 * cpu / wall);
        QVERIFY2(wall >= 1.0 && wall < 2.0, qPrintable(QString::number(wall)));
        QVERIFY2(cpu < 0.5 * wall, "the wait must sleep, not spin");
    }

    // Only the "no chip" status echoing the read command means an empty socket;
    // any other frame where a data reply was awaited is a failed attempt.
    void statusCheckWantsTheNoChipStatusToThisCommand_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("noChip");
        QTest::newRow("no chip, echoing the read") << Frame(QByteArray::fromHex("2001")) << true;
        QTest::newRow("another status") << Frame(QByteArray::fromHex("2000")) << false;
        QTest::newRow("write error status") << Frame(QByteArray::fromHex("2002")) << false;
        QTest::newRow("no chip status echoing another command") << Frame(QByteArray::fromHex("3001")) << false;
        // The head of a data reply whose first two data bytes are its CRC.
        QTest::newRow("head of a data reply") << Frame(QByteArray::fromHex("2020")) + QByteArray(30, '\x55') << false;
        QTest::newRow("no chip with a bad CRC") << Frame(QByteArray::fromHex("2001")).left(4) + '\x00' << false;
    }
    // Each row is awaited as a data reply of 37 bytes: start byte, 34 of payload, CRC. Even the
    // longest row has only 5 + 30 = 35, so the wait fails every time, and NoChipRepliedTo then
    // judges what did arrive.
    void statusCheckWantsTheNoChipStatusToThisCommand()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, noChip);
        link->EnsureOpen();
        answerIn(10, reply);
        QVERIFY(!link->WaitReply(35, 3));
        QCOMPARE(link->NoChipRepliedTo(0x20), noChip);
    }

    // Three exchanges run on one open link, because what an earlier one leaves in the buffer is
    // the point of the test.
    void statusCheckJudgesOnlyThisExchange()
    {
        link->EnsureOpen();
        const QByteArray status = Frame(QByteArray::fromHex("2001"));
        // A whole status reply where a data reply was awaited: no chip.
        answerIn(10, status);
        QVERIFY(!link->WaitReply(35, 3));
        QVERIFY(link->NoChipRepliedTo(0x20));
        // Two bytes only: the rest of the buffer still holds that old reply, but
        // a programmer that said almost nothing has not reported an empty socket.
        answerIn(10, status.left(2));
        QVERIFY(!link->WaitReply(35, 3));
        QVERIFY(!link->NoChipRepliedTo(0x20));
        // The count is back to 0 after a failed wait, also in the first exchange where the status
        // was recognised, so NoChipRepliedTo cannot go by RxCount.
        QCOMPARE(link->Receiver().RxCount, 0u);
        // Noise, then a status reply arriving into the emptied area after the
        // wait gave up: what this exchange received was no status reply.
        answerIn(10, QByteArray(6, '\x55'));
        QVERIFY(!link->WaitReply(35, 3));
        pty->write(status);
        // All five bytes of a valid status must be in the buffer before the check, or a false
        // answer would show nothing.
        QTRY_COMPARE(link->Receiver().RxCount, 5u);
        QVERIFY(!link->NoChipRepliedTo(0x20));
    }

    // While the line is brought back in step, only a select's own reply ends
    // the reading; another 4-byte frame is a stale reply like any other.
    void scannerTellsASelectReplyByItsEcho_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("length");
        using Kind = ScannedReply::Kind;
        QTest::newRow("select reply") << Frame(QByteArray::fromHex("10")) << int(Kind::SelectReply) << 4;
        QTest::newRow("disconnect reply") << Frame(QByteArray::fromHex("01")) << int(Kind::Stale) << 4;
        QTest::newRow("status reply") << Frame(QByteArray::fromHex("2001")) << int(Kind::Stale) << 5;
        // A byte that cannot start a frame is skipped singly, though a 10 follows it: without '<'
        // in front, that is no echo.
        QTest::newRow("noise") << QByteArray::fromHex("0010") << int(Kind::Skip) << 1;
    }
    void scannerTellsASelectReplyByItsEcho()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(int, length);
        const ScannedReply scan = ScanReply(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), true);
        QCOMPARE(int(scan.What), kind);
        QCOMPARE(int(scan.Length), length);
    }

    // The reply comes at 100 ms, well inside the 250 ms drain, and must be thrown away.
    void drainDiscardsALateReply()
    {
        link->EnsureOpen();
        answerIn(100, Frame(QByteArray::fromHex("10ab")));
        link->DrainLine(std::chrono::milliseconds(250));
        QCOMPARE(link->Receiver().RxCount, 0u);
        // Turns the event loop for a while, so that bytes left over from the drain would get the
        // chance to show up in the receiver.
        QTest::qWait(100);
        QCOMPARE(link->Receiver().RxCount, 0u);
    }

    // A failed opening must reach the caller as a PortError and leave the port closed.
    void portThatDoesNotExistRaisesPortError()
    {
        port->SetPortName(QStringLiteral("/dev/does-not-exist-vetlis"));
        QVERIFY_THROWS_EXCEPTION(PortError, link->EnsureOpen());
        QVERIFY(!port->IsOpen());
    }

    // The buffer takes 512 bytes: 500 + 12 fills it to the last index, 511.
    void accumulatorLimits()
    {
        ReceiveState rx;
        QueuedBytes source;
        source.arrive(QByteArray(500, 'a'));
        AccumulateReceived(rx, source, 500);
        source.arrive(QByteArray(12, 'b'));
        AccumulateReceived(rx, source, 12);
        QCOMPARE(rx.RxCount, 512u);
        QCOMPARE(rx.RxBuffer[511], std::uint8_t('b'));

        // Winding the count back to 500 leaves the twelve b's in place at 500 to 511. Now 500 + 13
        // = 513 is one too many, and the whole chunk has to go: count unchanged, source emptied,
        // and index 500 still b rather than c.
        rx.RxCount = 500;
        source.arrive(QByteArray(13, 'c'));
        AccumulateReceived(rx, source, 13);
        QCOMPARE(rx.RxCount, 500u);
        QVERIFY(source.queue.empty());
        QCOMPARE(rx.RxBuffer[500], std::uint8_t('b'));
    }

    // While ReplyDone is set, waiting bytes must stay in the source, neither stored nor discarded.
    void accumulatorHoldsBytesWhileAReplyIsDone()
    {
        ReceiveState rx;
        rx.RxBuffer.fill(0x55);
        QueuedBytes source;
        rx.ReplyDone = true;
        source.arrive("xy");
        AccumulateReceived(rx, source, 2);
        QCOMPARE(rx.RxCount, 0u);
        rx.ReplyDone = false;
        source.arrive("z");
        // The count of 3 covers the two bytes held back and the new one, which have to come out in
        // order. The fourth byte still holds the 0x55 fill, so nothing was written past them.
        AccumulateReceived(rx, source, 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(rx.RxBuffer.data()), 4), QByteArray("xyz\x55"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LinkTest)
#include "tst_link.moc"
