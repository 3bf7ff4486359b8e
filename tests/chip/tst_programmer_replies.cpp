// What the tool makes of each kind of reply a programmer can give, played by a
// scripted programmer on a real pseudo-terminal: the outcome, the one message,
// and the requests that went out.

#include "chip/ChipCatalogue.h"
#include "chip/Messages.h"
#include "chip/Operations.h"
#include "link/ComPort.h"
#include "link/SerialProgrammer.h"

#include "RecordingUi.h"
#include "ScriptedProgrammer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace vetlis;

namespace {

// Rows give a reply as its payload in hex, two digits to a byte with the command first: "2103"
// becomes 0x21 0x03 before Frame makes it a reply. Rows therefore differ in payload alone.
QByteArray ReplyFrame(const char* hexPayload)
{
    return ScriptedProgrammer::Frame(QByteArray::fromHex(hexPayload));
}

// Both replies carry the command 0x10 but differ in length: one payload byte after a select, two
// after a deselect. The row that answers a deselect with SelectOk rests on that difference.
const QByteArray SelectOk = ReplyFrame("10");
const QByteArray DeselectOk = ReplyFrame("1000");

// The operation of a row, on a 24C01 (128 bytes, 8-byte pages) with one page
// of image loaded.
struct Run {
    // Declared ahead of programmer, whose initialiser uses it: members are built in the order they
    // are declared.
    ComPort port;
    SerialProgrammer programmer{port};
    RecordingUi ui;
    ChipParameters chip;
    MemoryImage image;
    QTemporaryDir dir;

    explicit Run(const QString& portPath)
    {
        port.SetPortName(portPath);
        SelectFamily(chip, 0);
        SelectSize(chip, 0, 0);
        image.FillForLoad();
        // One 8-byte page makes a complete write a single request, so a second 21 in a row's
        // summary would mean a retry.
        image.ImageEnd = 8;
    }
};

using Operation = std::function<Outcome(Run&)>;

Outcome Write(Run& run) { return WriteChip(run.programmer, run.chip, run.image, run.ui); }
Outcome AskIdentity(Run& run) { return IdentifyProgrammer(run.programmer, run.ui); }
Outcome Read(Run& run)
{
    const std::string target = run.dir.filePath(QStringLiteral("chip.bin")).toStdString();
    return ReadChip(run.programmer, run.chip, run.image, target, ReplaceTarget::WithoutAsking,
                    [] { return ImageFormat::PlainBinary; }, run.ui);
}
// The port has not been opened here and Done is this function's own constant, so the row proves
// its point through the empty request summary and the absence of messages.
Outcome CloseOnClosedPort(Run& run)
{
    run.programmer.Deselect();
    return Outcome::Done;
}

} // namespace

// QTest stores row values through the meta-type system, so addColumn and QFETCH need these types
// declared to it.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Outcome)

class ProgrammerRepliesTest : public QObject {
    Q_OBJECT

private slots:
    void eachReplyHasItsMeaning_data()
    {
        // The script answers requests in turn, an empty array standing for silence. The requests
        // column lists commands in hex, select and deselect with their argument, as 10:01 and
        // 10:00. atLeastMs is a lower bound; 0 claims nothing about time.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QList<QByteArray>>("script");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<int>("atLeastMs");

        const QStringList done{MsgDone};
        QTest::newRow("write status 0x00: written")
            << Operation(Write) << QList{SelectOk, ReplyFrame("2100"), DeselectOk} << Outcome::Done << done << "10:01 21 10:00" << 0;
        QTest::newRow("write status 0x03: written")
            << Operation(Write) << QList{SelectOk, ReplyFrame("2103"), DeselectOk} << Outcome::Done << done << "10:01 21 10:00" << 0;
        QTest::newRow("write status 0xff: written")
            << Operation(Write) << QList{SelectOk, ReplyFrame("21ff"), DeselectOk} << Outcome::Done << done << "10:01 21 10:00" << 0;
        QTest::newRow("write status 0x01: no chip, not retried")
            << Operation(Write) << QList{SelectOk, ReplyFrame("2101"), DeselectOk} << Outcome::NoChip << QStringList{MsgNoChip}
            << "10:01 21 10:00" << 0;
        QTest::newRow("write status 0x02: write error, not retried")
            << Operation(Write) << QList{SelectOk, ReplyFrame("2102"), DeselectOk} << Outcome::Failed
            << QStringList{MsgWriteError} << "10:01 21 10:00" << 0;
        // The one-byte frame is not taken for the two-byte deselect reply, so the wait runs out.
        // The outcome is still Done, because the page's own status had already come.
        QTest::newRow("deselect answered with a select-length frame: a full second, then closed")
            << Operation(Write) << QList{SelectOk, ReplyFrame("2100"), SelectOk} << Outcome::Done << done << "10:01 21 10:00"
            << 1000;
        QTest::newRow("no answer to the select: deselected all the same")
            << Operation(Write) << QList{QByteArray(), DeselectOk} << Outcome::NoLink << QStringList{MsgNoLink}
            << "10:01 10:00" << 1000;
        QTest::newRow("read answered by a status reply: no chip, sent once, taken when whole")
            << Operation(Read) << QList{SelectOk, ReplyFrame("2001"), DeselectOk} << Outcome::NoChip << QStringList{MsgNoChip}
            << "10:01 20 10:00" << 0;
        QTest::newRow("identify unanswered: disconnect still sent")
            << Operation(AskIdentity) << QList{QByteArray(), ReplyFrame("01")} << Outcome::NoLink << QStringList{MsgNoLink}
            << "02 01" << 1000;
        // After the command byte 02, the bytes 00 10 are shown as version 0.10 and the next four
        // as the serial number, in hex with leading zeros kept.
        QTest::newRow("identification digits")
            << Operation(AskIdentity) << QList{ReplyFrame("020010ff000a7f"), ReplyFrame("01")} << Outcome::Done
            << QStringList{QStringLiteral("Ветлис\n\nВерсия: 0.10\n\nСерийный номер: ff 00 0a 7f")} << "02 01" << 0;
        QTest::newRow("close on a closed port sends nothing")
            << Operation(CloseOnClosedPort) << QList<QByteArray>{} << Outcome::Done << QStringList{} << "" << 0;
    }
    void eachReplyHasItsMeaning()
    {
        QFETCH(Operation, operation);
        QFETCH(QList<QByteArray>, script);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, messages);
        QFETCH(QString, requests);
        QFETCH(int, atLeastMs);

        ScriptedProgrammer programmer(script);
        // Made after programmer, whose terminal must exist before it can be named, and destroyed
        // before it, since locals go in reverse order.
        auto run = std::make_unique<Run>(programmer.terminalPath());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(operation(*run), outcome);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(run->ui.texts(), messages);
        QVERIFY(!run->port.IsOpen());
        // Anything else the tool might still send has had time to arrive.
        QTest::qWait(50);
        QCOMPARE(programmer.requestSummary(), requests);
        QVERIFY2(elapsed >= atLeastMs, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(ProgrammerRepliesTest)
#include "tst_programmer_replies.moc"
