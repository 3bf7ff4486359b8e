/*
 * Runs the command-line tool and judges it from outside: by exit code, both output streams, the
 * files left behind, and the requests and chip contents an emulated programmer recorded. That
 * programmer is a separate emulator process, an Emulator object inside the test, or the tool's own
 * --emulate. The in-process one can be paced, silenced and inspected, so tests that interrupt an
 * operation first wait for its request count to show the work is under way. Files named through
 * file() stay in one folder shared by the whole class; tests that list a folder make their own.
 */
#include "chip/Messages.h"
#include "cli/LatencyNote.h"
#include "link/PortClaim.h"
#include "link/PortError.h"
#include "emulator/Emulator.h"
#include "link/PortNames.h"

#include "CliProcess.h"
#include "tests/support/FileEntries.h"
#include "tests/support/ToolsOnFastClock.h"
#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace clitest;
using vetlis::test::Entries;
using vetlis::test::StatOf;

namespace {

// Copies the bytes, so the result outlives the vector, even a temporary one returned by the
// emulator.
QByteArray Bytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The product alone would repeat every 256 bytes; the shifted index makes such neighbours differ:
// byte 0 is 0x00 and byte 256 is 0x20. The whole pattern repeats after 2048 bytes, so data
// displaced by a multiple of that would not show.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13) ^ (i >> 3));
    return bytes;
}

// A 64 KiB chip of the 24 family behind a line paced like the real one, so a
// whole-chip operation lasts long enough to be interrupted.
vetlis::emu::Options PacedLargeChip()
{
    // 65536 bytes in pages of 32 make 2048 blocks. The tests use that number as the mark of an
    // operation that ran to its end. LargeChipArguments must describe the same chip.
    vetlis::emu::Options options;
    options.Size = 65536;
    options.PageSize = 32;
    options.Paced = true;
    return options;
}

// One Intel HEX data record, its checksum made.
QByteArray HexRecord(int address, const QByteArray& data)
{
    // The record is byte count, two address bytes, type 00 and the data. The count is a single
    // byte and the address has 16 bits, so the data must stay within 255 bytes and the address
    // below 0x10000.
    QByteArray record;
    record.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF)).append('\0').append(data);
    int sum = 0;
    for (const char c : record)
        sum += static_cast<unsigned char>(c);
    // The checksum makes all the record's bytes sum to zero modulo 256. For 0x11 0x22 at address 3
    // the sum is 2 + 3 + 0x11 + 0x22 = 0x38, so the last byte is 0xC8.
    record.append(char(-sum & 0xFF));
    return ':' + record.toHex().toUpper() + '\n';
}

// The size is in kilobits, as in the chip's name: 512 * 1024 / 8 is the 65536 bytes of
// PacedLargeChip. Callers append the command and its own options.
QStringList LargeChipArguments(const vetlis::emu::Emulator& programmer)
{
    return {"--port", QString::fromStdString(programmer.portPath()), "--family", "24", "--size", "512"};
}

// The count takes in the select as well as the blocks, so 40 requests on a read mean the select
// and 39 blocks. False after 20 seconds; callers put it in QVERIFY so that a tool that never got
// going fails the test there.
bool WaitForRequests(const vetlis::emu::Emulator& programmer, int count)
{
    return QTest::qWaitFor([&] { return programmer.counters().Requests >= count; }, 20000);
}

// The last request the programmer saw deselects the chip.
bool EndedWithDeselect(const vetlis::emu::Emulator& programmer)
{
    // The emptiness check comes first because back() on an empty vector is undefined. Comparing
    // four bytes leaves out the CRC behind them, and the literal needs its explicit length, or it
    // would end at its first zero byte.
    const auto requests = programmer.requests();
    return !requests.empty() && Bytes(requests.back()).left(4) == QByteArray("\x3c\x10\x00\x00", 4);
}

// The command is the second byte of a request, after the frame start, which is where BlockRequests
// looks for it.
constexpr std::uint8_t ReadBlock24 = 0x20;
constexpr std::uint8_t WriteBlock24 = 0x21;

// Counts requests as they were sent, so a block asked for twice counts twice. It reads request[1]
// unchecked and so needs every recorded request to have at least two bytes.
int BlockRequests(const vetlis::emu::Emulator& programmer, std::uint8_t command)
{
    const auto requests = programmer.requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [command](const auto& request) { return request[1] == command; }));
}

} // namespace

class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The folder lives as long as the test object, so a file written by one test or row is still
    // there for the next. A test must write what it relies on and remove what must not exist yet.
    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    // The wire's clock, unless a scenario says otherwise: the stops below
    // reckon with the bench's waits.
    void init() { vetlis::test::RunToolsOnTheWiresClock(); }

    void identifyAgainstTheEmulatorProcess()
    {
        // The version and serial number are chosen here so that the text below can be known in
        // full. The serial goes in with colons and comes out with spaces, its leading zeros kept.
        EmulatorProcess emu({QStringLiteral("--version"), QStringLiteral("2.b"), QStringLiteral("--serial"),
                             QStringLiteral("00:1c:a5:07")});
        // An empty path means the emulator gave no terminal, and the run below would then fail for
        // a reason that has nothing to do with identify.
        QVERIFY(!emu.path().isEmpty());
        const Run run = RunCli({QStringLiteral("--port"), emu.path(), QStringLiteral("identify")});
        QCOMPARE(run.Out, QStringLiteral("Ветлис\n\nВерсия: 2.b\n\nСерийный номер: 00 1c a5 07\n"));
        QCOMPARE(run.ExitCode, 0);
    }

    // The exit codes told apart here are 0 for success, 1 for no chip, 2 for a write error or a
    // mismatch, and 3 for no link. An empty error column marks the row that must succeed.
    void outcomesAndExitCodes_data()
    {
        QTest::addColumn<QStringList>("emulator");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // A bare name in the rows; the test body swaps it for the path in the shared folder.
        const QString image = QStringLiteral("image.bin");
        QTest::newRow("silent programmer") << QStringList{"--silent"} << QStringList{"identify"} << 3 << vetlis::MsgNoLink;
        QTest::newRow("empty socket") << QStringList{"--family", "none"} << QStringList{"write", image} << 1 << vetlis::MsgNoChip;
        QTest::newRow("protected chip") << QStringList{"--write-protect"} << QStringList{"write", image} << 2 << vetlis::MsgWriteError;
        QTest::newRow("mismatch") << QStringList{} << QStringList{"compare", image} << 2
                                  << QStringLiteral("Несовпадение по адресу 0x0000, ожидалось: 0x01, получено: 0xff");
        // The emulator holds a 93C46 while the tool is given no family, so its default one finds
        // no chip. The read names the image file with --yes, so the check at the end of the test
        // also shows that a failed read leaves an existing file alone.
        QTest::newRow("other family") << QStringList{"--family", "93", "--size", "46"} << QStringList{"read", "--yes", image} << 1 << vetlis::MsgNoChip;
        QTest::newRow("written") << QStringList{} << QStringList{"write", "--verify", image} << 0 << QString();
    }
    void outcomesAndExitCodes()
    {
        QFETCH(QStringList, emulator);
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // The length is given because these are raw bytes, not text; the success row's output
        // quotes their count, 4, and their CRC-32.
        WriteFile(file("image.bin"), QByteArray("\x01\x02\x03\x04", 4));
        for (QString& argument : command)
            if (argument == QLatin1String("image.bin"))
                argument = file(argument);
        EmulatorProcess emu(emulator);
        // A silent programmer is given up on after the reply waits of the fast clock.
        vetlis::test::RunToolsOnFastClock();
        const Run run = RunCli(QStringList{"--port", emu.path()} + command);
        QCOMPARE(run.ExitCode, exitCode);
        // On success the whole standard output is compared, so an extra line would fail the row.
        // On failure the message is looked for on the error stream instead.
        if (error.isEmpty())
            QCOMPARE(run.Out, QStringLiteral("4 bytes, CRC-32 b63cfbcd\nOK!\n"));
        else
            QCOMPARE(run.Err.trimmed(), error);
        QCOMPARE(ReadFile(file("image.bin")), QByteArray("\x01\x02\x03\x04", 4));
    }

    // Code 64 is for a command line that makes no sense, 4 for a file or port that cannot be used.
    // An empty error column means that the row checks the exit code alone.
    void usageAndFileErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("no command") << QStringList{} << 64 << QString();
        QTest::newRow("unknown command") << QStringList{"flash"} << 64 << QString();
        QTest::newRow("size not in family") << QStringList{"--family", "93", "--size", "64", "identify"} << 64 << QString();
        QTest::newRow("missing file") << QStringList{"--emulate", "write", "/nonexistent/x.bin"} << 4 << vetlis::MsgCannotOpen;
        // The system's text, then what its number means and what was found.
        QTest::newRow("bad hex") << QStringList{"--emulate", "write", "BAD"} << 4
                                 << QStringLiteral("Ошибка 1 в строке 1!\nvetlis-cli: BAD, line 1: the line starts with "
                                                   "'g', not ':'");
        // PLAIN and BAD are placeholders. The test body puts the real paths into both the
        // arguments and the expected text, since the message names the file.
        QTest::newRow("gaps of a binary file") << QStringList{"--emulate", "write", "--keep-gaps", "PLAIN"} << 4
                                               << QStringLiteral("vetlis-cli: --keep-gaps: PLAIN is plain binary, which "
                                                                 "has no gaps to keep");
        // A missing port says where to see the ports there are.
        const QString seePorts = QStringLiteral("\nvetlis-cli: 'vetlis-cli ports' lists the ports this system has");
        // The hint follows the message on a line of its own, so it is kept apart and added to each
        // row about a port that is missing.
        QTest::newRow("missing port") << QStringList{"--port", "/dev/vetlis-no-such-port", "identify"} << 4
                                      << QStringLiteral("Порт /dev/vetlis-no-such-port не найден: такого устройства в системе нет.")
                + seePorts;
        // COM5 and up are the system's serial ports as COM1..COM4 are, never a
        // device of that name in /dev.
        QTest::newRow("COM200") << QStringList{"--port", "com200", "identify"} << 4
                                << QStringLiteral("Порт com200 (%1) не найден: такого устройства в системе нет.")
                                           .arg(vetlis::ComPortSystemName(200))
                + seePorts;
        // 300 is above the highest accepted number, so this is a usage error with 64, whereas
        // COM200 is a valid name for a port that is missing and gives 4.
        QTest::newRow("COM beyond any system's") << QStringList{"--port", "COM300", "identify"} << 64
                                                 << QStringLiteral("vetlis-cli: --port takes COM1 to COM256 or a device "
                                                                   "path\nTry 'vetlis-cli --help'.");
    }
    void usageAndFileErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // The first character of this file is the 'g' that the expected message quotes.
        WriteFile(file("bad.hex"), "garbage\n");
        WriteFile(file("plain.bin"), "\x01\x02");
        arguments.replaceInStrings(QStringLiteral("BAD"), file("bad.hex"));
        arguments.replaceInStrings(QStringLiteral("PLAIN"), file("plain.bin"));
        const Run run = RunCli(arguments);
        QCOMPARE(run.ExitCode, exitCode);
        if (!error.isEmpty())
            QCOMPARE(run.Err.trimmed(),
                     error.replace(QStringLiteral("BAD"), file("bad.hex")).replace(QStringLiteral("PLAIN"), file("plain.bin")));
    }

    void readAsksBeforeOverwriting()
    {
        const QString target = file("existing.bin");
        WriteFile(target, "keep me");
        // Without --yes the run ends with its own code, 5, and the question is found on the error
        // stream. The file must come through untouched before the second run is allowed to replace
        // it.
        Run run = RunCli({"--emulate", "read", target});
        QCOMPARE(run.ExitCode, 5);
        QVERIFY(run.Err.contains(vetlis::MsgOverwrite));
        QCOMPARE(ReadFile(target), QByteArray("keep me"));

        run = RunCli({"--emulate", "--yes", "read", target});
        QCOMPARE(run.ExitCode, 0);
        // The size shows that the seven old bytes were replaced by a whole 8192-byte chip, not
        // written over at the front alone.
        QCOMPARE(ReadFile(target).size(), 8192);
        QVERIFY(ReadFile(target).startsWith("VETLIS-DEMO-0000"));
    }

    void killedMidReadLeavesNoFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("existing file") << true;
    }
    void killedMidReadLeavesNoFile()
    {
        // A 64 KiB chip at the line's real pace takes seconds to read; the
        // process dies without any chance to clean up, and still nothing of the
        // read is left in the folder.
        QFETCH(bool, existing);
        // A folder of this test's own, so that its list of entries can be compared exactly and a
        // leftover of the read would show.
        QTemporaryDir folder;
        const QString target = folder.filePath("chip.bin");
        if (existing)
            WriteFile(target, "keep me");
        vetlis::emu::Emulator programmer(PacedLargeChip());
        QProcess cli;
        cli.setStandardInputFile(QProcess::nullDevice());
        cli.start(Cli, LargeChipArguments(programmer) + QStringList{"read", "--yes", target});
        // By now the select and 39 of the 2048 blocks have been asked for, so the kill lands well
        // inside the read.
        QVERIFY(WaitForRequests(programmer, 40));
        QCOMPARE(cli.state(), QProcess::Running); // still reading
        ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
        QVERIFY(cli.waitForFinished(10000));
        // SIGKILL cannot be caught, so the process must be seen to die of it. A normal exit here
        // would mean the read had ended before the kill.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);

        QCOMPARE(Entries(folder.path()), existing ? QStringList{"chip.bin"} : QStringList{});
        if (existing)
            QCOMPARE(ReadFile(target), QByteArray("keep me"));
    }

    void portHeldByAnotherProcessIsBusy()
    {
        // The first process holds the port through a long read; the second is
        // told who holds it, and nothing about permissions.
        QTemporaryDir folder;
        vetlis::emu::Emulator programmer(PacedLargeChip());
        const QString port = QString::fromStdString(programmer.portPath());
        QProcess holder;
        holder.setStandardInputFile(QProcess::nullDevice());
        holder.start(Cli, LargeChipArguments(programmer) + QStringList{"read", folder.filePath("chip.bin")});
        // The holder's requests prove that it has the port; without this wait the second process
        // could get there first.
        QVERIFY(WaitForRequests(programmer, 40));
        QCOMPARE(holder.state(), QProcess::Running);

        // Taken while the holder is alive, because QProcess forgets the id once the process has
        // ended.
        const qint64 holderPid = holder.processId();
        const Run run = RunCli({"--port", port, "identify"});
        // Stopped before the checks, since a failing check returns from the test at once.
        holder.kill();
        holder.waitForFinished(10000);
        QCOMPARE(run.ExitCode, 4);
        const QString expected = QStringLiteral("Порт %1 занят другой программой: vetlis-cli (процесс %2).")
                                     .arg(port)
                                     .arg(holderPid);
        QVERIFY2(run.Err.startsWith(expected), qPrintable(run.Err));
        // dialout is the group that commonly owns serial ports on Linux; advice to join it would
        // be beside the point when the port is merely busy.
        QVERIFY2(!run.Err.contains(QStringLiteral("dialout")), qPrintable(run.Err));
    }

    // A name that can never lead to a programmer is refused at the start of
    // every command, instead of being waited on as a programmer unplugged.
    void portsThatCanNeverBeAProgrammerAreRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("reason");
        // FILE, FOLDER and FIFO become paths in the test body. The empty name and /dev/null
        // contain none of them and go to the tool as they stand.
        QTest::newRow("an empty name") << "" << "Порт не назван";
        QTest::newRow("a plain file") << "FILE" << "не может быть программатором: это обычный файл.";
        QTest::newRow("a folder") << "FOLDER" << "не может быть программатором: это папка.";
        QTest::newRow("a named pipe") << "FIFO" << "не может быть программатором: это именованный канал.";
        QTest::newRow("a device that is no serial port")
            << "/dev/null" << "не может быть программатором: это устройство, но не последовательный порт.";
    }
    void portsThatCanNeverBeAProgrammerAreRefused()
    {
        QFETCH(QString, port);
        QFETCH(QString, reason);
        WriteFile(file("image.bin"), QByteArray(256, '\x5a'));
        QVERIFY(QDir().mkpath(file("folder")));
        // Each row runs this body in the same folder, and mkfifo fails on a name that exists, so
        // the pipe of the row before has to go first.
        QFile::remove(file("fifo"));
        QCOMPARE(::mkfifo(qPrintable(file("fifo")), 0600), 0);
        port.replace(QLatin1String("FILE"), file("image.bin"))
            .replace(QLatin1String("FOLDER"), file("folder"))
            .replace(QLatin1String("FIFO"), file("fifo"));
        // Size 02 is 2 kilobits, 256 bytes, which is the length of the image, so the commands have
        // no fault but the port.
        const QStringList chip{"--port", port, "--size", "02"};
        for (const QStringList& command :
             {QStringList{"identify"}, QStringList{"write", "--verify", file("image.bin")},
              QStringList{"produce", file("image.bin"), "--count", "1", "--log", file("log.csv")}}) {
            const Run run = RunCli(chip + command);
            QCOMPARE(run.ExitCode, 4);
            QVERIFY2(run.Err.contains(reason), qPrintable(command.front() + ": " + run.Err));
        }
        // The refusal comes before the production run starts its log. The image doubles as the
        // port in one row, so the next check shows that nothing was sent into it either.
        QVERIFY(!QFileInfo::exists(file("log.csv")));
        QCOMPARE(ReadFile(file("image.bin")), QByteArray(256, '\x5a'));
    }

    // The port is the command's from its first request to its last: a
    // write and its verify are one job, which nothing can take the port
    // in the middle of.
    void portIsHeldFromTheFirstRequestToTheLast()
    {
        vetlis::emu::Options options = PacedLargeChip();
        // 4096 bytes is the 32-kilobit chip that the arguments below name with --size 32.
        options.Size = 4096;
        vetlis::emu::Emulator programmer(options);
        const QString port = QString::fromStdString(programmer.portPath());
        WriteFile(file("image.bin"), Pattern(4096));
        QProcess job;
        job.setStandardInputFile(QProcess::nullDevice());
        job.start(Cli, {"--port", port, "--family", "24", "--size", "32", "write", "--verify", file("image.bin")});
        // The first request shows that the job has the port. Claiming any earlier could take it
        // from the job and make the job fail.
        QVERIFY(WaitForRequests(programmer, 1));
        int refusals = 0;
        std::optional<int> requestsWhenFree;
        while (!requestsWhenFree && job.state() != QProcess::NotRunning) {
            // Each round tries to take the port as a rival would. A refusal must be Busy and
            // nothing else. A success notes how many requests had been made by then, ends the
            // loop, and gives the claim back at the end of this block.
            try {
                const vetlis::PortClaim taken(port);
                requestsWhenFree = programmer.counters().Requests;
            } catch (const vetlis::PortError& error) {
                QCOMPARE(error.Problem(), vetlis::PortProblem::Busy);
                ++refusals;
            }
            // Paces the loop to about a millisecond a round and lets QProcess notice that the job
            // has ended.
            job.waitForFinished(1);
        }
        QVERIFY(job.state() == QProcess::NotRunning || job.waitForFinished(60000));
        QCOMPARE(job.exitCode(), 0);
        // Free only once the job had asked its last.
        if (requestsWhenFree)
            QCOMPARE(*requestsWhenFree, programmer.counters().Requests);
        // The write's pages and the verify's blocks were all asked for while it was held.
        QCOMPARE(BlockRequests(programmer, WriteBlock24), 4096 / 32);
        // A lower bound, because a write without --every-page may read blocks of its own besides
        // those of the verify. The write's pages are exact: 4096 / 32 = 128.
        QVERIFY(BlockRequests(programmer, ReadBlock24) >= 4096 / 32);
        // Guards against an empty success: the port must really have been contested while the job
        // ran.
        QVERIFY(refusals > 10);
        // With the job gone the port can be claimed again; a refusal throws and fails the test.
        vetlis::PortClaim free(port);
    }

    // A closed pseudo-terminal's number goes to the next one opened: a claim
    // on the one that is gone does not refuse the new one, and a claim on a
    // live one still refuses a second.
    void aClaimOnAClosedTerminalLeavesItsNumberFree()
    {
        // Held in an optional so that the terminal can be closed by reset() while the claim on it
        // stays alive to the end of the test.
        std::optional<vetlis::emu::Emulator> first(std::in_place, vetlis::emu::Options{});
        const QString port = QString::fromStdString(first->portPath());
        const vetlis::PortClaim gone(port);
        first.reset();
        // A terminal's node is stamped at the clock's tick, a few milliseconds.
        QTest::qSleep(20);
        vetlis::emu::Emulator second({});
        // The case needs the same number handed out twice. Another program opening a terminal in
        // between can take it, which says nothing about claims, so the test is skipped and not
        // failed.
        if (QString::fromStdString(second.portPath()) != port)
            QSKIP("another program took the terminal's number first");
        const vetlis::PortClaim taken(port);
        QVERIFY_THROWS_EXCEPTION(vetlis::PortError, vetlis::PortClaim{port});
    }

    void readRefusesALinkToNothing()
    {
        // As the window's file choice does: the link is not replaced by a file.
        QTemporaryDir folder;
        const QString link = folder.filePath("link.bin");
        // QFile::link makes a symbolic link here, and it does not mind that gone.bin does not
        // exist.
        QVERIFY(QFile::link(folder.filePath("gone.bin"), link));
        // With --yes there is no overwrite question, so the refusal can come from the dangling
        // link alone.
        const Run run = RunCli({"--emulate", "--yes", "read", link});
        QCOMPARE(run.ExitCode, 4);
        QCOMPARE(run.Err.trimmed(), vetlis::MsgCannotOpen);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(Entries(folder.path()), QStringList{"link.bin"});
    }

    void readKeepsWhatTheUserHad_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("hard link") << "link";
        QTest::newRow("owner, group and mode") << "owner";
        QTest::newRow("folder taking no new file") << "frozen";
    }
    void readKeepsWhatTheUserHad()
    {
        QFETCH(QString, setup);
        QTemporaryDir folder;
        const QString target = folder.filePath("chip.bin");
        const QString other = folder.filePath("other.bin");
        const QByteArray name = QFile::encodeName(target);
        // Longer than the 8192 bytes of the chip, so a file written in place without being cut to
        // length would show its old tail.
        WriteFile(target, QByteArray(20000, 'o'));
        const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
        if (setup == QLatin1String("link")) {
            // This row needs no special rights, so it is settled before the check for root. The
            // two after it give the file to another user or set a flag on the folder.
            QVERIFY(::link(name.constData(), QFile::encodeName(other).constData()) == 0);
        } else if (::geteuid() != 0) {
            QSKIP("needs root");
        } else if (setup == QLatin1String("owner")) {
            QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
            QVERIFY(::chmod(name.constData(), 0640) == 0);
        } else if (chattr.isEmpty() || QProcess::execute(chattr, {"+i", folder.path()}) != 0) {
            // Root ignores a folder's mode bits; the immutable flag refuses root too.
            QSKIP("no immutable flag for folders here");
        }
        // Taken before the run, since comparing it afterwards is what tells a file written in
        // place from a new one put under the same name.
        const ino_t inode = StatOf(target).st_ino;
        const Run run = RunCli({"--emulate", "--yes", "read", target});
        // The flag is cleared before any other check. A failing check returns at once, and a
        // folder still immutable could not be deleted with its contents.
        if (setup == QLatin1String("frozen"))
            QCOMPARE(QProcess::execute(chattr, {"-i", folder.path()}), 0);
        QCOMPARE(run.ExitCode, 0);

        const QByteArray read = ReadFile(target);
        QCOMPARE(read.size(), 8192);
        QVERIFY(read.startsWith("VETLIS-DEMO-0000"));
        const struct stat after = StatOf(target);
        if (setup == QLatin1String("owner")) {
            // This row looks at owner, group and permission bits and leaves the inode open: the
            // file may be a new one as long as it looks like the old one to its user.
            QCOMPARE(after.st_uid, uid_t{65534});
            QCOMPARE(after.st_gid, gid_t{65534});
            QCOMPARE(after.st_mode & 07777, mode_t{0640});
        } else {
            QCOMPARE(after.st_ino, inode); // written in place
        }
        // Both names lead to one file, so the other name must show the new bytes as well.
        if (setup == QLatin1String("link"))
            QCOMPARE(ReadFile(other), read);
    }

    void portsMarkAbsentDevices()
    {
        // COM1..COM4 come first whatever the machine has; one whose device file
        // does not exist is marked, one that exists is not said to be missing.
        const Run run = RunCli({"ports"});
        QCOMPARE(run.ExitCode, 0);
        const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
        // Checked before the loop, which indexes the first four lines directly.
        QVERIFY(lines.size() >= 4);
        for (int n = 1; n <= 4; ++n) {
            // The numbers are one apart: COM1 is /dev/ttyS0 and COM4 is /dev/ttyS3.
            const QString device = QStringLiteral("/dev/ttyS%1").arg(n - 1);
            const QString& line = lines.at(n - 1);
            QVERIFY2(line.startsWith(QStringLiteral("COM%1 ").arg(n)), qPrintable(line));
            QVERIFY2(line.contains(device), qPrintable(line));
            if (!QFile::exists(device))
                QVERIFY2(line.endsWith(QStringLiteral("(no such device)")), qPrintable(line));
        }
        for (const QString& line : lines.mid(4))
            QVERIFY2(!line.contains(QStringLiteral("(no such device)")), qPrintable(line));
    }

    void eraseBlankAndDumpOfTheChip()
    {
        // The emulated chip starts with demonstration text in it, so blank must answer with 2, its
        // code for a chip that holds something.
        Run run = RunCli({"--emulate", "blank"});
        QCOMPARE(run.ExitCode, 2);
        WriteFile(file("small.bin"), QByteArray("\x01\x02\x03\x04", 4));
        run = RunCli({"--emulate", "write", "--verify", file("small.bin")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QStringLiteral("4 bytes, CRC-32 b63cfbcd\nOK!\n"));
        run = RunCli({"--emulate", "erase"});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QStringLiteral("OK!\n"));
        run = RunCli({"--emulate=93:46", "dump", "--chip"});
        QCOMPARE(run.ExitCode, 0);
        const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
        // A 93C46 has 128 bytes and a dump line shows 16, which makes 8 lines, the last starting
        // at 0x0070.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.first(), QStringLiteral("0000  56 45 54 4c 49 53 2d 44  45 4d 4f 2d 30 30 30 30  |VETLIS-DEMO-0000|"));
        QVERIFY(lines.last().startsWith(QStringLiteral("0070  ")));
    }

    // A chip that is not blank is said to be so, with where and how many bytes;
    // no compare's "expected".
    void blankSaysWhereTheChipIsNot_data()
    {
        QTest::addColumn<QList<int>>("written");   // addresses given a byte other than 0xff
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("blank") << QList<int>{} << 0 << QString();
        // Adjacent addresses are joined into one inclusive range: bytes 0 to 3 and the one at
        // 0x100 make five bytes in two places.
        QTest::newRow("a run and a byte") << QList<int>{0, 1, 2, 3, 0x100} << 2
                                          << "not blank: 5 of 8192 bytes are not 0xff, at 0x0000-0x0003, 0x0100";
        // One byte in every 512 of 8192 gives 16 separate places. The message lists the first
        // eight and counts the other eight.
        QList<int> scattered;
        for (int address = 0; address < 8192; address += 512)
            scattered.append(address);
        QTest::newRow("many places") << scattered << 2
                                     << "not blank: 16 of 8192 bytes are not 0xff, at 0x0000, 0x0200, 0x0400, 0x0600, "
                                        "0x0800, 0x0a00, 0x0c00, 0x0e00 and 8 more places";
        QTest::newRow("the last byte") << QList<int>{8191} << 2 << "not blank: 1 of 8192 bytes are not 0xff, at 0x1fff";
    }
    void blankSaysWhereTheChipIsNot()
    {
        QFETCH(QList<int>, written);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        vetlis::emu::Emulator programmer(vetlis::emu::Options{});
        // 0xFF is the erased state, so the chip is blank but for the addresses of the row. 0x5A is
        // simply a value that differs from it.
        std::vector<std::uint8_t> contents(8192, 0xFF);
        for (const int address : written)
            contents[std::size_t(address)] = 0x5A;
        programmer.setContents(contents);
        const Run run = RunCli({"--port", QString::fromStdString(programmer.portPath()), "blank"});
        QCOMPARE(run.ExitCode, exitCode);
        if (said.isEmpty()) {
            QCOMPARE(run.Out, QStringLiteral("OK!\n"));
        } else {
            // The finding goes to the error stream and standard output stays empty, so a script
            // reading the output never sees OK! for a chip that is not blank.
            QCOMPARE(run.Err.trimmed(), said);
            QVERIFY(run.Out.isEmpty());
        }
    }

    void convertsBothWays()
    {
        QByteArray bytes;
        // 300 is no multiple of 16, so the HEX file must end in a short record: 18 full ones hold
        // 288 bytes and 12 remain.
        for (int i = 0; i < 300; ++i)
            bytes.append(char(i * 7));
        WriteFile(file("in.bin"), bytes);
        // The capitals in the extension must still select HEX. The expected start is a full
        // record: 0x10 bytes, address 0000, type 00.
        Run run = RunCli({"convert", file("in.bin"), file("out.HEX")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(ReadFile(file("out.HEX")).startsWith(":10000000"));
        // Here the format comes from the option, since the .img name does not say bin. Equal bytes
        // at the end show that neither direction lost or padded any.
        run = RunCli({"convert", "--out-format", "bin", file("out.HEX"), file("back.img")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(file("back.img")), bytes);
    }

    void signalMidReadKeepsTheFile_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        // The codes follow the shell's custom of 128 plus the signal's number: 2 gives 130, 15
        // gives 143 and 1 gives 129.
        QTest::newRow("SIGINT") << SIGINT << 130;
        QTest::newRow("SIGTERM") << SIGTERM << 143;
        QTest::newRow("SIGHUP") << SIGHUP << 129;
    }
    void signalMidReadKeepsTheFile()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        vetlis::emu::Emulator programmer(PacedLargeChip());
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("backup.bin"));
        WriteFile(target, "the only copy");

        QProcess cli;
        cli.start(Cli, LargeChipArguments(programmer) + QStringList{"read", "--yes", target});
        QVERIFY(WaitForRequests(programmer, 40));
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), signal), 0);
        QVERIFY(cli.waitForFinished(20000));

        // A normal exit means that the tool caught the signal and ended itself; dying of the
        // signal would be reported as CrashExit.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), exitCode);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(err, QStringLiteral("interrupted: file unchanged\n"));
        QCOMPARE(cli.readAllStandardOutput(), QByteArray());
        QCOMPARE(ReadFile(target), QByteArray("the only copy"));
        // Hidden files are listed too, so a temporary file left under a dotted name would be
        // found.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"backup.bin"}));
        QVERIFY(EndedWithDeselect(programmer));
        // Fewer than 2048 blocks asked for proves that the stop cut the read short and did not
        // merely follow its end.
        QVERIFY(BlockRequests(programmer, ReadBlock24) < 65536 / 32);
    }

    // On a terminal the progress line is wiped before the message, which ends the line.
    void interruptedProgressLineIsEnded()
    {
        vetlis::emu::Emulator programmer(PacedLargeChip());
        PtyPair terminal;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("backup.bin"));

        QProcess cli;
        // The error stream goes to a pseudo-terminal because the progress line under test is meant
        // for a terminal.
        cli.setStandardErrorFile(terminal.terminalPath());
        cli.start(Cli, LargeChipArguments(programmer) + QStringList{"read", target});
        QVERIFY(WaitForRequests(programmer, 100));
        // What is read here is gone from the terminal, so it is kept and the rest is appended
        // after the exit to judge the ending.
        QByteArray shown = terminal.readAvailable();
        QVERIFY2(shown.contains("bytes"), "a progress line is on the terminal");
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 130);
        shown += terminal.readAvailable();
        // The carriage return goes back to the line's start and ESC [ K clears to its end, so no
        // remains of the progress text stand behind the message.
        QVERIFY2(shown.endsWith("\r\033[Kinterrupted: file unchanged\n"), shown.right(120).constData());
        QVERIFY(!QFileInfo::exists(target));
    }

    void signalMidWriteNamesTheBytesWritten()
    {
        vetlis::emu::Emulator programmer(PacedLargeChip());
        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("firmware.bin"));
        const QByteArray bytes = Pattern(65536);
        WriteFile(image, bytes);

        QProcess cli;
        // With --every-page the write does not read the chip first, so the block reads counted at
        // the end could come from the verify alone.
        cli.start(Cli, LargeChipArguments(programmer) + QStringList{"write", "--verify", "--every-page", image});
        QVERIFY(WaitForRequests(programmer, 40));
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        QVERIFY(cli.waitForFinished(20000));

        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^interrupted: bytes 0\\.\\.(\\d+) of the chip written\n$")).match(err);
        QVERIFY2(said.hasMatch(), qPrintable(err));
        // The message names the last address, counted from 0, hence the plus one: "0..1247" stands
        // for 1248 bytes, which are 39 whole pages of 32.
        const int written = said.captured(1).toInt() + 1;
        QCOMPARE(written % 32, 0);
        const int asked = BlockRequests(programmer, WriteBlock24);
        QVERIFY2(asked == written / 32 || asked == written / 32 + 1, qPrintable(QString::number(asked)));
        QVERIFY(written < bytes.size());
        // The bytes named are in the chip, and past the block under way when
        // the stop came it is still erased; the verify never started. That
        // block is named only when its reply comes within the grace after the
        // stop, which on a loaded machine it may miss.
        const QByteArray chip = Bytes(programmer.contents());
        QCOMPARE(chip.left(written), bytes.left(written));
        // Counted from the pages asked for, not from those named, because the page under way may
        // have been written even though its reply came too late. With 40 asked and 39 named, the
        // chip must still be erased from byte 1280 on.
        const int untouched = asked * 32;
        QCOMPARE(chip.mid(untouched), QByteArray(65536 - untouched, '\xff'));
        QCOMPARE(BlockRequests(programmer, ReadBlock24), 0);
        QVERIFY(EndedWithDeselect(programmer));
        QVERIFY(!cli.readAllStandardOutput().contains("OK!"));
    }

    // The chip holds the file, so only the stop ends these early.
    void signalMidCompareSaysHowFar_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("done");
        // The last word of the message depends on the command: a plain compare says how far it
        // compared, while the commands that go through the whole chip regardless say how far they
        // read.
        QTest::newRow("compare") << QStringList{"compare", "FILE"} << QStringLiteral("compared");
        QTest::newRow("compare --all") << QStringList{"compare", "--all", "FILE"} << QStringLiteral("read");
        QTest::newRow("dump --chip") << QStringList{"dump", "--chip"} << QStringLiteral("read");
    }
    void signalMidCompareSaysHowFar()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, done);
        vetlis::emu::Emulator programmer(PacedLargeChip());
        const QByteArray bytes = Pattern(65536);
        programmer.setContents(std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()));
        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("firmware.bin"));
        WriteFile(image, bytes);
        command.replaceInStrings(QStringLiteral("FILE"), image);

        QProcess cli;
        cli.start(Cli, LargeChipArguments(programmer) + command);
        QVERIFY(WaitForRequests(programmer, 40));
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        QVERIFY(cli.waitForFinished(20000));

        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^interrupted: bytes 0\\.\\.(\\d+) of the chip %1\n$").arg(done)).match(err);
        QVERIFY2(said.hasMatch(), qPrintable(err));
        // Every block named was read; the one under way when the stop came is
        // named only when its reply comes within the grace after the stop,
        // which on a loaded machine it may miss.
        const int told = (said.captured(1).toInt() + 1) / 32;
        const int asked = BlockRequests(programmer, ReadBlock24);
        QVERIFY2(asked == told || asked == told + 1, qPrintable(QStringLiteral("%1 asked, %2 named").arg(asked).arg(told)));
        QVERIFY(asked < 65536 / 32);
        // A dump or a list of differences cut short must not pass for a result, so nothing at all
        // may reach standard output.
        QCOMPARE(cli.readAllStandardOutput(), QByteArray());
        QVERIFY(EndedWithDeselect(programmer));
    }

    // With the programmer silent the first Ctrl-C cuts the block's wait, and
    // the deselect is still waited for; the second one does not wait.
    void secondSignalEndsAtOnce()
    {
        vetlis::emu::Emulator programmer(PacedLargeChip());
        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("firmware.bin"));
        WriteFile(image, Pattern(65536));

        QProcess cli;
        cli.start(Cli, LargeChipArguments(programmer) + QStringList{"write", image});
        QVERIFY(WaitForRequests(programmer, 20));
        // Silenced before the first signal, so neither the block under way nor the deselect gets a
        // reply and the tool is still waiting when the second signal comes.
        vetlis::emu::Faults silent;
        silent.Silent = true;
        programmer.setFaults(silent);
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        // Still running after 300 ms: the first signal alone does not end the tool while the
        // deselect is unanswered.
        QVERIFY(!cli.waitForFinished(300));
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        QVERIFY2(cli.waitForFinished(2500), "the deselect's unanswered waits alone last two seconds");
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        QVERIFY(cli.readAllStandardError().endsWith('\n'));
    }

    // Nothing is under way while the overwrite question waits on the terminal,
    // so Ctrl-C does not wait for an answer.
    void signalWhileAskingEndsAtOnce()
    {
        vetlis::emu::Emulator programmer({});
        PtyPair terminal;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("backup.bin"));
        WriteFile(target, "the only copy");

        QProcess cli;
        // A terminal as standard input makes the question wait for somebody to type; nobody does.
        cli.setStandardInputFile(terminal.terminalPath());
        // waitForReadyRead and peek work on the current read channel, and the question is written
        // to the error stream.
        cli.setReadChannel(QProcess::StandardError);
        cli.start(Cli, {"--port", QString::fromStdString(programmer.portPath()), "read", target});
        QVERIFY(QTest::qWaitFor([&] {
            cli.waitForReadyRead(50);
            // peek leaves the text in the buffer, so the whole error stream can still be read
            // after the exit.
            return cli.peek(4096).contains(vetlis::MsgOverwrite.toUtf8());
        }, 10000));
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        QVERIFY(cli.waitForFinished(5000));

        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        // The cursor stood behind the prompt, so the tool must end that line before it leaves.
        QVERIFY(cli.readAllStandardError().endsWith("[y/N] \n"));
        QCOMPARE(ReadFile(target), QByteArray("the only copy"));
        // The question comes before any traffic, so there was no chip to deselect and the
        // programmer saw no request.
        QVERIFY(programmer.requests().empty());
    }

    // "write --verify | head -1": the reader is gone before the first line.
    void closedStdoutStillVerifies()
    {
        vetlis::emu::Emulator programmer({});
        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("firmware.bin"));
        const QByteArray bytes = Pattern(1000);
        WriteFile(image, bytes);
        int ends[2];
        // The read end is closed before the tool starts, so its very first write to standard
        // output already finds nobody there.
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);

        QProcess cli;
        // Runs in the child between fork and exec, where only async-signal-safe calls are allowed;
        // signal and dup2 are.
        cli.setChildProcessModifier([&ends] {
            // As under a shell: SIGPIPE at its default, stdout the pipe nobody reads.
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(ends[1], STDOUT_FILENO);
        });
        cli.start(Cli, {"--port", QString::fromStdString(programmer.portPath()), "write", "--verify", "--every-page", image});
        QVERIFY(cli.waitForFinished(20000));
        ::close(ends[1]);

        // Death by SIGPIPE would show as CrashExit, and a write error taken for a failed operation
        // would show in the exit code.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(Bytes(programmer.contents()).left(bytes.size()), bytes);
        // Rounded up to whole blocks: 1000 bytes need (1000 + 31) / 32 = 32 reads. With
        // --every-page the write adds none, so all of them belong to the verify, which therefore
        // ran to its end.
        QCOMPARE(BlockRequests(programmer, ReadBlock24), (bytes.size() + 31) / 32);
        QVERIFY(EndedWithDeselect(programmer));
    }

    // A HEX file reaching bytes 3..4 and 0x40..0x4f of a patterned chip; pages
    // of 32 bytes. Kept, the gaps hold the chip's bytes, and a page wholly in
    // a gap is never sent; else they are written 0xFF.
    void keepGapsWritesOnlyTheFilesBytes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("pagesSent");
        // Bytes 3..4 lie in page 0 and 0x40..0x4f in page 2; page 1 is wholly a gap. Keeping gaps
        // sends two pages, and three when every page is asked for. With gaps as 0xFF page 1 has to
        // change too, so again three go out.
        QTest::newRow("pages that differ, verified") << QStringList{"--keep-gaps", "--verify"} << true << 2;
        QTest::newRow("every page") << QStringList{"--keep-gaps", "--every-page"} << true << 3;
        QTest::newRow("gaps as 0xFF") << QStringList{"--verify"} << false << 3;
    }
    void keepGapsWritesOnlyTheFilesBytes()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, kept);
        QFETCH(int, pagesSent);
        vetlis::emu::Emulator programmer({});
        const QByteArray held = Pattern(8192);
        programmer.setContents(std::vector<std::uint8_t>(held.cbegin(), held.cend()));
        const QByteArray firmware("\x11\x22");
        const QByteArray table(16, '\x5a');
        // The last record, of type 01, marks the end of the file.
        WriteFile(file("gaps.hex"), HexRecord(3, firmware) + HexRecord(0x40, table) + ":00000001FF\n");

        const Run run = RunCli(QStringList{"--port", QString::fromStdString(programmer.portPath()), "write"} + options
                               + QStringList{file("gaps.hex")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains(QStringLiteral("OK!\n")), qPrintable(run.Out + run.Err));

        QByteArray expected = held;
        // The fill goes in first and the file's bytes over it; the other way round it would wipe
        // them. It ends at 0x50, where the file ends, so the chip's bytes beyond that stay even in
        // the page the file reaches into.
        if (!kept)
            expected.replace(0, 0x50, QByteArray(0x50, '\xff'));
        expected.replace(3, firmware.size(), firmware).replace(0x40, table.size(), table);
        QCOMPARE(Bytes(programmer.contents()), expected);
        QCOMPARE(BlockRequests(programmer, WriteBlock24), pagesSent);
        QVERIFY(EndedWithDeselect(programmer));
    }

    // No latency timer on a pseudo-terminal, and nothing to say about it.
    void verboseOnAPseudoTerminalAddsNothing()
    {
        EmulatorProcess emu({});
        QVERIFY(!emu.path().isEmpty());
        // The plain run is the yardstick: --verbose may change neither the output nor the silence
        // of the error stream.
        const Run plain = RunCli({QStringLiteral("--port"), emu.path(), QStringLiteral("identify")});
        const Run verbose = RunCli({QStringLiteral("--verbose"), QStringLiteral("--port"), emu.path(),
                                    QStringLiteral("identify")});
        QCOMPARE(verbose.ExitCode, 0);
        QCOMPARE(verbose.Out, plain.Out);
        QCOMPARE(verbose.Err, QString());
    }

    // The one-line fix the tool prints installs the rule the package ships.
    void latencyFixCarriesTheShippedRule()
    {
        QFile rules(QStringLiteral(VETLIS_SOURCE_DIR "/packaging/99-vetlis-latency.rules"));
        QVERIFY(rules.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList ruleLines;
        // Comments and blank lines are dropped, and exactly one rule must remain; with more of
        // them, looking for the first in the fix would not cover the rest.
        for (const QString& line : QString::fromUtf8(rules.readAll()).split(QLatin1Char('\n')))
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                ruleLines << line;
        QCOMPARE(ruleLines.size(), 1);

        const QString fix = vetlis::LatencyTimerFix();
        // The rule has to stand in single quotes, which keep the shell from touching the double
        // quotes and other special characters inside it.
        QVERIFY(fix.contains(QLatin1Char('\'') + ruleLines.front() + QLatin1Char('\'')));
        QVERIFY(fix.contains(QStringLiteral("/etc/udev/rules.d/99-vetlis-latency.rules")));
        QVERIFY(!fix.contains(QLatin1Char('\n')));
    }

    void helpForEveryCommand_data()
    {
        QTest::addColumn<QString>("command");
        // A new command has to be added to this list by hand to have its help checked.
        for (const char* c : {"identify", "write", "read", "compare", "erase", "blank", "dump", "convert", "chips", "ports", "produce"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void helpForEveryCommand()
    {
        QFETCH(QString, command);
        const Run run = RunCli({command, "--help"});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.startsWith(QStringLiteral("Usage: vetlis-cli [options] ") + command));
    }
};

// The guiless main sets up a QCoreApplication, so no display is needed. The .moc include after it
// is required because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
