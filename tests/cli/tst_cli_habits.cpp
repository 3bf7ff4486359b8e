// The command line as people used to other programmer tools expect it: part
// names and byte counts for --size, per-command help, --version, the mismatch
// count of --all, the labelled progress of write --verify that fits the
// terminal, and the overwrite question of convert with its own exit code.
#include "cli/CompareAll.h"
#include "chip/PartNames.h"
#include "cli/ProgressLine.h"

#include "chip/Messages.h"
#include "chip/Operations.h"

#include "CliProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vetlis;
using namespace clitest;

namespace {

// Joins the family number and the entry's own name, so a choice compares as one string such as
// "24:64". No choice gives an empty string, which the rows of sizeNames use to say that an error
// is expected.
QString ChipName(const std::optional<ChipChoice>& chip)
{
    if (!chip)
        return {};
    // Only the text before the first space counts: "24 (I2C)" becomes "24".
    const QString family = QString::fromUtf8(ChipFamilies()[chip->FamilyIndex].Name).section(' ', 0, 0);
    return family + ':' + QString::fromUtf8(ChipEntryOf(*chip).Name);
}

// ExitCode stays -1 when no pseudo-terminal could be opened or the tool crashed, so a check for a
// real exit code fails in both cases.
struct TerminalRun {
    int ExitCode = -1;
    QString Out;
    QString Terminal; // what stderr put on the terminal, as the terminal got it
};

// Runs vetlis-cli with stderr on a pseudo-terminal of the given width, as a
// person at a terminal sees it.
TerminalRun RunOnTerminal(const QStringList& arguments, int columns)
{
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        return {};
    // The test keeps its own end of the slave open, so a read on the master would never report the
    // end of the output. Without O_NONBLOCK, drain would hang as soon as the terminal had nothing
    // more to give.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    // Only stderr goes to the terminal, opened by its name; stdout stays a pipe, so results and
    // progress can be checked apart.
    cli.setStandardErrorFile(QString::fromLocal8Bit(ttyname(slave)));
    cli.start(Cli, arguments);
    QByteArray seen;
    char buffer[4096];
    // Reads until nothing is waiting: an empty non-blocking master returns -1, which ends the loop
    // just as 0 does.
    auto drain = [&] {
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, n);
    };
    // Waits at most 600 times 100 ms, about a minute. The terminal is emptied on every pass
    // because its buffer is small: a tool that draws much progress would block in its write and
    // never finish.
    for (int i = 0; i < 600 && cli.state() != QProcess::NotRunning; ++i) {
        cli.waitForFinished(100);
        drain();
    }
    // Takes what the tool wrote between the last pass and its exit; this must come before the
    // master is closed, which discards unread output.
    drain();
    ::close(slave);
    ::close(master);
    return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
            QString::fromUtf8(cli.readAllStandardOutput()), QString::fromUtf8(seen)};
}

// The lines a terminal shows at the end: each carriage return starts the line
// over, "erase to the end" clears what an earlier, longer frame left.
QStringList ShownLines(QString terminal)
{
    // The terminal turns each newline into "\r\n". That pair has to become a plain newline first,
    // or its carriage return would count as a restart and every finished line would look empty.
    terminal.remove(QStringLiteral("\x1b[K")).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines;
    // Keeps what follows the last carriage return: "writing 50%\rwriting 100%" shows as "writing
    // 100%". Output that ends in a newline gives one empty entry at the end.
    for (const QString& line : terminal.split('\n'))
        lines.append(line.section('\r', -1));
    return lines;
}

} // namespace

// Qt Test runs each slot once for every row of its _data partner. All of them share one temporary
// directory, which is removed with the object, so a test that needs a file to be absent must use a
// name no other test writes.
class CliHabitsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    // Each row gives either the chip expected or, with an empty chip, the pieces the error text
    // must contain. The family is an index into ChipFamilies(), not the number in the name: 0 is
    // 24, 1 is 25 and 2 is 93.
    void sizeNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("family"); // -1: no --family
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("errorSays");
        const QStringList none;
        QTest::newRow("list name") << "64" << -1 << "24:64" << none;
        QTest::newRow("list name of the family given") << "46" << 2 << "93:46" << none;
        // 128 is also a byte count, that of the 93C46 for one. The name in the list wins, so the
        // result is the 24C128 and not an ambiguity.
        QTest::newRow("list name before byte count") << "128" << -1 << "24:128" << none;
        // No list has an entry 65536, so it is read as bytes: 65536 times 8 is 512 Kbit, the
        // 24C512. Only one family has that size, so no --family is needed.
        QTest::newRow("bytes of one family only") << "65536" << -1 << "24:512" << none;
        QTest::newRow("kibibytes of one family only") << "64K" << -1 << "24:512" << none;
        QTest::newRow("bytes in the family given, 24") << "8192" << 0 << "24:64" << none;
        QTest::newRow("kibibytes in the family given") << "8K" << 0 << "24:64" << none;
        QTest::newRow("kibibytes, lower case") << "32k" << 1 << "25:256" << none;
        // 2048 bytes are 16 Kbit, which in the family given is the 93C86.
        QTest::newRow("bytes in the family given") << "2048" << 2 << "93:86" << none;
        QTest::newRow("bytes in 25") << "1K" << 1 << "25:080" << none;
        QTest::newRow("24c64") << "24c64" << -1 << "24:64" << none;
        QTest::newRow("AT24C256") << "AT24C256" << -1 << "24:256" << none;
        QTest::newRow("at24c256") << "at24c256" << -1 << "24:256" << none;
        QTest::newRow("25LC640") << "25LC640" << -1 << "25:640" << none;
        QTest::newRow("93C46") << "93C46" << -1 << "93:46" << none;
        QTest::newRow("maker and package letters") << "M93C46-WMN6" << -1 << "93:46" << none;
        QTest::newRow("revision letter") << "24LC01B" << -1 << "24:01" << none;
        QTest::newRow("25AA010A") << "25AA010A" << -1 << "25:010" << none;
        QTest::newRow("no kind letters") << "AT25080" << -1 << "25:080" << none;
        QTest::newRow("short digits") << "24C2" << -1 << "24:02" << none;
        QTest::newRow("part agrees with family") << "93LC66" << 2 << "93:66" << none;
        // The same 8192 that resolves with family 24 above is refused here without one, and the
        // error spells out the options to type for each candidate.
        QTest::newRow("8192 is a 24 and a 25 size")
            << "8192" << -1 << "" << QStringList{"--family 24 --size 64   (24C64)", "--family 25 --size 640   (25640)"};
        // 1K is 1024 bytes, or 8 Kbit, which exists as 24C08, 25080 and 93C76; all three must be
        // offered.
        QTest::newRow("byte count of several families")
            << "1K" << -1 << "" << QStringList{"more than one family", "--family 24 --size 08", "--family 25 --size 080", "--family 93 --size 76"};
        // A full part name carries its own family. When --family says otherwise, neither silently
        // wins, and the error names both.
        QTest::newRow("part against family") << "AT24C256" << 1 << "" << QStringList{"24 (I2C)", "25 (SPI)"};
        QTest::newRow("part not in catalogue") << "24C1024" << -1 << "" << QStringList{"24C1024", "24 (I2C): 01 02 04 08 16 32 64 128 256 512"};
        QTest::newRow("unknown word") << "frog" << -1 << "" << QStringList{"frog", "24 (I2C):", "25 (SPI):", "93 (MicroWire): 46 56 66 76 86"};
        QTest::newRow("no chip of that many bytes") << "3000" << -1 << "" << QStringList{"3000 bytes"};
        // The error gives the count after conversion, 64 times 1024, and not the text as typed.
        QTest::newRow("bytes not in the family") << "64K" << 2 << "" << QStringList{"65536 bytes", "93 (MicroWire)"};
    }
    void sizeNames()
    {
        QFETCH(QString, text);
        QFETCH(int, family);
        QFETCH(QString, chip);
        QFETCH(QStringList, errorSays);
        // The -1 of the table becomes an absent family; passed on as it is, it would be an index
        // outside the list.
        const SizeResolution size = ResolveSize(text, family < 0 ? std::nullopt : std::optional<int>(family));
        QCOMPARE(ChipName(size.Chip), chip);
        // Exactly one of the two is filled: a chip comes with no error text, and a missing chip
        // comes with one.
        QCOMPARE(size.Error.isEmpty(), chip.size() > 0);
        for (const QString& part : errorSays)
            QVERIFY2(size.Error.contains(part), qPrintable(size.Error));
    }

    // Follows the resolved name through the whole tool: the length of the file that read writes
    // shows which chip was really used.
    void sizeNamesChooseTheChipOperatedOn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("bytes");
        // 256 Kbit divided by 8 gives 32768 bytes.
        QTest::newRow("AT24C256") << QStringList{"--size", "AT24C256"} << 32768;
        QTest::newRow("93c46") << QStringList{"--size", "93c46"} << 128;
        QTest::newRow("25LC640") << QStringList{"--size", "25LC640"} << 8192;
        // 512 is a list name in family 24 but not in 93, so here it counts as bytes.
        QTest::newRow("bytes with family") << QStringList{"--family", "93", "--size", "512"} << 512;
    }
    void sizeNamesChooseTheChipOperatedOn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, bytes);
        // The byte count differs in every row, so each row reads into a file of its own.
        const QString target = file(QStringLiteral("named-%1.bin").arg(bytes));
        const Run run = RunCli(QStringList{"--emulate"} + arguments + QStringList{"read", "--yes", target});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(target).size(), bytes);
    }

    void nameStartingWithADashAfterTheOptionsEnd()
    {
        // "--" ends the options; before it such a name is an unknown option.
        auto runIn = [this](const QStringList& arguments) {
            QProcess process;
            // The dashed name has to be given bare, without a folder in front, or it would not
            // start with a dash. The tool therefore runs inside the temporary directory.
            process.setWorkingDirectory(dir.path());
            process.setStandardInputFile(QProcess::nullDevice());
            process.start(Cli, arguments);
            process.waitForFinished(60000);
            return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        };
        // 64 is the exit code for a wrong command line, and the check after it makes sure that
        // nothing was created on the way to the error.
        QCOMPARE(runIn({"--emulate=93:46", "read", "--yes", "-dashed.bin"}), 64);
        QVERIFY(!QFile::exists(file("-dashed.bin")));
        QCOMPARE(runIn({"--emulate=93:46", "read", "--yes", "--", "-dashed.bin"}), 0);
        QCOMPARE(ReadFile(file("-dashed.bin")).size(), 128);
        // The "--" may also stand before the command, which then still counts as the command. This
        // run dumps the file made by the read above, so the order of the two matters.
        QCOMPARE(runIn({"--emulate=93:46", "--", "dump", "-dashed.bin"}), 0);
    }

    void unknownOrAmbiguousSizeListsTheChoices()
    {
        // 1K fits several families, so the run must stop before read creates its target file.
        const Run run = RunCli({"--emulate", "--size", "1K", "read", file("never.bin")});
        QCOMPARE(run.ExitCode, 64);
        QVERIFY2(run.Err.contains("--family 93 --size 76"), qPrintable(run.Err));
        QVERIFY(!QFile::exists(file("never.bin")));
    }

    // The hides column matters as much as shows: help for one command must leave out options that
    // belong to others, such as --port for convert, which works on files alone.
    void versionAndPerCommandHelp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("shows");
        QTest::addColumn<QStringList>("hides");
        QTest::newRow("version") << QStringList{"--version"} << QStringList{"vetlis-cli 1."} << QStringList{"Usage"};
        QTest::newRow("compare") << QStringList{"compare", "--help"} << QStringList{"--all", "--port", "--size", "--emulate"}
                                 << QStringList{"--verify", "--in-format", "--chip", "--yes", "--version"};
        QTest::newRow("write") << QStringList{"write", "--help"} << QStringList{"--verify", "--all", "--format"}
                               << QStringList{"--yes", "--out-format", "--chip"};
        QTest::newRow("convert") << QStringList{"convert", "--help"} << QStringList{"--yes", "--out-format", "5 overwrite declined"}
                                 << QStringList{"--port", "--size", "--emulate", "--all"};
        QTest::newRow("identify") << QStringList{"identify", "--help"} << QStringList{"--port", "--emulate"}
                                  << QStringList{"--size SIZE", "--format", "--yes"};
        QTest::newRow("whole help") << QStringList{"--help"}
                                    << QStringList{"--version", "--all", "--chip", "--in-format", "5 overwrite declined",
                                                   "without FAMILY:SIZE, the chip that --family"}
                                    << QStringList{};
    }
    void versionAndPerCommandHelp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, shows);
        QFETCH(QStringList, hides);
        const Run run = RunCli(arguments);
        // Help that was asked for is a success and goes to stdout, so only Out is searched.
        QCOMPARE(run.ExitCode, 0);
        for (const QString& text : shows)
            QVERIFY2(run.Out.contains(text), qPrintable(text));
        for (const QString& text : hides)
            QVERIFY2(!run.Out.contains(text), qPrintable(text));
    }

    void differenceReport()
    {
        QByteArray expected(300, '\x11');
        QByteArray received = expected;
        // Nineteen addresses, three more than the report lists. The sixteenth is 120, or 0x0078,
        // which must be the last line; 200, 250 and 299 only add to the count.
        const QList<int> differing = {3, 4, 17, 18, 40, 41, 42, 43, 50, 60, 70, 80, 90, 100, 110, 120, 200, 250, 299};
        for (int address : differing)
            received[address] = char(0x5a);
        // The span points into the byte array without copying it, so the array must outlive the
        // call and must not be changed during it.
        auto span = [](const QByteArray& bytes) {
            return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
        };

        const QStringList lines = DifferenceReport(span(expected), span(received)).split('\n');
        QCOMPARE(lines.at(0), MismatchMessage(3, 0x11, 0x5a));
        QCOMPARE(lines.at(1), QStringLiteral("19 bytes differ; the first 16:"));
        // One line for the first mismatch, one for the count, and sixteen for the addresses.
        QCOMPARE(lines.size(), 2 + 16);
        QCOMPARE(lines.at(2), QStringLiteral("  0x0003: expected 0x11, received 0x5a"));
        QCOMPARE(lines.last(), QStringLiteral("  0x0078: expected 0x11, received 0x5a"));

        QVERIFY(DifferenceReport(span(expected), span(expected)).isEmpty());
        // A single difference has its own wording, "1 byte differs:", without "the first 16".
        // Address 299 is 0x012b, the last byte of the 300, so the end of the range is covered too.
        received = expected;
        received[299] = 0;
        QCOMPARE(DifferenceReport(span(expected), span(received)),
                 MismatchMessage(299, 0x11, 0) + QStringLiteral("\n1 byte differs:\n  0x012b: expected 0x11, received 0x00"));
    }

    void compareAllAgainstTheChip()
    {
        const QString chip = file(QStringLiteral("chip.bin"));
        // Each RunCli starts a new emulated chip. The comparisons below rely on it holding the
        // same contents every time as in this first read.
        QCOMPARE(RunCli({"--emulate", "--yes", "read", chip}).ExitCode, 0);
        QByteArray image = ReadFile(chip);
        QCOMPARE(image.size(), 8192);
        // A complemented byte can never equal the original, so exactly 40 bytes differ whatever
        // the chip holds.
        for (int address = 0x100; address < 0x100 + 40; ++address)
            image[address] = char(~image[address]);
        const QString changed = file(QStringLiteral("changed.bin"));
        WriteFile(changed, image);

        Run run = RunCli({"--emulate", "compare", "--all", changed});
        QCOMPARE(run.ExitCode, 2);
        const QStringList lines = run.Err.trimmed().split('\n');
        const QByteArray original = ReadFile(chip);
        // The file's byte is the expected one and the chip's byte the received one; swapping them
        // would reverse the message.
        QCOMPARE(lines.at(0), MismatchMessage(0x100, std::uint8_t(image[0x100]), std::uint8_t(original[0x100])));
        QCOMPARE(lines.at(1), QStringLiteral("40 bytes differ; the first 16:"));
        QCOMPARE(lines.size(), 18);
        QVERIFY(lines.at(17).startsWith(QStringLiteral("  0x010f: ")));
        QVERIFY(run.Out.isEmpty());

        // Without --all, the first difference alone, as the window shows it.
        run = RunCli({"--emulate", "compare", changed});
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(run.Err.trimmed(), lines.at(0));

        run = RunCli({"--emulate", "compare", "--all", chip});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QStringLiteral("OK!\n"));
    }

    void writeVerifyAllFindsWhatTheChipDidNotKeep()
    {
        // The socket holds a 24C32 while the line asks for a 24C64: the same
        // address mode, so the write goes through and wraps around the smaller chip.
        EmulatorProcess emulator({"--family", "24", "--size", "32"});
        QVERIFY(!emulator.path().isEmpty());
        QByteArray image(8192, '\0');
        // The first 4096 bytes are 1 and the rest are 2. On the smaller chip the second half lands
        // on the first, so only 2s remain; reading back, the lower 4096 bytes differ and the upper
        // 4096 agree.
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i / 4096 + 1);
        WriteFile(file("wraps.bin"), image);

        const Run run = RunCli({"--port", emulator.path(), "--size", "24C64", "write", "--verify", "--all", file("wraps.bin")});
        QCOMPARE(run.ExitCode, 2);
        const QStringList lines = run.Err.trimmed().split('\n');
        QCOMPARE(lines.at(0), MismatchMessage(0, 1, 2));
        QCOMPARE(lines.at(1), QStringLiteral("4096 bytes differ; the first 16:"));
        QVERIFY2(!run.Out.contains(MsgDone), "one result: the mismatch, no OK! of the write phase");
    }

    // Exit code 5 is kept for a declined overwrite, so a script can tell it from a failed
    // conversion.
    void convertAsksBeforeOverwriting_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("converted");
        QTest::newRow("new file") << false << false << 0 << true;
        QTest::newRow("existing, no one to answer") << true << false << 5 << false;
        QTest::newRow("existing, --yes") << true << true << 0 << true;
    }
    void convertAsksBeforeOverwriting()
    {
        QFETCH(bool, exists);
        QFETCH(bool, yes);
        QFETCH(int, exitCode);
        QFETCH(bool, converted);
        const QByteArray bytes("\x10\x20\x30", 3);
        WriteFile(file("in.bin"), bytes);
        // The name is built from both flags, so the "new file" row cannot find a file left by
        // another row.
        const QString out = file(QStringLiteral("out-%1-%2.hex").arg(exists).arg(yes));
        if (exists)
            WriteFile(out, "keep me");

        QStringList arguments{"convert", file("in.bin"), out};
        if (yes)
            arguments.prepend("--yes");
        const Run run = RunCli(arguments);
        QCOMPARE(run.ExitCode, exitCode);
        QCOMPARE(run.Err.contains(MsgOverwrite), exists && !yes);
        // The first Intel HEX record: 03 data bytes, address 0000, type 00, then 10 20 30.
        QCOMPARE(ReadFile(out).startsWith(":03000000102030"), converted);
        if (!converted)
            QCOMPARE(ReadFile(out), QByteArray("keep me"));
    }

    void progressLineFits_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("figures");
        // Both labels are nine characters long, the shorter one padded. The byte figures are
        // expected only from 80 columns up.
        for (const int columns : {12, 30, 50, 80, 200})
            for (const char* label : {"writing  ", "verifying"})
                QTest::addRow("%s at %d", label, columns) << QString::fromLatin1(label) << columns << (columns >= 80);
    }
    void progressLineFits()
    {
        QFETCH(QString, label);
        QFETCH(int, columns);
        QFETCH(bool, figures);
        // The whole-number percentages are 0, 6 and 100; 4096 of 65536 is 6.25 and is cut to 6.
        for (const std::uint32_t position : {1u, 4096u, 65536u}) {
            const QString line = ProgressLine(label, position, 65536, 2.5, columns);
            // One column stays free, because a terminal may wrap once its last column is filled,
            // and a carriage return would then no longer reach the start of the line.
            QVERIFY2(line.size() <= columns - 1, qPrintable(line));
            QVERIFY2(line.startsWith(label.left(columns - 1)), qPrintable(line));
            QVERIFY(!line.contains('\n'));
            // At 12 columns only the label is required; the percentage is demanded from 30 up.
            if (columns >= 30)
                QVERIFY2(line.contains(QStringLiteral("%1%").arg(position * 100 / 65536)), qPrintable(line));
            QCOMPARE(line.contains(QStringLiteral("/65536 bytes")), figures);
        }
    }

    void writeVerifyOnANarrowTerminal()
    {
        QByteArray image(8192, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 13);
        WriteFile(file("narrow.bin"), image);
        const TerminalRun run = RunOnTerminal({"--emulate", "write", "--verify", file("narrow.bin")}, 50);

        QCOMPARE(run.ExitCode, 0);
        const QString& out = run.Out;
        // The pattern is anchored at both ends, so any progress text that strayed to stdout would
        // fail it, and so would a second OK!.
        QVERIFY2(QRegularExpression(QStringLiteral("^8192 bytes, CRC-32 [0-9a-f]{8}\\nOK!\\n$")).match(out).hasMatch(),
                 qPrintable(out));
        const QString& err = run.Terminal;
        QVERIFY2(err.contains(QStringLiteral("writing")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("verifying")), qPrintable(err));
        // Every update redraws the phase's one line; each phase ends its line.
        QCOMPARE(err.count('\n'), 2);
        // Newlines can be dropped here because the terminal put a carriage return before each,
        // which still separates the two phases in the split below.
        const QRegularExpression controls(QStringLiteral("\\x1b\\[K|\\n"));
        for (const QString& drawn : QString(err).remove(controls).split('\r'))
            QVERIFY2(drawn.size() < 50, qPrintable(drawn));
        const QStringList lines = ShownLines(err);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("writing")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(0).contains(QStringLiteral("100%")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("verifying")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).contains(QStringLiteral("100%")), qPrintable(lines.at(1)));
    }

    void aFailureStartsOnALineOfItsOwn_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("write") << QStringList{"write"};
        QTest::newRow("write --verify") << QStringList{"write", "--verify"};
        // half.bin already exists when read runs, so --yes is needed to get past the overwrite
        // question.
        QTest::newRow("read") << QStringList{"read", "--yes"};
    }
    void aFailureStartsOnALineOfItsOwn()
    {
        QFETCH(QStringList, command);
        // The programmer falls silent half-way through the chip.
        EmulatorProcess emulator({"--paced", "--close-after", "120"});
        QVERIFY(!emulator.path().isEmpty());
        WriteFile(file("half.bin"), QByteArray(8192, '\x5a'));

        const TerminalRun run = RunOnTerminal(QStringList{"--port", emulator.path()} + command + QStringList{file("half.bin")}, 60);
        QVERIFY2(run.ExitCode == 3 || run.ExitCode == 4, qPrintable(run.Terminal));
        QStringList lines = ShownLines(run.Terminal);
        // Drops the empty entry after the final newline, so that last() is the failure message.
        lines.removeAll(QString());
        QVERIFY(!lines.isEmpty());
        // ShownLines has already removed the erase sequences, so a bracket found here is leftover
        // progress on the message's own line.
        QVERIFY2(!lines.last().contains('['), qPrintable(lines.last()));
        // Only the beginnings are compared, since the rest of these messages varies with the port.
        const bool portGone = lines.last().startsWith(QStringLiteral("Порт "))
            || lines.last().startsWith(QStringLiteral("Не могу открыть порт "));
        QVERIFY2(lines.last() == MsgNoLink || portGone, qPrintable(lines.last()));
    }
};

// Needs no display: the guiless main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(CliHabitsTest)
#include "tst_cli_habits.moc"
