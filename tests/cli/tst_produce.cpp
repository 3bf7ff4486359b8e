/*
 * Runs the command-line tool as a child process and judges it by what it leaves behind: exit code,
 * output, log, counter file and the chips taken out of the sockets. In a usual scenario Programmer
 * makes the emulators, Arguments turns their ports into a command line, and Produce runs that to
 * its end. Scenarios that must step in halfway start a QProcess themselves and wait until an
 * emulator has been written to, or the log has grown, before they send a signal or change a fault.
 * The scenarios share one temporary folder, and init resets the chips, log, counter and image in
 * it before each of them.
 */
#include "ProduceSupport.h"

#include "emulator/Emulator.h"
#include "tests/support/ToolsOnFastClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

// The production line end to end: vetlis-cli produce as its own process, the
// emulated programmers in this one, each on its own pseudo-terminal. The tool
// and the programmers' chip swaps run on the fast clock; the wire's pace stays.

namespace {

using namespace vetlis::test;
using vetlis::emu::Emulator;
using vetlis::emu::Faults;

} // namespace

// The exit codes pinned here for produce: 0 when the run ends as asked, 2 when a chip failed or
// was cut short, 3 when a programmer was lost, 4 when the start is refused over its records or
// image, 6 when the numbers have run out, 64 for a wrong command line. A change to one of them
// shows up in several scenarios.
class ProduceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
    QString chipsFolder() const { return dir.filePath(QStringLiteral("chips")); }

    // Paced programmers take a chip's own page write time on top of the
    // line's: a chip's write lasts a quarter of a second, ample for the test
    // to act as it begins.
    std::unique_ptr<Emulator> Programmer(int index, bool paced = false, Faults faults = {})
    {
        // The index tells the programmers of one line apart; scenarios with several give each its
        // own.
        vetlis::emu::Options options = LineProgrammer(index, chipsFolder());
        // The time a socket stays empty between two chips shrinks along with the tool's clock.
        // Left at its full length it would be out of step with a tool that runs faster.
        options.EmptyFor = vetlis::OnFastClock(options.EmptyFor);
        options.Paced = paced;
        // Puts back the default page write time in place of the one LineProgrammer chose, so that
        // a paced chip takes long enough to be caught in the middle.
        options.PageWriteTime = vetlis::emu::Options{}.PageWriteTime;
        options.Fault = faults;
        // Held by pointer, so a reference to one emulator stays good while the vector around it
        // grows.
        return std::make_unique<Emulator>(options);
    }

    QStringList Arguments(const std::vector<std::unique_ptr<Emulator>>& line, const QStringList& more)
    {
        // The chip is fixed to family 24, size 02, and the image to the one init writes. Scenarios
        // that need another chip build their own command line.
        QStringList arguments{"--family", "24", "--size", "02", "produce", file("image.bin")};
        for (const auto& programmer : line)
            arguments << "--port" << QString::fromStdString(programmer->portPath());
        // What a scenario adds comes last and may hold a further --port, as the one with two names
        // for a programmer does.
        return arguments + more;
    }

    // ExitCode stays -1 for a process that crashed or had to be killed, so such a run matches none
    // of the codes the scenarios expect. Out holds standard output first and standard error after
    // it, not in the order they were written.
    struct Finished {
        int ExitCode = -1;
        QString Out;
    };
    // Blocks until the tool has ended, without running an event loop in this thread; the emulators
    // of this process must be able to answer meanwhile. Use it for runs that end by themselves,
    // through --count, a refusal or the last number.
    Finished Produce(const QStringList& arguments)
    {
        QProcess process;
        // With the null device as input, a tool that reads from it meets the end of the file at
        // once instead of waiting on the terminal the test was started from.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Cli, arguments);
        // A hung tool costs two minutes and then fails its scenario, rather than holding up the
        // whole test program.
        if (!process.waitForFinished(120000))
            process.kill();
        // After a kill the process still has to be waited for before its exit status can be read.
        // When it had already ended, this returns at once.
        process.waitForFinished();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
    }

    // The qualified name is needed: inside the class the member hides the function of the same
    // name.
    QStringList SavedChips() const { return vetlis::test::SavedChips(chipsFolder()); }

private slots:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the numbers of the one before. Files of other names, such as fields.counter or bad-log, are
    // not touched here; the scenarios that make them clear them.
    void init()
    {
        // Undoes the faster clock that a scenario may have chosen before.
        RunToolsOnFastClock();
        QDir(chipsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(chipsFolder()));
        // With the counter gone, a run starts at the START of its own --serial; a counter left
        // over would go on from the last scenario's number.
        for (const char* name : {"log.csv", "counter"})
            QFile::remove(file(QString::fromLatin1(name)));
        // The file is closed, and with that flushed, when image goes out of scope at the end of
        // init, before a tool reads it.
        QFile image(file("image.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(TestImage());
    }

    void threeProgrammersNineChips()
    {
        std::vector<std::unique_ptr<Emulator>> line;
        for (int i = 0; i < 3; ++i)
            line.push_back(Programmer(i + 1));
        // Serial field at 0x10, four bytes, starting at 1000. Nine chips take 1000 to 1008, and
        // the counter is left at 1009, the next number to hand out.
        const Finished run = Produce(Arguments(line, {"--count", "9", "--serial", "0x10:4:1000", "--log", file("log.csv"),
                                                      "--counter", file("counter")}));
        QCOMPARE(run.ExitCode, 0);

        const QStringList chips = SavedChips();
        QCOMPARE(chips.size(), 9);
        QSet<quint32> numbers;
        const QByteArray image = TestImage();
        for (const QString& chip : chips) {
            const QByteArray bytes = ReadFile(chip);
            QCOMPARE(bytes.size(), ChipSize);
            // Before and after the four serial bytes a chip must equal the image; the number is
            // the one thing in which chips differ.
            QCOMPARE(bytes.left(SerialAt), image.left(SerialAt));
            QCOMPARE(bytes.mid(SerialAt + 4), image.mid(SerialAt + 4));
            numbers.insert(SerialIn(bytes));
        }
        // Compared as a set, since which programmer gets which number depends on timing. A
        // repeated number would leave the set smaller than nine, a skipped one would bring in a
        // number past 1008.
        QCOMPARE(numbers, (QSet<quint32>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}));

        QString header;
        const QList<LogLine> log = ReadLog(file("log.csv"), &header);
        // The column names and their order are pinned in full, so adding or moving a column means
        // changing this line too.
        QCOMPARE(header, QStringLiteral("time,port,programmer,family,size,image_crc32,serial,result,seconds,field_bytes"));
        QCOMPARE(log.size(), 9);
        QSet<QString> logged;
        QSet<QString> ports;
        for (const LogLine& entry : log) {
            QCOMPARE(entry.Result, QStringLiteral("ok"));
            logged.insert(entry.Serial);
            ports.insert(entry.Port);
        }
        QCOMPARE(logged.size(), 9);
        QVERIFY(logged.contains(QStringLiteral("1000")) && logged.contains(QStringLiteral("1008")));
        // Each of the three ports has at least one chip in the log, so the work was shared out and
        // no programmer stood idle.
        QCOMPARE(ports.size(), 3);
        QCOMPARE(ReadFile(file("counter")).trimmed(), QByteArray("1009"));
        QVERIFY2(run.Out.contains(QStringLiteral("total: 9 passed, 0 failed")), qPrintable(run.Out));
    }

    void programmerGoingSilentIsLostOthersFinish()
    {
        // The silent one is given up only after reply waits have run out
        // some nine times over: the scenario asks nothing of them but that,
        // and the others answer within a millisecond.
        RunToolsOnFastestClock();
        std::vector<std::unique_ptr<Emulator>> line;
        line.push_back(Programmer(1));
        // Paced, so that its first chip is still being written when the fault is set. Had it
        // finished one, its port would have an ok line and the check for "no link" below would
        // fail.
        line.push_back(Programmer(2, true));
        line.push_back(Programmer(3));
        Emulator& falling = *line[1];
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Cli, Arguments(line, {"--count", "4", "--serial", "0x10:4:1", "--log", file("log.csv"),
                                                 "--counter", file("counter")}));
        // The fault must come after the number was handed out and the write has begun; set
        // earlier, there would be no number to lose.
        QVERIFY(WaitFor([&] { return HasWritten(falling); }, 60000));
        Faults silent;
        silent.Silent = true;
        falling.setFaults(silent);
        QVERIFY(process.waitForFinished(120000));
        // The four chips asked for were made, yet the run ends with 3, because a programmer was
        // lost on the way.
        QCOMPARE(process.exitCode(), 3);

        const QString fallingPort = QString::fromStdString(falling.portPath());
        const QList<LogLine> log = ReadLog(file("log.csv"));
        QSet<QString> okNumbers;
        QString lostNumber;
        for (const LogLine& entry : log) {
            if (entry.Port == fallingPort) {
                QCOMPARE(entry.Result, QStringLiteral("no link"));
                // A second line for the fallen port would find lostNumber already set: one loss,
                // one line in the log.
                QVERIFY(lostNumber.isEmpty());
                lostNumber = entry.Serial;
            } else {
                QCOMPARE(entry.Result, QStringLiteral("ok"));
                okNumbers.insert(entry.Serial);
            }
        }
        QVERIFY(!lostNumber.isEmpty());
        // The lost chip does not count towards --count 4, so five numbers are used up: four on
        // good chips, and one that is not given to another chip.
        QCOMPARE(okNumbers.size(), 4);
        QVERIFY(!okNumbers.contains(lostNumber));
        QVERIFY(process.readAllStandardOutput().contains(": lost: "));
    }

    void chipFailingVerifyKeepsItsNumber()
    {
        Faults weak;
        // The fault gives the first programmer one chip that fails its verify; the checks below
        // expect exactly one failure, from that port.
        weak.WeakChip = 1;
        std::vector<std::unique_ptr<Emulator>> line;
        line.push_back(Programmer(1, false, weak));
        line.push_back(Programmer(2));
        const Finished run = Produce(Arguments(line, {"--count", "4", "--serial", "0x10:4:7", "--log", file("log.csv"),
                                                      "--counter", file("counter")}));
        // A failed chip turns the exit code to 2 even though the four good ones were completed.
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Out.contains(QStringLiteral("failed: mismatch at 0x0000")), qPrintable(run.Out));

        const QList<LogLine> log = ReadLog(file("log.csv"));
        // Four passed and one failed make five lines.
        QCOMPARE(log.size(), 5);
        QSet<QString> numbers;
        int failed = 0;
        for (const LogLine& entry : log) {
            numbers.insert(entry.Serial);
            if (entry.Result != QLatin1String("ok")) {
                QCOMPARE(entry.Result, QStringLiteral("mismatch at 0x0000"));
                QCOMPARE(entry.Port, QString::fromStdString(line[0]->portPath()));
                ++failed;
            }
        }
        QCOMPARE(failed, 1);
        // Starting at 7, five chips use 7 to 11, the failed one included, and the counter stands
        // at 12. Were the failed chip's number handed out again, the set would have four members.
        QCOMPARE(numbers, (QSet<QString>{"7", "8", "9", "10", "11"}));
        QCOMPARE(ReadFile(file("counter")).trimmed(), QByteArray("12"));
    }

    void crashAfterReservationIsReportedAndRecorded()
    {
        std::vector<std::unique_ptr<Emulator>> line;
        line.push_back(Programmer(1, true));
        // No --count here, so the first run would go on until stopped; the runs after the crash
        // add one to the same arguments.
        const QStringList arguments =
            Arguments(line, {"--serial", "0x10:4:500", "--log", file("log.csv"), "--counter", file("counter")});
        QProcess crashing;
        crashing.setStandardInputFile(QProcess::nullDevice());
        crashing.start(Cli, arguments);
        // By the first write the number must already be taken and on record, which is what the
        // checks after the kill look at. SIGKILL cannot be caught, so the tool gets no chance to
        // tidy up.
        QVERIFY(WaitFor([&] { return HasWritten(*line[0]); }, 60000));
        ::kill(static_cast<pid_t>(crashing.processId()), SIGKILL);
        QVERIFY(crashing.waitForFinished(10000));
        // The counter was raised to 501 before chip 500 was complete. Raised afterwards, a crash
        // in between would let the next run put 500 on a second chip.
        QCOMPARE(ReadFile(file("counter")).trimmed(), QByteArray("501"));
        // On record before the chip was written, though the run left no result.
        const QList<LogLine> reserved = ReadLog(file("log.csv"), nullptr, true);
        // The third argument makes ReadLog give the reservation lines as well; the other reads in
        // these scenarios count outcomes.
        QCOMPARE(reserved.size(), 1);
        QCOMPARE(reserved[0].Serial, QStringLiteral("500"));
        QCOMPARE(reserved[0].Result, QStringLiteral("reserved"));

        // The same command on the same files: it must settle what the dead run left open before it
        // goes on to new chips.
        const Finished run = Produce(arguments + QStringList{"--count", "1"});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out));
        QVERIFY2(run.Out.contains(QStringLiteral("500 was reserved by a run that ended without a result: check those boards")),
                 qPrintable(run.Out));
        const QList<LogLine> log = ReadLog(file("log.csv"));
        // One outcome for each number: 500 closed as unknown, as nobody can tell how far that chip
        // got, and then 501 from this run. The line for 500 comes first because it is settled at
        // the start.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].Serial, QStringLiteral("500"));
        QCOMPARE(log[0].Result, QStringLiteral("unknown"));
        QCOMPARE(log[1].Serial, QStringLiteral("501"));
        QCOMPARE(log[1].Result, QStringLiteral("ok"));
        QCOMPARE(ReadFile(file("counter")).trimmed(), QByteArray("502"));
        const QStringList chips = SavedChips();
        QVERIFY(!chips.isEmpty());
        // The START of 500 on the command line is overruled by the counter, so the new chip
        // carries 501.
        QCOMPARE(SerialIn(ReadFile(chips.last())), 501u);

        // Recorded as unknown, the number is told once, not at every start.
        const Finished again = Produce(arguments + QStringList{"--count", "1"});
        QVERIFY2(again.ExitCode == 0 && !again.Out.contains(QStringLiteral("reserved by a run")), qPrintable(again.Out));
    }

    void secondProcessOnOneCounterIsRefused()
    {
        std::vector<std::unique_ptr<Emulator>> first;
        first.push_back(Programmer(1));
        std::vector<std::unique_ptr<Emulator>> second;
        second.push_back(Programmer(2));
        // Both runs name the same log and counter and differ in their programmer, so the refusal
        // has to come from the shared records and not from the port.
        const QStringList records{"--serial", "0x10:4:1", "--log", file("log.csv"), "--counter", file("counter")};

        QProcess running;
        running.setStandardInputFile(QProcess::nullDevice());
        running.start(Cli, Arguments(first, records));
        // Without --count the first run keeps going, so two logged chips show it is at work and
        // holds the counter when the second one starts.
        QVERIFY(WaitFor([&] { return ReadLog(file("log.csv")).size() >= 2; }, 60000));

        const Finished refused = Produce(Arguments(second, records + QStringList{"--count", "1"}));
        QCOMPARE(refused.ExitCode, 4);
        QVERIFY2(refused.Out.contains(QStringLiteral("in use by another vetlis-cli")), qPrintable(refused.Out));
        // The refused run must not touch its chip: one written without a number of its own would
        // be scrap.
        QVERIFY(!HasWritten(*second[0]));

        ::kill(static_cast<pid_t>(running.processId()), SIGINT);
        QVERIFY(running.waitForFinished(30000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        // A run without --count that is ended by one SIGINT counts as a success.
        QCOMPARE(running.exitCode(), 0);

        // Once the first process is gone its hold on the counter is gone too, and the same
        // programmer that was refused can go on from there.
        const Finished after = Produce(Arguments(second, records + QStringList{"--count", "2"}));
        QCOMPARE(after.ExitCode, 0);
        const QList<LogLine> log = ReadLog(file("log.csv"));
        QSet<QString> numbers;
        for (const LogLine& entry : log) {
            QCOMPARE(entry.Result, QStringLiteral("ok"));
            QVERIFY2(!numbers.contains(entry.Serial), qPrintable(entry.Serial));
            numbers.insert(entry.Serial);
        }
        // At least two chips from the first run and exactly two from this one.
        QVERIFY(log.size() >= 4);
        QCOMPARE(log.last().Port, QString::fromStdString(second[0]->portPath()));
        // Numbers start at 1 and none is skipped, so the last serial equals the count of lines. If
        // the first run made 1, 2 and 3, the second adds 4 and 5: five lines, and the last says 5.
        QCOMPARE(log.last().Serial.toInt(), log.size());
    }

    // A counter deleted under a run is not made again at its START by a
    // second run while the first still holds its name.
    void aCounterDeletedMidRunIsNotStartedAgain()
    {
        std::vector<std::unique_ptr<Emulator>> first;
        first.push_back(Programmer(1));
        std::vector<std::unique_ptr<Emulator>> second;
        second.push_back(Programmer(2));
        // Both commands have START 1, so a counter made afresh would hand out 1 and the numbers
        // after it a second time.
        const QStringList records{"--serial", "0x10:4:1", "--counter", file("counter")};

        QProcess running;
        running.setStandardInputFile(QProcess::nullDevice());
        running.start(Cli, Arguments(first, records + QStringList{"--log", file("log.csv")}));
        QVERIFY(WaitFor([&] { return ReadLog(file("log.csv")).size() >= 2; }, 60000));
        // On Unix, removing an open file takes away its name while a process that has it open can
        // go on using it, so the first run does not stop here.
        QVERIFY(QFile::remove(file("counter")));

        const Finished refused = Produce(Arguments(second, records + QStringList{"--count", "1"}));
        QCOMPARE(refused.ExitCode, 4);
        QVERIFY2(refused.Out.contains(QStringLiteral("in use by another vetlis-cli")), qPrintable(refused.Out));
        QVERIFY(!HasWritten(*second[0]));
        // At this point the refused start has not put a new counter under the name, and neither
        // has the run still going.
        QVERIFY(!QFile::exists(file("counter")));
        ::kill(static_cast<pid_t>(running.processId()), SIGINT);
        // The run must have ended before the next init clears the folder, or it could write its
        // log into the next scenario's files.
        QVERIFY(running.waitForFinished(30000));
    }

    // A start refused for its log leaves no counter it made: the corrected
    // command starts at its own START.
    void aStartRefusedForItsLogLeavesNoCounter_data()
    {
        QTest::addColumn<QString>("log");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a named pipe") << "pipe";
    }

    void aStartRefusedForItsLogLeavesNoCounter()
    {
        QFETCH(QString, log);
        // The path is shared by both rows and not cleared by init, so what the row before left,
        // folder or pipe, is removed first.
        const QString bad = file(QStringLiteral("bad-log"));
        QDir(bad).removeRecursively();
        QFile::remove(bad);
        // Neither can serve as a log. Opening a pipe for writing waits until someone reads from
        // it, so a tool that simply opened it would hang until Produce killed it, and the code
        // would be -1 instead of 4.
        if (log == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(bad));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        std::vector<std::unique_ptr<Emulator>> line;
        line.push_back(Programmer(1));
        const Finished refused = Produce(
            Arguments(line, {"--serial", "0x10:4:1000", "--counter", file("counter"), "--log", bad, "--count", "1"}));
        QCOMPARE(refused.ExitCode, 4);
        QVERIFY(!HasWritten(*line[0]));
        QVERIFY2(!QFile::exists(file("counter")), qPrintable(refused.Out));
        // Files whose names begin with a dot are listed only with QDir::Hidden. Side files named
        // after the counter must be gone as well as the counter itself.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".counter*")}, QDir::Files | QDir::Hidden), QStringList());

        // Another START than before, 500 instead of 1000: had the refused start left a counter
        // behind, this chip would get 1000.
        const Finished corrected = Produce(
            Arguments(line, {"--serial", "0x10:4:500", "--counter", file("counter"), "--log", file("log.csv"), "--count", "1"}));
        QVERIFY2(corrected.ExitCode == 0, qPrintable(corrected.Out));
        const QList<LogLine> logged = ReadLog(file("log.csv"));
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0].Serial, QStringLiteral("500"));
    }

    void writtenChipIsTakenOutAfterItsVerify()
    {
        // The socket stays empty for 200 ms of the wall's time: many times what
        // the first blank, a process of its own, takes to find it so.
        constexpr std::chrono::milliseconds emptyFor{200};
        // Built by hand instead of through Programmer, which would shorten EmptyFor to the fast
        // clock; this scenario measures the empty socket in real time.
        vetlis::emu::Options options = LineProgrammer(4, chipsFolder());
        options.EmptyFor = emptyFor;
        auto programmer = std::make_unique<Emulator>(options);
        const QString port = QString::fromStdString(programmer->portPath());
        const QStringList chip{"--family", "24", "--size", "02", "--port", port};
        QCOMPARE(Produce(chip + QStringList{"write", file("image.bin")}).ExitCode, 0);
        // Written but not yet looked at again: still in the socket.
        QVERIFY(SavedChips().isEmpty());
        // The compare reads the written chip back, and that is what lets the emulator take it out
        // and save it.
        QCOMPARE(Produce(chip + QStringList{"compare", file("image.bin")}).ExitCode, 0);
        const QStringList chips = SavedChips();
        QCOMPARE(chips.size(), 1);
        QVERIFY(chips[0].endsWith(QStringLiteral("/chip-001ca504-0001.bin")));
        QCOMPARE(ReadFile(chips[0]), TestImage());
        QCOMPARE(programmer->counters().ChipsTakenOut, 1);

        // Straight after the compare the socket is empty, and blank ends with 1.
        QCOMPARE(Produce(chip + QStringList{"blank"}).ExitCode, 1);
        // The 50 ms on top of the 200 leave a margin, and the wait begins after the blank above,
        // so the socket's empty time is surely over. The chip now in it is a new one, and blank
        // gives 0.
        QThread::msleep(static_cast<unsigned long>((emptyFor + std::chrono::milliseconds(50)).count()));
        QCOMPARE(Produce(chip + QStringList{"blank"}).ExitCode, 0);
    }

    void emulatedLineOnItsOwn()
    {
        // No emulator is made by the test here: --emulate puts the programmers into the tool
        // itself, and --take-out names the folder their chips go to.
        const Finished run = Produce({"--emulate=24:02", "--programmers", "2", "--take-out", chipsFolder(), "produce",
                                      file("image.bin"), "--count", "3", "--serial", "0x10:4:1", "--log", file("log.csv"),
                                      "--counter", file("counter")});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out));
        const QStringList chips = SavedChips();
        QCOMPARE(chips.size(), 3);
        QSet<quint32> numbers;
        for (const QString& chip : chips) {
            const QByteArray bytes = ReadFile(chip);
            QCOMPARE(bytes.size(), ChipSize);
            QCOMPARE(bytes.mid(SerialAt + 4), TestImage().mid(SerialAt + 4));
            numbers.insert(SerialIn(bytes));
        }
        QCOMPARE(numbers, (QSet<quint32>{1, 2, 3}));
        // Both programmers of the line must show up in the output, each under its own number.
        QVERIFY2(run.Out.contains(QStringLiteral("(programmer 00 1c a5 07): ")), qPrintable(run.Out));
        QVERIFY2(run.Out.contains(QStringLiteral("(programmer 00 1c a5 08): ")), qPrintable(run.Out));

        // A second run into the same folder keeps the first one's chips.
        const Finished again = Produce({"--emulate=24:02", "--programmers", "2", "--take-out", chipsFolder(),
                                        "produce", file("image.bin"), "--count", "2", "--serial", "0x10:4:1", "--log",
                                        file("log.csv"), "--counter", file("counter")});
        QVERIFY2(again.ExitCode == 0, qPrintable(again.Out));
        // The folder is read afresh, so five numbers mean five files. START is 1 again, but the
        // counter stands at 4, which gives 4 and 5; a file name used twice would have cost a chip
        // of the first run.
        numbers.clear();
        for (const QString& chip : SavedChips())
            numbers.insert(SerialIn(ReadFile(chip)));
        QCOMPARE(numbers, (QSet<quint32>{1, 2, 3, 4, 5}));
    }

    // Several fields in every chip: the number by its step up to its last,
    // a second number as hex text by its own step, a record from the list
    // and a checksum over them; the line stops when LAST is reached, and the
    // log carries every chip's bytes.
    void fieldsByStepUpToTheLast()
    {
        QFile list(file("keys.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("\"KEY-A\"\n\"KEY-B\"\n\"KEY-C\"\n\"KEY-D\"\n");
        list.close();
        // This counter has a name of its own that init does not clear.
        QFile::remove(file("fields.counter"));
        // Each --step belongs to the --serial before it, and --last to the first one, so the order
        // of the list matters. The scenario below also changes the value of --last by its place,
        // index 5.
        const QStringList fields{"--serial", "0x10:2:100:be", "--step", "10", "--last", "125",
                                 "--serial", "0x20:4:0xA0:hex", "--step", "0x10",
                                 "--records", "0x30:" + file("keys.txt"),
                                 "--checksum", "0x3f:sum8:0x10-0x3e",
                                 "--counter", file("fields.counter"), "--log", file("log.csv")};
        const Finished run = Produce(QStringList{"--emulate=24:02", "--programmers", "2", "--take-out", chipsFolder(),
                                                 "produce", file("image.bin")} + fields);
        // 100, 110 and 120: 130 is past LAST.
        QVERIFY2(run.ExitCode == 6, qPrintable(run.Out));
        QVERIFY2(run.Out.contains(QStringLiteral("no serial numbers left: LAST 125 of --serial 0x0010:2:100:be is reached")),
                 qPrintable(run.Out));
        const QByteArray image = TestImage();
        QMap<int, QByteArray> byNumber;
        for (const QString& chip : SavedChips()) {
            const QByteArray bytes = ReadFile(chip);
            // The field is two bytes, high byte first: 0x00 0x6e is 110.
            const int number = (quint8(bytes[0x10]) << 8) | quint8(bytes[0x11]);
            // How many steps the chip is from the start, from which its other fields follow: 110
            // is place 1, so the second number is 0xA0 + 0x10 = 0xB0, written as the text 00B0,
            // and the record is KEY-B.
            const int place = (number - 100) / 10;
            QCOMPARE(bytes.mid(0x20, 4), QByteArray::number(0xA0 + 0x10 * place, 16).toUpper().rightJustified(4, '0'));
            QCOMPARE(bytes.mid(0x30, 5), QByteArray("KEY-") + char('A' + place));
            // The range 0x10 to 0x3e and the checksum byte at 0x3f are added together. The sum8
            // byte is chosen so that the total is zero modulo 256, which lets the test check it
            // without working it out separately.
            quint8 sum = 0;
            for (int a = 0x10; a <= 0x3f; ++a)
                sum = quint8(sum + quint8(bytes[a]));
            QCOMPARE(sum, quint8(0));
            // Beside the fields, the image as it stands.
            for (int a = 0; a < ChipSize; ++a)
                if (!(a >= 0x10 && a < 0x12) && !(a >= 0x20 && a < 0x24) && !(a >= 0x30 && a < 0x35) && a != 0x3f)
                    QCOMPARE(bytes[a], image[a]);
            byNumber.insert(number, bytes);
        }
        // A QMap gives its keys in ascending order, so the order in which the two programmers
        // finished does not matter.
        QCOMPARE(byNumber.keys(), (QList<int>{100, 110, 120}));
        const QString log = QString::fromUtf8(ReadFile(file("log.csv")));
        // The log shows the field bytes in hex by address: 006e for 110, then the characters of
        // 00B0 and of KEY-B, each as two hex digits.
        QVERIFY2(log.contains(QStringLiteral(",110,ok,")) && log.contains(QStringLiteral("0010=006e 0020=")
                                                                          + QString::fromLatin1(QByteArray("00B0").toHex())
                                                                          + QStringLiteral(" 0030=")
                                                                          + QString::fromLatin1(QByteArray("KEY-B").toHex())),
                 qPrintable(log));

        // The counter keeps the list: another one on it is refused.
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Still four records, with just the first one changed, so the refusal rests on what the
        // list holds and not on its length.
        list.write("\"KEY-X\"\n\"KEY-B\"\n\"KEY-C\"\n\"KEY-D\"\n");
        list.close();
        // With the log gone, the counter is what remembers the list.
        QFile::remove(file("log.csv"));
        QStringList lastRaised = fields;
        // Raised so that the next number, 130, is allowed. With LAST at 125 the run could end
        // because its numbers are used up, and the list would not be put to the test.
        lastRaised[5] = QStringLiteral("200");
        const Finished other = Produce(QStringList{"--emulate=24:02", "--take-out", chipsFolder(), "produce", file("image.bin")}
                                       + lastRaised);
        QVERIFY2(other.ExitCode == 4 && other.Out.contains(QStringLiteral("was used with the list of 4 records")),
                 qPrintable(other.Out));
    }

    void stopSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("interrupts");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("chipSize");
        // A chip written whole at the line's pace: a 24C04 in a third of a
        // second, to be finished; a 24C08 in two thirds, to be left at once
        // with many times what a stop takes to reach the station to spare.
        QTest::newRow("Ctrl-C once: the chip in progress finishes") << SIGINT << 1 << "ok" << 0 << "04" << 512;
        QTest::newRow("Ctrl-C twice: it ends at once") << SIGINT << 2 << "stopped" << 2 << "08" << 1024;
        QTest::newRow("SIGTERM from a service manager") << SIGTERM << 1 << "ok" << 0 << "04" << 512;
        QTest::newRow("SIGHUP from a closed terminal") << SIGHUP << 1 << "ok" << 0 << "04" << 512;
    }
    void stopSignals()
    {
        QFETCH(int, signal);
        QFETCH(int, interrupts);
        QFETCH(QString, result);
        QFETCH(int, exitCode);
        QFETCH(QString, part);
        QFETCH(int, chipSize);
        vetlis::emu::Options options;
        // The emulated chip and the --size given to the tool must agree: 512 bytes for 04, 1024
        // for 08. The rows set both together.
        options.Size = static_cast<std::uint32_t>(chipSize);
        options.PageSize = 16;
        options.Paced = true;
        options.TakeOut = true;
        Emulator programmer(options);
        QFile image(file("big.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        // One value throughout that an unwritten chip does not hold, so the last byte tells
        // whether the write got to the end.
        image.write(QByteArray(chipSize, '\x5a'));
        image.close();

        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Cli, {"--family", "24", "--size", part, "produce", file("big.bin"), "--port",
                            QString::fromStdString(programmer.portPath()), "--serial", "0:2:1", "--log", file("log.csv"), "--counter",
                            file("counter")});
        QVERIFY(WaitFor([&] { return HasWritten(programmer); }, 60000));
        // Two equal signals sent back to back may be merged into one while the first is pending.
        // The pause lets the tool take each by itself, so that the second counts as a second
        // Ctrl-C.
        for (int i = 0; i < interrupts; ++i) {
            ::kill(static_cast<pid_t>(process.processId()), signal);
            QThread::msleep(20);
        }
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // The chip whose serial number was handed out is in the log, whatever stopped the run.
        const QList<LogLine> log = ReadLog(file("log.csv"));
        // There is no --count, so a single line also shows that no further chip was begun after
        // the signal.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].Result, result);
        QCOMPARE(log[0].Serial, QStringLiteral("1"));
        // Stopped at once: the rest of the chip was never written.
        QCOMPARE(programmer.contents()[chipSize - 1] == 0x5a, result == QLatin1String("ok"));
    }

    void imageLargerThanTheChipIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("one byte over") << "over.bin" << QByteArray(ChipSize + 1, '\x11');
        // Sixteen bytes at 0xF8 of a 256-byte chip: the last eight lie beyond it.
        QTest::newRow("a HEX record past the end")
            << "over.hex" << QByteArray(":1000F800000102030405060708090A0B0C0D0E0F80\n:00000001FF\n");
    }
    void imageLargerThanTheChipIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFile image(file(name));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(contents);
        image.close();
        std::vector<std::unique_ptr<Emulator>> line;
        line.push_back(Programmer(0));
        // Not even when the part that fits is asked for.
        QStringList arguments = Arguments(line, {"--count", "1", "--log", file("log.csv"), "--truncate"});
        // Swaps the image path that Arguments put in for the row's own file and leaves the rest of
        // the command as it is.
        arguments.replace(arguments.indexOf(file("image.bin")), file(name));

        const Finished run = Produce(arguments);
        QCOMPARE(run.ExitCode, 4);
        // The size is counted to the end of the data, not by the number of bytes in the file: 257
        // for the binary file, and 264 for the HEX file, whose record starts at 248 and is 16
        // long.
        QVERIFY2(run.Out.contains(QStringLiteral("holds %1 bytes, the chip 256").arg(ChipSize + (name.endsWith(".hex") ? 8 : 1))),
                 qPrintable(run.Out));
        // Refused before a single request goes to the programmer, so the chip in the socket is as
        // it was.
        QVERIFY(line[0]->requests().empty());
        QVERIFY(ReadLog(file("log.csv")).isEmpty());
    }

    void oneProgrammerUnderTwoNamesIsRefused()
    {
        std::vector<std::unique_ptr<Emulator>> line;
        line.push_back(Programmer(0));
        const QString device = QString::fromStdString(line[0]->portPath());
        // Removes a link left from before; this takes away the link itself and not the device it
        // points to.
        QFile::remove(file("programmer-link"));
        QVERIFY(QFile::link(device, file("programmer-link")));
        // Arguments already gives the device, and the link is added as a second --port. The two
        // names differ as text, so the tool must find out what the link leads to; otherwise two
        // stations would talk over one wire.
        const Finished run = Produce(Arguments(line, {"--port", file("programmer-link"), "--count", "1"}));
        QCOMPARE(run.ExitCode, 64);
        QVERIFY2(run.Out.contains(QStringLiteral("are one port")), qPrintable(run.Out));
        QVERIFY(line[0]->requests().empty());
    }

    void usageErrors_data()
    {
        // The scenario does not create x.bin, so 64 has to come from the command line itself,
        // before the image is opened.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no port") << QStringList{"produce", "x.bin"};
        QTest::newRow("counter without serial") << QStringList{"--emulate", "produce", "x.bin", "--counter", "c"};
        QTest::newRow("serial too long") << QStringList{"--emulate", "produce", "x.bin", "--serial", "0:9:1"};
        // One byte holds numbers up to 255.
        QTest::newRow("start too big") << QStringList{"--emulate", "produce", "x.bin", "--serial", "0:1:256"};
        // A 24C01 has 128 bytes; four bytes from 126 would end at 130.
        QTest::newRow("serial past chip end") << QStringList{"--emulate=24:01", "produce", "x.bin", "--serial", "126:4:1"};
        QTest::newRow("serial numbers kept nowhere") << QStringList{"--emulate", "produce", "x.bin", "--serial", "0:4:1"};
        // A log by itself is not enough for serial numbers: the counter is still asked for.
        QTest::newRow("serial numbers with a log only")
            << QStringList{"--emulate", "produce", "x.bin", "--serial", "0:4:1", "--log", "log.csv"};
        QTest::newRow("count twice") << QStringList{"--emulate", "produce", "x.bin", "--count", "3", "--count", "5"};
        QTest::newRow("a flag given a value") << QStringList{"--emulate", "--yes=1", "produce", "x.bin"};
        QTest::newRow("count zero") << QStringList{"--emulate", "produce", "x.bin", "--count", "0"};
        QTest::newRow("port twice") << QStringList{"produce", "x.bin", "--port", "COM2", "--port", "COM2"};
        QTest::newRow("count elsewhere") << QStringList{"--emulate", "write", "x.bin", "--count", "3"};
        // The serial takes bytes 0 to 3, and the checksum would land on byte 3.
        QTest::newRow("fields overlap")
            << QStringList{"--emulate", "produce", "x.bin", "--serial", "0:4:1", "--checksum", "3:xor8:8-9", "--counter", "c"};
        // The checksum byte at 8 lies inside the range 0 to 9 it is made from, so writing it would
        // change its own sum.
        QTest::newRow("checksum in its range")
            << QStringList{"--emulate", "produce", "x.bin", "--serial", "0:4:1", "--checksum", "8:xor8:0-9", "--counter", "c"};
        // A step of zero would give the same number to chip after chip.
        QTest::newRow("step zero") << QStringList{"--emulate", "produce", "x.bin", "--serial", "0:4:1", "--step", "0", "--counter", "c"};
        QTest::newRow("checksum without numbers") << QStringList{"--emulate", "produce", "x.bin", "--checksum", "8:xor8:0-7"};
        QTest::newRow("records kept nowhere") << QStringList{"--emulate", "produce", "x.bin", "--records", "0:k.txt"};
        QTest::newRow("programmers without emulation") << QStringList{"produce", "x.bin", "--port", "COM2", "--programmers", "2"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(Produce(arguments).ExitCode, 64);
    }
};

// The guiless main makes a QCoreApplication, so the test runs on a machine without a display. The
// moc file is included after it because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(ProduceTest)
#include "tst_produce.moc"
