// vetlis-cli with files that do not fit the chip, and with files far larger than
// any image: what it refuses, what it costs in memory and time, and that it ends
// with a message and exit code 4, never an abort.

#include "CliProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace clitest;

namespace {

// Result of one measured child. The defaults stand when fork or wait4 fails, so such a run shows
// ExitCode -1 and cannot pass for the expected 4.
struct MeasuredRun {
    int ExitCode = -1;       // -1 when it did not exit normally
    int Signal = 0;          // the signal that ended it, if one did
    QString Out;
    QString Err;
    long PeakResidentKiB = 0;
    double Seconds = 0;
};

// Runs vetlis-cli to its end and takes what the kernel accounts for it; its
// output goes through files in scratch, and the address space it may use is
// limited to addressSpace bytes when given.
MeasuredRun RunMeasured(const QStringList& arguments, const QString& scratch, rlim_t addressSpace = RLIM_INFINITY)
{
    // The strings and the argument array are built before the fork, so the child only makes system
    // calls until execv. Allocating between fork and exec could hang if another thread held the
    // heap lock at the fork.
    const std::string program = QFile::encodeName(Cli).toStdString();
    std::vector<std::string> words{program};
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument).toStdString());
    // These pointers lead into the strings of words, so words must not grow or change from here
    // on. execv needs writable char pointers and a null pointer at the end.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string outPath = QFile::encodeName(scratch + "/out").toStdString();
    const std::string errPath = QFile::encodeName(scratch + "/err").toStdString();

    MeasuredRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Child side: any failed step leaves through _exit(127), which skips the parent's exit
        // handlers and buffered output, and which the callers see as an exit code other than 4.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        // Set last, so it binds only the child; it stays in force across execv. Soft and hard
        // limit are equal, so an unprivileged program cannot raise it again.
        const rlimit limit{addressSpace, addressSpace};
        if (addressSpace != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return run;
    // wait4 rather than waitpid, because it also returns the resource usage of just this child,
    // unmixed with that of children run earlier.
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    // Wall-clock time, including the fork and the program's start.
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // WEXITSTATUS and WTERMSIG mean something only after their matching test, hence the fallback
    // values -1 and 0.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Linux reports ru_maxrss in KiB, the unit of the field.
    run.PeakResidentKiB = usage.ru_maxrss;
    // Read only after the child has ended, when both files are complete.
    run.Out = QString::fromUtf8(ReadFile(scratch + "/out"));
    run.Err = QString::fromUtf8(ReadFile(scratch + "/err"));
    return run;
}

// A well-formed Intel HEX record.
QByteArray Record(int type, int address, const QByteArray& data)
{
    // Byte order of a record: length, address high, address low, type, data. The casts keep the
    // low 8 bits, so data may be at most 255 bytes and address at most 0xFFFF.
    QByteArray body;
    body.append(static_cast<char>(data.size()));
    body.append(static_cast<char>(address >> 8));
    body.append(static_cast<char>(address));
    body.append(static_cast<char>(type));
    body.append(data);
    // The checksum is the two's complement of the sum, so that all bytes of the record add up to 0
    // modulo 256. For the end record 00 00 00 01 the sum is 1 and the checksum 0xFF, which gives
    // :00000001FF.
    std::uint8_t sum = 0;
    for (char byte : body)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(byte));
    body.append(static_cast<char>(-sum));
    return ':' + body.toHex().toUpper() + "\r\n";
}

// An Intel HEX file of the given bytes from address 0, 16 to a record.
QByteArray HexFile(const QByteArray& bytes)
{
    // mid() stops at the end of the bytes, so the last record may be shorter than 16. 2000 bytes
    // give 125 full records; empty input gives the end record alone. Beyond 65536 bytes the 16-bit
    // addresses would wrap to 0.
    QByteArray file;
    for (qsizetype at = 0; at < bytes.size(); at += 16)
        file += Record(0, static_cast<int>(at), bytes.mid(at, 16));
    return file + ":00000001FF\r\n";
}

// Test bytes that show misplacement. 13 is odd, so each full block of 256 holds every value once,
// and i / 256 shifts the next block by one: byte 0 is 0, byte 256 is 3329, kept as 1.
QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 256);
    return bytes;
}

// A file of head followed by holes up to size bytes: nothing on the disk.
bool WriteSparse(const QString& path, const QByteArray& head, qint64 size)
{
    // Growing the file with resize leaves a hole that reads as zero bytes. A failed open, a short
    // write or a failed resize gives false.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(head) == head.size()
        && file.resize(size);
}

// The LL suffix makes products such as 4 * GiB 64-bit; they would overflow an int.
constexpr qint64 GiB = 1024LL * 1024 * 1024;

} // namespace

// The test functions share one temporary folder, so files left by one row are still there for the
// next. It is deleted together with the test object.
class CliFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    void fileLargerThanChipIsRefusedBeforeThePort_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("chip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("error");

        const QStringList chip93c46{"--family", "93", "--size", "46"};
        const QStringList chip64k{"--family", "24", "--size", "512"};
        const QByteArray hex2000 = HexFile(Pattern(2000));
        QTest::newRow("write, Intel HEX of 2000 bytes, 128-byte chip")
            << "write" << chip93c46 << "big.hex" << hex2000 << "holds 2000 bytes, the chip 128; --truncate writes the first 128";
        QTest::newRow("compare, Intel HEX of 2000 bytes, 128-byte chip")
            << "compare" << chip93c46 << "big.hex" << hex2000
            << "holds 2000 bytes, the chip 128; --truncate compares the first 128";
        // The smallest size that must be refused; fileThatFitsExactlyIsWritten covers 128, the
        // other side of the limit.
        QTest::newRow("write, one byte more than the chip")
            << "write" << chip93c46 << "big.bin" << Pattern(129) << "holds 129 bytes, the chip 128";
        QTest::newRow("write, plain binary beyond the image")
            << "write" << chip64k << "big.bin" << Pattern(65536 + 1000) << "holds 66536 bytes, the chip 65536";
        QTest::newRow("compare, plain binary beyond the image")
            << "compare" << chip64k << "big.bin" << Pattern(65536 + 1) << "holds 65537 bytes, the chip 65536";
        // 0xFFF8 is 65528, and 16 bytes from there end at 65544, 8 past the chip. The size counts
        // from address 0 to the highest byte reached, not the 16 bytes of data present.
        QTest::newRow("write, record across the top of the image")
            << "write" << chip64k << "top.hex" << Record(0, 0xFFF8, Pattern(16)) + ":00000001FF\r\n"
            << "holds 65544 bytes (line 1's record reaches that far), the chip 65536";
    }
    void fileLargerThanChipIsRefusedBeforeThePort()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, chip);
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, error);
        WriteFile(file(name), contents);

        // A port that does not exist: the refusal comes before any attempt to open it.
        const Run run = RunCli(QStringList{"--port", "/dev/vetlis-no-such-port"} + chip + QStringList{command, file(name)});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains(error), qPrintable(run.Err));
        // The missing port's name must not show up, which proves that the size ended the run and
        // not a failed open.
        QVERIFY2(!run.Err.contains("vetlis-no-such-port"), qPrintable(run.Err));
        QVERIFY(run.Out.isEmpty());
    }

    void convertRefusesWhatNoChipHolds_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain binary beyond 64 KiB")
            << "beyond.bin" << Pattern(70000) << "beyond.hex" << "holds 70000 bytes, more than the 65536";
        QTest::newRow("record across the top of the image")
            << "top.hex" << Record(0, 0, Pattern(4)) + Record(0, 0xFFF8, Pattern(16)) + ":00000001FF\r\n"
            << "top-converted.bin" << "holds 65544 bytes (line 2's record reaches that far), more than the 65536";
    }
    void convertRefusesWhatNoChipHolds()
    {
        QFETCH(QString, in);
        QFETCH(QByteArray, contents);
        QFETCH(QString, out);
        QFETCH(QString, error);
        WriteFile(file(in), contents);
        const Run run = RunCli({"convert", file(in), file(out)});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains(error), qPrintable(run.Err));
        // Each row has its own output name; in the shared folder, a file left by another row would
        // make this check fail.
        QVERIFY2(!QFile::exists(file(out)), "nothing cut short is written");
    }

    void folderInThePlaceOfTheTargetIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("read") << QStringList{"--emulate=93:46", "read", "FOLDER"};
        QTest::newRow("convert") << QStringList{"convert", "SOURCE", "FOLDER"};
    }
    void folderInThePlaceOfTheTargetIsRefused()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(QDir().mkpath(file("folder")));
        WriteFile(file("source.bin"), Pattern(128));
        arguments.replaceInStrings(QStringLiteral("FOLDER"), file("folder"));
        arguments.replaceInStrings(QStringLiteral("SOURCE"), file("source.bin"));
        // No question about replacing it: no terminal would answer it "no" (exit 5).
        const Run run = RunCli(arguments);
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains(QStringLiteral("Не могу открыть файл!")), qPrintable(run.Err));
        // The refused command must leave the folder in place, neither removed nor replaced by a
        // file.
        QVERIFY(QFileInfo(file("folder")).isDir());
    }

    void fileThatFitsExactlyIsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("plain binary of the chip's size") << "fits.bin" << Pattern(128);
        // Eight records of 16 bytes, the last from 0x70 to 0x7F.
        QTest::newRow("Intel HEX up to the chip's last byte") << "fits.hex" << HexFile(Pattern(128));
    }
    void fileThatFitsExactlyIsWritten()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        WriteFile(file(name), contents);
        const Run run = RunCli({"--emulate=93:46", "write", "--verify", file(name)});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QVERIFY2(run.Out.contains("128 bytes, CRC-32 ") && run.Out.endsWith("OK!\n"), qPrintable(run.Out));
    }

    void truncateWritesAndComparesWhatFits()
    {
        const QByteArray bytes = Pattern(2000);
        WriteFile(file("big.hex"), HexFile(bytes));
        {
            // The emulated chip is saved into chip.bin when the emulator stops.
            EmulatorProcess emu({"--family", "93", "--size", "46", "--save", file("chip.bin")});
            QVERIFY(!emu.path().isEmpty());
            const QStringList port{"--port", emu.path(), "--family", "93", "--size", "46"};

            Run run = RunCli(port + QStringList{"write", "--truncate", file("big.hex")});
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
            QVERIFY(run.Out.startsWith("OK!\n128 bytes, CRC-32 "));
            run = RunCli(port + QStringList{"compare", "--truncate", file("big.hex")});
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
            QCOMPARE(run.Out, QStringLiteral("OK!\n"));
            // The same file without --truncate is refused, so the successes above are owed to the
            // option.
            run = RunCli(port + QStringList{"compare", file("big.hex")});
            QCOMPARE(run.ExitCode, 4);
        }
        // Checked after the inner block, once emu is gone and its chip saved. This compares the
        // chip's contents with the source bytes, independently of what the program's own compare
        // reported.
        QCOMPARE(ReadFile(file("chip.bin")), bytes.left(128));
    }

    void hugeFilesEndInBoundedMemory_data()
    {
        QTest::addColumn<QByteArray>("head");
        // The size expressions in the rows must be 64-bit to match this column's type; a plain int
        // would not.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        // The first line is bad: nothing after it is read.
        QTest::newRow("bad first line, then 4 GiB of holes")
            << QByteArray("garbage\r\n") << 4 * GiB
            << QStringLiteral("Ошибка 1 в строке 1!\nvetlis-cli: FILE, line 1: the line starts with 'g', not ':'");
        QTest::newRow("bad second record, then 4 GiB of holes")
            << Record(0, 0, Pattern(16)) + ":0100000001FF\r\n" << 4 * GiB
            << QStringLiteral("Ошибка 3 в строке 2!\nvetlis-cli: FILE, line 2: checksum 0xFF, the record's bytes need 0xFE");
        // Zero bytes end no line: the whole file is read, looking for its end record.
        QTest::newRow("256 MiB of holes read to the end")
            << QByteArray(":0100000001FE\r\n") << 256 * 1024 * 1024LL
            << QStringLiteral("Ошибка 1 в строке 2!\nvetlis-cli: FILE, line 2: the file ends without the end-of-file "
                              "record :00000001FF");
    }
    void hugeFilesEndInBoundedMemory()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(QString, error);
        const QString path = file("huge.hex");
        QVERIFY(WriteSparse(path, head, size));

        const MeasuredRun run = RunMeasured({"--emulate", "write", path}, dir.path());
        // Removed before the checks, because a failed check returns from the function at once and
        // would leave the file behind.
        QFile::remove(path);
        qInfo("%s: exit %d in %.2f s, peak resident %ld KiB", QTest::currentDataTag(), run.ExitCode, run.Seconds,
              run.PeakResidentKiB);
        QCOMPARE(run.ExitCode, 4);
        // error is this row's own copy, so replacing FILE in place does not touch the test table.
        QCOMPARE(run.Err.trimmed(), error.replace(QStringLiteral("FILE"), path));
        // Generous bounds: the file itself would be 256 MiB to 4 GiB in memory.
        QVERIFY2(run.PeakResidentKiB < 64 * 1024, qPrintable(QString::number(run.PeakResidentKiB)));
        QVERIFY2(run.Seconds < 30, qPrintable(QString::number(run.Seconds)));
    }

    void hugeFileUnderAMemoryLimitEndsWithAMessage()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's shadow memory alone is far beyond an address-space limit");
#endif
        // Under a limit far below the file's size the load still ends with its
        // message and exit code 4.
        const QString path = file("huge.hex");
        QVERIFY(WriteSparse(path, QByteArray("garbage\r\n"), 4 * GiB));
        // The limit is a quarter of the file's size. RLIMIT_AS counts address space, so neither
        // reading the whole file into memory nor mapping it whole could succeed.
        const MeasuredRun run = RunMeasured({"--emulate", "write", path}, dir.path(), 1 * GiB);
        QFile::remove(path);
        // Checked before the exit code, so that an abort, say from an uncaught std::bad_alloc, is
        // reported by its signal number and not just as exit code -1.
        QCOMPARE(run.Signal, 0);
        QCOMPARE(run.ExitCode, 4);
        QCOMPARE(run.Err.trimmed(), QStringLiteral("Ошибка 1 в строке 1!\nvetlis-cli: %1, line 1: the line starts with 'g', "
                                                   "not ':'").arg(path));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because a Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(CliFilesTest)
#include "tst_cli_files.moc"
