// The command line against a vetlis-emu process that answers late or goes away:
// exit 0 only with the right bytes, and no reply of one run read by the next.
// vetlis-cli runs on the fast clock, and the replies come late by as much of
// it as they would on the wire's.

#include "CliProcess.h"
#include "tests/support/ToolsOnFastClock.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

using namespace clitest;
using vetlis::OnFastClock;

namespace {

// No two 32-byte blocks alike, so a block from the wrong address shows.
QByteArray DistinctBlocks(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i / 32) * 7 + i);
    return bytes;
}

// Replies late by the given time on the wire. Late ones in a row each wait
// behind the one before: 2.2 s each keeps them past the reply wait, and brings
// the last before the re-synchronising select has waited in silence four times,
// with room for a loaded machine's timers, which the fast clock does not shorten.
QStringList Late(int reply, int count, std::chrono::milliseconds late)
{
    return {QStringLiteral("--late"), QString::number(reply), QStringLiteral("--late-count"), QString::number(count),
            QStringLiteral("--late-by"), QString::number(late.count())};
}

} // namespace

class CliLateRepliesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    void init() { vetlis::test::RunToolsOnFastClock(); }

    // Requests are counted from the first select of the run.
    void readAndCompareKeepTheirBlocks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("read") << QStringLiteral("read");
        QTest::newRow("compare") << QStringLiteral("compare");
    }
    void readAndCompareKeepTheirBlocks()
    {
        QFETCH(QString, command);
        const QByteArray chip = DistinctBlocks(128);
        const QString contents = file(QStringLiteral("93c46-%1.bin").arg(command));
        WriteFile(contents, chip);
        EmulatorProcess emu(QStringList{"--family", "93", "--size", "46", "--load", contents} + Late(4, 2, OnFastClock(std::chrono::milliseconds(2200))));
        QVERIFY(!emu.path().isEmpty());
        const QString target = file(QStringLiteral("read-%1.bin").arg(command));
        const QString operand = command == QLatin1String("read") ? target : contents;
        const Run run = RunCli({"--port", emu.path(), "--family", "93", "--size", "46", command, "--yes", operand});
        QCOMPARE(run.ExitCode, 0);
        if (command == QLatin1String("read"))
            QCOMPARE(ReadFile(target), chip);
    }

    // The verify after a write whose end came late meets a clean line.
    void writeVerifyAfterALateEnd()
    {
        const QByteArray image = DistinctBlocks(128);
        const QString source = file(QStringLiteral("image.bin"));
        WriteFile(source, image);
        const QString saved = file(QStringLiteral("chip-after.bin"));
        {
            // 24C01: select, sixteen writes of 8 bytes; the last three answered late.
            EmulatorProcess emu(QStringList{"--family", "24", "--size", "01", "--save", saved} + Late(15, 3, OnFastClock(std::chrono::milliseconds(2200))));
            QVERIFY(!emu.path().isEmpty());
            const Run run = RunCli({"--port", emu.path(), "--family", "24", "--size", "01", "write", "--verify", source});
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Out + run.Err));
        }
        QCOMPARE(ReadFile(saved), image);
    }

    // A run that ended while a reply was still on its way, and a second run
    // started at once: the second must not read that reply as its own. On the
    // wire's clock: the second run is to start while the reply is on its way,
    // and starting a process takes no less time on the fast clock.
    void secondRunStartedAtOnce()
    {
        vetlis::test::RunToolsOnTheWiresClock();
        const QByteArray image = DistinctBlocks(128);
        const QString source = file(QStringLiteral("again.bin"));
        WriteFile(source, image);
        // The deselect that ends the write is answered 1.5 s late.
        EmulatorProcess emu(QStringList{"--family", "24", "--size", "01"} + Late(18, 1, std::chrono::milliseconds(1500)));
        QVERIFY(!emu.path().isEmpty());
        const QStringList chip{"--port", emu.path(), "--family", "24", "--size", "01"};
        QCOMPARE(RunCli(chip + QStringList{"write", source}).ExitCode, 0);
        const Run verify = RunCli(chip + QStringList{"compare", source});
        QVERIFY2(verify.ExitCode == 0, qPrintable(verify.Out + verify.Err));
    }

    void pulledCableIsNoLinkAtOnce()
    {
        EmulatorProcess emu({"--family", "24", "--size", "64", "--close-after", "10"});
        QVERIFY(!emu.path().isEmpty());
        QElapsedTimer clock;
        clock.start();
        const Run run = RunCli({"--port", emu.path(), "read", "--yes", file(QStringLiteral("pulled.bin"))});
        const qint64 elapsed = clock.elapsed();
        qInfo("pulled cable: exit %d after %lld ms", run.ExitCode, elapsed);
        QCOMPARE(run.ExitCode, 3);
        QVERIFY2(elapsed < 3000, "the tool must not wait out its attempts on a vanished terminal");
    }
};

QTEST_GUILESS_MAIN(CliLateRepliesTest)
#include "tst_cli_late_replies.moc"
