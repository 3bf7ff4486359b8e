#include "ProduceSupport.h"

#include "emulator/Emulator.h"
#include "tests/support/ToolsOnFastClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// A production line left running: programmers that miss a reply or are
// unplugged, a quick operator, a full disk, a second Ctrl-C, records that
// must not be shared or mistaken. vetlis-cli produce as its own process, the
// emulated programmers in this one; the tool, the programmers' chip swaps and
// their late replies on the fast clock, the wire's pace as it is.

namespace {

using namespace vetlis::test;
using vetlis::emu::Emulator;
using vetlis::emu::Faults;
using vetlis::OnFastClock;

// Writes of address 0: one per time a chip is written.
int FirstBlockWrites(const Emulator& programmer)
{
    int writes = 0;
    // The length is tested first because bytes 3 and 4 are read; shorter requests are passed over.
    // Both address bytes must be zero, so later blocks of the same chip do not count.
    for (const auto& request : programmer.requests())
        if (request.size() > 4 && request[1] == WriteCommand24 && request[3] == 0 && request[4] == 0)
            ++writes;
    return writes;
}

} // namespace

// Lets a Faults value be stored in a QVariant, which is how addColumn<Faults> and QFETCH carry it
// from a data row into the test. The macro has to stand at global scope, outside the namespace
// above.
Q_DECLARE_METATYPE(vetlis::emu::Faults)

class ProduceFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
    QString chipsFolder() const { return dir.filePath(QStringLiteral("chips")); }

    // The time the socket stays empty is scaled like the tool's own clock, so a chip swap keeps
    // its length relative to the tool's waits. Each call returns a new value, which a test may
    // alter before it builds the Emulator.
    vetlis::emu::Options ProgrammerOptions(int index) const
    {
        vetlis::emu::Options options = LineProgrammer(index, chipsFolder());
        options.EmptyFor = OnFastClock(options.EmptyFor);
        return options;
    }

    // The extra options go last, after the port, so a test can add records and a count without
    // repeating the chip type. The port may be a terminal's path or a symbolic link to one.
    QStringList Arguments(const QString& port, const QStringList& more) const
    {
        return QStringList{"--family", "24", "--size", "02", "produce", file("image.bin"), "--port", port} + more;
    }
    // A four-byte serial field whose numbers start at 1, as long as no counter file exists yet.
    // Once the file is there, it decides the next number and the 1 given here no longer counts.
    QStringList Records() const { return {"--serial", "0x10:4:1", "--log", file("log.csv"), "--counter", file("counter")}; }

    // ExitCode stays -1 for a run that crashed or had to be killed, so such a run cannot match an
    // exit code the tests expect.
    struct Finished {
        int ExitCode = -1;
        QString Out;
        QString Err;
    };
    // Blocks until the tool ends or the time is up. A run past its time is killed, and the second
    // wait then collects it before its output is read; after a normal end that wait returns at
    // once. inChild runs in the child between fork and exec, so it may only make calls that are
    // allowed there, such as signal and setrlimit.
    static Finished Produce(const QStringList& arguments, int timeoutMs = 120000,
                            const std::function<void()>& inChild = {})
    {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.start(Cli, arguments);
        if (!process.waitForFinished(timeoutMs))
            process.kill();
        process.waitForFinished();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // One string per log row in the file's order, such as "1 ok" or "1 stopped". Comparing the
    // whole list therefore also catches a row too many, a missing row or a wrong order.
    static QStringList Results(const QList<LogLine>& log)
    {
        QStringList results;
        for (const LogLine& line : log)
            results.append(line.Serial + QLatin1Char(' ') + line.Result);
        return results;
    }

    // The qualified name is needed: inside the class, a plain SavedChips would find this member
    // and not the helper that takes a folder.
    QStringList SavedChips() const { return vetlis::test::SavedChips(chipsFolder()); }

private slots:
    void init()
    {
        RunToolsOnFastClock();
        QDir(chipsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(chipsFolder()));
        for (const char* name : {"log.csv", "log-2.csv", "counter", "counter-2", "link", "fifo"})
            QFile::remove(file(QString::fromLatin1(name)));
        QFile image(file("image.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(TestImage());
    }

    // Replies counted from 1: identify, disconnect; the first look (select,
    // read, deselect); the write's select is the 6th; 32 pages and the
    // deselect; the verify's select is the 40th.
    void oneLostReplyCostsNoProgrammer_data()
    {
        QTest::addColumn<Faults>("faults");
        Faults dropSixth;
        dropSixth.DropReply = 6;
        Faults dropVerifySelect;
        // The write's select is reply 6, its 32 pages are replies 7 to 38 and the deselect is 39,
        // which puts the verify's select at 40. Any change to the order or number of requests
        // moves these positions.
        dropVerifySelect.DropReply = 40;
        Faults lateIdentification;
        lateIdentification.LateReply = 1;
        // The delay is scaled with the tool's clock, so it stays as long in relation to the tool's
        // reply timeout as 1.5 s is on the wire's clock.
        lateIdentification.LateBy = OnFastClock(lateIdentification.LateBy);
        Faults lateLook;
        lateLook.LateReply = 4;
        lateLook.LateBy = OnFastClock(lateLook.LateBy);
        QTest::newRow("the write's select dropped") << dropSixth;
        QTest::newRow("the verify's select dropped") << dropVerifySelect;
        QTest::newRow("the identification 1.5 s late on the wire's clock") << lateIdentification;
        QTest::newRow("the first look's read 1.5 s late on the wire's clock") << lateLook;
    }
    // Two chips are asked for, so the line has to carry on after the fault and not merely survive
    // it.
    void oneLostReplyCostsNoProgrammer()
    {
        QFETCH(Faults, faults);
        vetlis::emu::Options options = ProgrammerOptions(1);
        options.Fault = faults;
        Emulator programmer(options);
        const Finished run = Produce(Arguments(QString::fromStdString(programmer.portPath()), Records() + QStringList{"--count", "2"}));
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out + run.Err));
        // The exit code alone would not do: a programmer that is lost and then found again can
        // also end with 0, as the unplugging test shows.
        QVERIFY2(!run.Out.contains(QStringLiteral(": lost: ")), qPrintable(run.Out));
        QCOMPARE(Results(ReadLog(file("log.csv"))), (QStringList{"1 ok", "2 ok"}));
        // Guards the counted positions: if the faulty reply were never reached, the checks above
        // would pass without having tested anything.
        QVERIFY(programmer.counters().FaultsInjected > 0);
    }

    void unpluggedProgrammerIsFoundAgain()
    {
        vetlis::emu::Options options = ProgrammerOptions(1);
        options.SymlinkPath = file("link").toStdString();
        auto programmer = std::make_unique<Emulator>(options);
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Cli, Arguments(file("link"), Records() + QStringList{"--count", "3"}));
        QVERIFY(WaitFor([&] { return ReadLog(file("log.csv")).size() >= 1; }, 60000));
        // The cable pulled, and put back a moment later: a new terminal behind the same name.
        programmer.reset();
        QThread::msleep(static_cast<unsigned long>(OnFastClock(std::chrono::milliseconds(1500)).count()));
        QFile::remove(file("link"));
        programmer = std::make_unique<Emulator>(options);
        QVERIFY(process.waitForFinished(90000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(process.exitCode() == 0, qPrintable(out + process.readAllStandardError()));
        QVERIFY2(out.contains(QStringLiteral(": lost: ")), qPrintable(out));
        int passed = 0;
        for (const LogLine& line : ReadLog(file("log.csv")))
            passed += line.Result == QLatin1String("ok") ? 1 : 0;
        QCOMPARE(passed, 3);
    }

    // Two runs on one programmer would write each other's chips: the port is
    // the first run's from its start to its end, and the second is refused at
    // its start, naming the holder, before it makes a counter or a log.
    void secondRunOnOnePortIsRefusedAtItsStart()
    {
        vetlis::emu::Options options = ProgrammerOptions(1);
        options.Paced = true;
        options.SymlinkPath = file("link").toStdString();
        Emulator programmer(options);
        QProcess first;
        first.setStandardInputFile(QProcess::nullDevice());
        first.start(Cli, Arguments(file("link"), Records() + QStringList{"--count", "3"}));
        QVERIFY(WaitFor([&] { return ReadLog(file("log.csv")).size() >= 1; }, 60000));
        // Between two chips, when each look once let the port go, and by the
        // device's own name as well as by the link.
        for (const QString& port : {file("link"), QString::fromStdString(programmer.portPath())}) {
            const Finished second = Produce(Arguments(port, {"--serial", "0x10:4:5000", "--counter", file("counter-2"),
                                                             "--log", file("log-2.csv"), "--count", "1"}),
                                            20000);
            QCOMPARE(second.ExitCode, 4);
            QVERIFY2(second.Err.contains(QStringLiteral("занят другой программой: vetlis-cli (процесс %1)")
                                             .arg(first.processId())),
                     qPrintable(second.Err));
            QVERIFY(!QFileInfo::exists(file("counter-2")));
            QVERIFY(!QFileInfo::exists(file("log-2.csv")));
        }
        QVERIFY(first.waitForFinished(90000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(Results(ReadLog(file("log.csv"))), (QStringList{"1 ok", "2 ok", "3 ok"}));
        QSet<quint32> numbers;
        for (const QString& chip : SavedChips())
            numbers.insert(SerialIn(ReadFile(chip)));
        QCOMPARE(numbers, (QSet<quint32>{1, 2, 3}));
        // The port is free again once the run is over.
        const Finished after = Produce(Arguments(file("link"), {"--count", "1"}), 30000);
        QVERIFY2(after.ExitCode == 0, qPrintable(after.Out + after.Err));
    }

    // Another programmer behind the lost one's name writes nothing: the
    // station says so (its status line and a line of its own), and goes on
    // once the one on record is back.
    void anotherProgrammerAtThePortWritesNothing()
    {
        vetlis::emu::Options own = ProgrammerOptions(1);
        own.SymlinkPath = file("link").toStdString();
        vetlis::emu::Options other = ProgrammerOptions(2);
        other.SymlinkPath = own.SymlinkPath;
        auto programmer = std::make_unique<Emulator>(own);
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Cli, Arguments(file("link"), Records() + QStringList{"--count", "3"}));
        QVERIFY(WaitFor([&] { return ReadLog(file("log.csv")).size() >= 1; }, 60000));
        programmer.reset();
        QFile::remove(file("link"));
        auto stranger = std::make_unique<Emulator>(other);
        QString out;
        QVERIFY(WaitFor([&] {
            process.waitForReadyRead(50);
            out += QString::fromUtf8(process.readAllStandardOutput());
            return out.contains(QStringLiteral("another programmer answers at the port: 00 1c a5 02, not 00 1c a5 01"));
        }, 60000));
        // Looked at again and again, never written.
        QVERIFY2(WaitFor([&] { return stranger->requests().size() > 8; }, 20000),
                 qPrintable(out + QString::number(stranger->requests().size())));
        QVERIFY(!HasWritten(*stranger));
        QVERIFY(process.state() == QProcess::Running);
        stranger.reset();
        QFile::remove(file("link"));
        programmer = std::make_unique<Emulator>(own);
        QVERIFY(process.waitForFinished(90000));
        out += QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(process.exitCode() == 0, qPrintable(out + process.readAllStandardError()));
        QCOMPARE(Results(ReadLog(file("log.csv"))).size(), 3);
        for (const LogLine& line : ReadLog(file("log.csv")))
            QCOMPARE(line.Result, QStringLiteral("ok"));
        for (const QString& chip : SavedChips())
            QVERIFY2(QFileInfo(chip).fileName().startsWith(QStringLiteral("chip-001ca501")), qPrintable(chip));
    }

    void quickOperatorNeverHangsTheStation()
    {
        // The socket is never seen empty: a blank chip is in as soon as the
        // written one is out.
        vetlis::emu::Options options = ProgrammerOptions(1);
        options.EmptyFor = std::chrono::milliseconds(0);
        Emulator programmer(options);
        // If the station waited for an empty socket it would never go on; the 40 s limit turns
        // that into a kill and an exit code of -1.
        const Finished run =
            Produce(Arguments(QString::fromStdString(programmer.portPath()), Records() + QStringList{"--count", "3"}), 40000);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out + run.Err));
        QCOMPARE(Results(ReadLog(file("log.csv"))), (QStringList{"1 ok", "2 ok", "3 ok"}));
        // The numbers are read from the chips themselves, which shows what was really written,
        // independently of what the log claims.
        QSet<quint32> numbers;
        for (const QString& chip : SavedChips())
            numbers.insert(SerialIn(ReadFile(chip)));
        QCOMPARE(numbers, (QSet<quint32>{1, 2, 3}));
        // Each chip written once: the third is still in the socket.
        QCOMPARE(FirstBlockWrites(programmer), 3);
    }

    void chipPassesOnlyOnceOnRecord()
    {
        Emulator programmer(ProgrammerOptions(1));
        // The log may not grow past a few lines, as on a full disk.
        const Finished run = Produce(
            Arguments(QString::fromStdString(programmer.portPath()), Records() + QStringList{"--count", "20"}), 120000, [] {
                // A write past the limit raises SIGXFSZ, which by default ends the process.
                // Ignored, it makes the write fail with "File too large" instead, the error the
                // tool has to report. Both the ignored signal and the limit survive the exec.
                std::signal(SIGXFSZ, SIG_IGN);
                // The limit holds for each file by itself: 500 bytes are soon used up by the
                // growing log, while the small counter file stays below. Soft and hard limit are
                // equal, so the tool cannot raise it again without privileges.
                const rlimit limit{500, 500};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains(QStringLiteral("File too large")), qPrintable(run.Err));
        QVERIFY2(run.Err.contains(QStringLiteral("no further chip starts")), qPrintable(run.Err));
        // The total must match the rows that reached the log. If seven ok rows fitted, the summary
        // has to say "total: 7 passed", even if an eighth chip was written whose row failed.
        int logged = 0;
        for (const LogLine& line : ReadLog(file("log.csv")))
            logged += line.Result == QLatin1String("ok") ? 1 : 0;
        QVERIFY(logged > 0);
        QVERIFY2(run.Out.contains(QStringLiteral("total: %1 passed").arg(logged)), qPrintable(run.Out));
    }

    void secondStopEndsASilentProgrammerAtOnce()
    {
        vetlis::emu::Options options = ProgrammerOptions(1);
        options.Paced = true;
        Emulator programmer(options);
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Cli, Arguments(QString::fromStdString(programmer.portPath()), Records()));
        // The programmer falls silent only once a chip is being written, so the first Ctrl-C meets
        // a chip in progress that can no longer finish.
        QVERIFY(WaitFor([&] { return HasWritten(programmer); }, 60000));
        Faults silent;
        silent.Silent = true;
        programmer.setFaults(silent);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        // Signals of one kind do not queue: a second SIGINT sent while the first is still pending
        // would merge with it. The pause gives the tool time to take the first.
        QThread::msleep(20);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        // Within a second; the bound leaves room for a loaded machine.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(process.exitCode(), 3);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral(": lost: ")), qPrintable(out));
        // The interrupted chip keeps its number on record, as stopped and not as ok.
        QCOMPARE(Results(ReadLog(file("log.csv"))), QStringList{"1 stopped"});
    }

    // A programmer silent from the start is asked three times, a second each,
    // on the wire's own clock: a stop ends that round at once.
    void secondStopEndsTheFirstIdentifyRoundAtOnce()
    {
        RunToolsOnTheWiresClock();
        vetlis::emu::Options options = ProgrammerOptions(1);
        options.Fault.Silent = true;
        Emulator programmer(options);
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Cli, Arguments(QString::fromStdString(programmer.portPath()), Records()));
        QVERIFY(WaitFor([&] { return !programmer.requests().empty(); }, 20000));
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QThread::msleep(20);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        // Within a second; the bound leaves room for a loaded machine.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(process.exitCode(), 3);
        QVERIFY(ReadLog(file("log.csv")).isEmpty());
    }

    // A new log's name starts no numbers again: the counter is named, never
    // found by the log's name; a counter lost beside a log that holds its
    // numbers gives none of them again.
    void aNewLogNameCannotRestartTheNumbers()
    {
        Emulator programmer(ProgrammerOptions(1));
        const QString port = QString::fromStdString(programmer.portPath());
        const QStringList numbered{"--serial", "0x10:4:1", "--count", "1"};
        QCOMPARE(Produce(Arguments(port, numbered + QStringList{"--log", file("log.csv"), "--counter", file("counter")}))
                     .ExitCode,
                 0);
        QCOMPARE(Produce(Arguments(port, numbered + QStringList{"--log", file("log-2.csv"), "--counter", file("counter")}))
                     .ExitCode,
                 0);
        QCOMPARE(Results(ReadLog(file("log.csv"))), QStringList{"1 ok"});
        QCOMPARE(Results(ReadLog(file("log-2.csv"))), QStringList{"2 ok"});
        const Finished withoutCounter = Produce(Arguments(port, numbered + QStringList{"--log", file("log-3.csv")}));
        QCOMPARE(withoutCounter.ExitCode, 64);
        QVERIFY2(withoutCounter.Err.contains(QStringLiteral("--serial needs --counter")), qPrintable(withoutCounter.Err));
        QVERIFY(!QFile::exists(file("log-3.csv")));

        QVERIFY(QFile::remove(file("counter")));
        const Finished refused =
            Produce(Arguments(port, numbered + QStringList{"--log", file("log-2.csv"), "--counter", file("counter")}));
        QCOMPARE(refused.ExitCode, 4);
        QVERIFY2(refused.Err.contains(QStringLiteral("already holds serial number 2")), qPrintable(refused.Err));
        QCOMPARE(Results(ReadLog(file("log-2.csv"))), QStringList{"2 ok"});
    }

    void counterAndLogInOneFileAreRefused_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("one name") << false;
        QTest::newRow("a hard link") << true;
    }
    void counterAndLogInOneFileAreRefused()
    {
        QFETCH(bool, hardLink);
        QFile counter(file("counter"));
        QVERIFY(counter.open(QIODevice::WriteOnly));
        counter.write("1000\n");
        counter.close();
        QString log = file("counter");
        // A hard link gives the file a second name, so comparing paths would not notice it; the
        // two have to be recognised as the same file on disk.
        if (hardLink) {
            log = file("link");
            QCOMPARE(::link(qPrintable(file("counter")), qPrintable(log)), 0);
        }
        Emulator programmer(ProgrammerOptions(1));
        const Finished run = Produce(Arguments(QString::fromStdString(programmer.portPath()),
                                               {"--serial", "0x10:4:1", "--counter", file("counter"), "--log", log, "--count", "1"}));
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains(QStringLiteral("are one file")), qPrintable(run.Err));
        // Neither file nor programmer may have been touched: the counter keeps its exact bytes,
        // and no request was sent.
        QCOMPARE(ReadFile(file("counter")), QByteArray("1000\n"));
        QVERIFY(programmer.requests().empty());
    }

    void recordsThatCannotServeAreRefusedAtStart_data()
    {
        QTest::addColumn<QByteArray>("counter");
        QTest::addColumn<bool>("fifoLog");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("exitCode");
        // A field used up is the line's planned end, told apart from a file that cannot be used.
        QTest::newRow("a counter past the field's width")
            << QByteArray("4294967296\n") << false << "more than the serial number field takes" << 6;
        QTest::newRow("a log that is a FIFO") << QByteArray() << true << "is not a regular file" << 4;
    }
    // Both rows must fail before the line starts, which is why standard output has to be empty and
    // the programmer must have received nothing.
    void recordsThatCannotServeAreRefusedAtStart()
    {
        QFETCH(QByteArray, counter);
        QFETCH(bool, fifoLog);
        QFETCH(QString, reason);
        QFETCH(int, exitCode);
        // Only the first row seeds a counter. Its 4294967296 is one more than 4294967295, the
        // largest number four bytes hold.
        if (!counter.isEmpty()) {
            QFile file_(file("counter"));
            QVERIFY(file_.open(QIODevice::WriteOnly));
            file_.write(counter);
        }
        QString log = file("log.csv");
        // Opening a FIFO for writing can block until someone reads from it. Should the tool hang
        // there, the 20 s limit of this run ends it and the exit code does not match.
        if (fifoLog) {
            log = file("fifo");
            QCOMPARE(::mkfifo(qPrintable(log), 0644), 0);
        }
        Emulator programmer(ProgrammerOptions(1));
        const Finished run = Produce(Arguments(QString::fromStdString(programmer.portPath()),
                                               {"--serial", "0x10:4:1", "--counter", file("counter"), "--log", log}),
                                     20000);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY2(run.Err.contains(reason), qPrintable(run.Err));
        QVERIFY2(run.Out.isEmpty(), qPrintable(run.Out));
        QVERIFY(programmer.requests().empty());
    }

    void startsThatWouldHarmAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the log is the image")
            << QStringList{"--emulate=24:02", "produce", file("image.bin"), "--log", file("image.bin")} << "is the image";
        QTest::newRow("the log is a hard link to the image")
            << QStringList{"--emulate=24:02", "produce", file("image.bin"), "--log", file("image-link.bin")}
            << "is the image";
        QTest::newRow("chips taken out into no folder")
            << QStringList{"--emulate=24:02", "--take-out", file("nowhere"), "produce", file("image.bin"), "--count", "1"}
            << "is no folder";
    }
    void startsThatWouldHarmAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const QByteArray image = ReadFile(file("image.bin"));
        QFile::remove(file("image-link.bin"));
        QCOMPARE(::link(qPrintable(file("image.bin")), qPrintable(file("image-link.bin"))), 0);
        const Finished run = Produce(arguments, 20000);
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains(reason), qPrintable(run.Err));
        QCOMPARE(ReadFile(file("image.bin")), image);
        QVERIFY(!QFileInfo::exists(file("nowhere")));
    }

    // A counter deleted under a running line gives no further number: the
    // line stops before the next chip, naming it; a new run there would start again.
    void counterDeletedDuringARunStopsTheLine()
    {
        // No --count is given, so the line has no end of its own and stops only because the
        // counter disappears. Two log rows are awaited first, to be sure that numbers are already
        // being handed out.
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Cli, {"--emulate=24:02", "--programmers", "2", "--take-out", chipsFolder(), "produce",
                            file("image.bin"), "--serial", "0x10:4:1000", "--counter", file("counter"), "--log",
                            file("log.csv")});
        QVERIFY(WaitFor([&] { return ReadLog(file("log.csv")).size() >= 2; }, 60000));
        QVERIFY(QFile::remove(file("counter")));
        QVERIFY(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAll());
        QCOMPARE(process.exitCode(), 4);
        QVERIFY2(output.contains(file("counter")) && output.contains(QStringLiteral("deleted or replaced")), qPrintable(output));
        // The tool must not put the file back: a counter created anew could let a later run start
        // at 1000 again.
        QVERIFY(!QFile::exists(file("counter")));
    }

    // A serial field near its end says so at the start.
    void fewNumbersLeftAreNoted()
    {
        const Finished run = Produce({"--emulate=24:02", "produce", file("image.bin"), "--serial", "0x10:1:250",
                                      "--counter", file("counter"), "--count", "1"});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Err.contains(QStringLiteral("note: only 6 serial numbers are left (the last is 255; then --serial 0x0010:1:250:le is full (1 bytes))")),
                 qPrintable(run.Err));
    }

    // The field's last number ends the line with an exit of its own, during
    // a run and at the next start, not as a counter file that cannot be kept.
    void theFieldsEndHasItsOwnExit()
    {
        // Five chips are asked for, but only 254 and 255 fit into one byte, so the third finds no
        // number. Both chips that got one must still pass and be logged.
        const Finished run = Produce({"--emulate=24:02", "produce", file("image.bin"), "--serial", "0x10:1:254",
                                      "--counter", file("counter"), "--log", file("log.csv"), "--count", "5"});
        QCOMPARE(run.ExitCode, 6);
        QVERIFY2((run.Out + run.Err).contains(QStringLiteral("no serial numbers left")), qPrintable(run.Out + run.Err));
        QStringList passed;
        for (const LogLine& line : ReadLog(file("log.csv")))
            if (line.Result == QLatin1String("ok"))
                passed.append(line.Serial);
        QCOMPARE(passed, (QStringList{"254", "255"}));

        // The counter now stands past 255 and overrides the 254 given here, so this start is
        // refused even for a single chip.
        const Finished again = Produce({"--emulate=24:02", "produce", file("image.bin"), "--serial", "0x10:1:254",
                                        "--counter", file("counter"), "--log", file("log.csv"), "--count", "1"});
        QCOMPARE(again.ExitCode, 6);
        QVERIFY2(again.Err.contains(QStringLiteral("no serial numbers left")), qPrintable(again.Err));
    }
};

// Provides a main() with a QCoreApplication, so no display is needed. The include after it brings
// in the meta-object code, which has to be compiled here because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(ProduceFaultsTest)
#include "tst_produce_faults.moc"
