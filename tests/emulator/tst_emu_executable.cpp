/*
 * Runs the vetlis-emu program as a separate process and checks it from outside: its output, its
 * exit code, its files and the bytes on its terminal. EmuProcess starts it and takes the terminal
 * path from the first line printed; a PtyClient then opens that path, and Exchange sends a request
 * and collects the reply. Each test run starts its own process, so options and chip contents don't
 * carry over. Files the program writes at exit are read after stop has returned.
 */
#include "Frames.h"
#include "PtyClient.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t Read24 = 0x20;
constexpr std::uint8_t Write24 = 0x21;

// A vetlis-emu process; it is stopped with SIGTERM when this goes away.
class EmuProcess {
public:
    // Returns once a whole line has come, or when 5 seconds pass with nothing new or the process
    // ends. In those cases path() may be empty, and opening it then fails the test.
    explicit EmuProcess(const QStringList& arguments)
    {
        process_.start(VETLIS_EMU_PATH, arguments);
        while (process_.waitForReadyRead(5000) && !process_.canReadLine()) {
        }
        path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }

    ~EmuProcess()
    {
        if (process_.state() != QProcess::NotRunning)
            stop();
    }

    QString path() const { return path_; }

    // The exit code after SIGTERM, -1 when it did not end normally.
    int stop()
    {
        // terminate sends SIGTERM, which lets the program do its exit work, such as --save, before
        // it ends.
        process_.terminate();
        if (!process_.waitForFinished(5000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }

private:
    QProcess process_;
    QString path_;
};

QByteArray Exchange(PtyClient& tool, const QByteArray& request, int replyLength)
{
    // A refused send isn't reported here; it shows as a reply that is short or empty after
    // receive's 2 seconds.
    tool.send(request);
    return tool.receive(replyLength);
}

// Every 256-byte stretch differs, so a read from the wrong place shows.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    // 7 × 256 is a multiple of 256, so the first term alone would repeat in each stretch; the
    // second shifts it by 13. Byte 0 is 0x00 and byte 256 is 0x0D.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + (i >> 8) * 13);
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data first supplies the rows for the
// slot of the same name.
class EmuExecutableTest : public QObject {
    Q_OBJECT

private slots:
    void printsTheTerminalPathFirst();
    void loadsServesAndSavesOnExit();
    void chipChoice_data();
    void chipChoice();
    void answersAsConfigured_data();
    void answersAsConfigured();
    void faultOptions_data();
    void faultOptions();
    void lateOptionDelaysTheReply();
    void closeAfterOptionPullsTheCable();
    void takeOutOptionsRunAProductionSocket();
    void pacedOptionSpendsThePageTime();
    void usbLatencyOptionHoldsReplies();
    void refusesBadUsage_data();
    void refusesBadUsage();
};

void EmuExecutableTest::printsTheTerminalPathFirst()
{
    EmuProcess emu({});
    QVERIFY2(emu.path().startsWith("/dev/pts/"), qPrintable(emu.path()));
    QVERIFY(QFileInfo::exists(emu.path()));

    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());
    QCOMPARE(Exchange(tool, IdentifyRequest(), 10).toHex(' '), DefaultIdentifyReply().toHex(' '));
    QCOMPARE(emu.stop(), 0);
}

void EmuExecutableTest::loadsServesAndSavesOnExit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("ttyVETLIS");
    const QString input = dir.filePath("in.bin");
    const QString output = dir.filePath("out.bin");
    QByteArray chip = Pattern(8192);
    QVERIFY(WriteFile(input, chip));

    EmuProcess emu({"--family", "24", "--size", "64", "--link", link, "--load", input, "--save", output});
    QCOMPARE(emu.path(), link);
    QVERIFY(QFileInfo(link).isSymLink());

    PtyClient tool(link.toStdString());
    QVERIFY(tool.isOpen());
    QCOMPARE(Exchange(tool, SelectRequest(1, 1), 4), Frame({0x10}));
    // A read reply is 37 bytes: '<', the command, a length byte, 32 data bytes and the CRC. mid(3,
    // 32) cuts out the data.
    QCOMPARE(Exchange(tool, ReadRequest(Read24, 0x0100), 37).mid(3, 32), chip.mid(0x0100, 32));
    // The last 32-byte page is 0x1FE0 to 0x1FFF, so the third byte wraps to 0x1FE0.
    QCOMPARE(Exchange(tool, WriteRequest(Write24, 0x1FFE, "\xA1\xA2\xA3"), 5), Frame({Write24, 0x00}));
    tool.close();

    // The output file is written on exit, so it can be read only after this.
    QCOMPARE(emu.stop(), 0);
    chip[0x1FFE] = '\xA1';
    chip[0x1FFF] = '\xA2';
    chip[0x1FE0] = '\xA3';
    QFile saved(output);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), chip);
    QVERIFY(!QFileInfo(link).isSymLink());
}

// After a link that wrote has closed, the chip goes when the next link
// closes; the socket is empty for --empty-for, then a blank chip is there;
// --weak-chip 2 makes that second chip misread address 0.
void EmuExecutableTest::takeOutOptionsRunAProductionSocket()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EmuProcess emu({"--family", "24", "--size", "02", "--serial", "00:00:00:2a", "--take-out", dir.path(),
                    "--empty-for", "300", "--weak-chip", "2"});
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());
    const QByteArray selected = Frame({0x10});
    const QByteArray deselected = Frame({0x10, 0x00});
    const QByteArray noChip = Frame({Read24, 0x01});
    const QString taken = dir.filePath("chip-0000002a-0001.bin");

    QCOMPARE(Exchange(tool, SelectRequest(1, 0), 4), selected);
    QCOMPARE(Exchange(tool, WriteRequest(Write24, 0, "\x11\x22"), 5), Frame({Write24, 0x00}));
    // This deselect ends the link that wrote. The chip must still be in the socket, so no file
    // exists yet and the next link reads the data back.
    QCOMPARE(Exchange(tool, SelectRequest(0, 0), 5), deselected);
    QVERIFY(!QFileInfo::exists(taken));
    QCOMPARE(Exchange(tool, SelectRequest(1, 0), 4), selected);
    QCOMPARE(Exchange(tool, ReadRequest(Read24, 0), 37).mid(3, 2), QByteArray("\x11\x22"));
    QCOMPARE(Exchange(tool, SelectRequest(0, 0), 5), deselected);
    QFile saved(taken);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes.size(), 256);
    QVERIFY(bytes.startsWith("\x11\x22\xff"));

    // Selecting works with an empty socket too; the read is what gets refused, with 0x01.
    QCOMPARE(Exchange(tool, SelectRequest(1, 0), 4), selected);
    QCOMPARE(Exchange(tool, ReadRequest(Read24, 0), 5), noChip);
    QCOMPARE(Exchange(tool, SelectRequest(0, 0), 5), deselected);
    QTest::qWait(350);
    QCOMPARE(Exchange(tool, SelectRequest(1, 0), 4), selected);
    const QByteArray blank = Exchange(tool, ReadRequest(Read24, 0), 37).mid(3, 32);
    // Address 0 of the blank chip holds 0xFF and comes back as 0xFE; the other 31 bytes read true.
    QCOMPARE(blank, QByteArray("\xfe") + QByteArray(31, '\xff'));
    QCOMPARE(emu.stop(), 0);
}

void EmuExecutableTest::chipChoice_data()
{
    // The family column is the byte for the select request: 1, 2 and 3 for 24, 25 and 93. A size
    // can be given as a part name or as a byte count.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pageSize");

    QTest::newRow("no choice: 24 \"64\"") << QStringList{} << 1 << 8192 << 32;
    QTest::newRow("24 \"512\"") << QStringList{"--family", "24", "--size", "512"} << 1 << 65536 << 32;
    QTest::newRow("24 by bytes") << QStringList{"--family", "24", "--size", "2048"} << 1 << 2048 << 16;
    QTest::newRow("25 \"080\"") << QStringList{"--family", "25", "--size", "080"} << 2 << 1024 << 32;
    QTest::newRow("25 \"040\"") << QStringList{"--family=25", "--size=040"} << 2 << 512 << 8;
    QTest::newRow("93, no size") << QStringList{"--family", "93"} << 3 << 2048 << 1;
    QTest::newRow("93 \"46\"") << QStringList{"--family", "93", "--size", "46"} << 3 << 128 << 1;
}

void EmuExecutableTest::chipChoice()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, family);
    QFETCH(int, size);
    QFETCH(int, pageSize);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file covers the largest chip. A smaller chip takes the first bytes that fit, so reads
    // below its size match the pattern.
    const QByteArray pattern = Pattern(65536);
    QVERIFY(WriteFile(dir.filePath("chip.bin"), pattern));
    EmuProcess emu(arguments + QStringList{"--load", dir.filePath("chip.bin")});
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());

    // Families 1, 2 and 3 read with 0x20, 0x30 and 0x40, and the write command is one higher.
    const auto read = static_cast<std::uint8_t>(0x10 * family + 0x10);
    const auto write = static_cast<std::uint8_t>(read + 1);
    const auto block = [&](int address) {
        return Exchange(tool, ReadRequest(read, static_cast<std::uint16_t>(address)), 37).mid(3, 32);
    };
    QCOMPARE(Exchange(tool, SelectRequest(static_cast<std::uint8_t>(family)), 4), Frame({0x10}));
    QCOMPARE(block(size / 2), pattern.mid(size / 2, 32));
    // The first address past the chip wraps to 0. For 65536 bytes the mask already makes it 0,
    // since an address has 16 bits.
    QCOMPARE(block(size & 0xFFFF), pattern.left(32));

    // Two bytes from the last cell of the first page: the second wraps to the page start.
    QCOMPARE(Exchange(tool, WriteRequest(write, static_cast<std::uint16_t>(pageSize - 1), "\xC1\xC2"), 5),
             Frame({write, 0x00}));
    QByteArray expected = pattern.left(32);
    // This order matters for family 93: with a 1-byte page both bytes land on cell 0 and the
    // second stays.
    expected[pageSize - 1] = '\xC1';
    expected[0] = '\xC2';
    QCOMPARE(block(0).toHex(' '), expected.toHex(' '));
}

void EmuExecutableTest::answersAsConfigured_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QByteArray>("replies");

    QTest::newRow("version and serial")
        << QStringList{"--version", "3.1f", "--serial", "de:ad:be:ef"} << QList<QByteArray>{IdentifyRequest()}
        << Frame({0x02, 0x03, 0x1F, 0xDE, 0xAD, 0xBE, 0xEF});
    // Selecting is acknowledged even with nothing in the socket (10); the read then gets 01. A
    // write-protected chip answers the write with 02.
    QTest::newRow("empty socket") << QStringList{"--family", "none"}
                                  << QList<QByteArray>{SelectRequest(1, 1), ReadRequest(Read24, 0)}
                                  << QByteArray::fromHex("3C10117C" "3C200169CC");
    QTest::newRow("write-protected") << QStringList{"--write-protect"}
                                     << QList<QByteArray>{SelectRequest(1, 1), WriteRequest(Write24, 0, "\x01")}
                                     << QByteArray::fromHex("3C10117C" "3C2102285D");
}

void EmuExecutableTest::answersAsConfigured()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QByteArray, replies);

    EmuProcess emu(arguments);
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());
    QByteArray received;
    // Reading until quiet, not up to a length, makes surplus bytes fail the comparison as well.
    for (const QByteArray& request : requests) {
        QVERIFY(tool.send(request));
        received += tool.receiveUntilQuiet();
    }
    QCOMPARE(received.toHex(' '), replies.toHex(' '));
}

void EmuExecutableTest::faultOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("verdicts");

    // One verdict per Identify request, in order: --drop 2 loses the second reply alone, and
    // --corrupt 1 spoils the first alone.
    QTest::newRow("--silent") << QStringList{"--silent"} << QStringList{"none", "none"};
    QTest::newRow("--drop 2") << QStringList{"--drop", "2"} << QStringList{"ok", "none", "ok"};
    QTest::newRow("--corrupt 1") << QStringList{"--corrupt", "1"} << QStringList{"bad crc", "ok"};
    QTest::newRow("--garbage 2") << QStringList{"--garbage", "2"} << QStringList{"2 garbage, ok", "2 garbage, ok"};
    // The pieces of a split reply must come less than 200 ms apart, so that receiveUntilQuiet
    // joins them and the verdict is ok.
    QTest::newRow("--split 5") << QStringList{"--split", "5"} << QStringList{"ok", "ok"};
}

void EmuExecutableTest::faultOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, verdicts);

    EmuProcess emu(arguments);
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());
    QStringList seen;
    for (qsizetype i = 0; i < verdicts.size(); ++i) {
        QVERIFY(tool.send(IdentifyRequest()));
        seen << Verdict(tool.receiveUntilQuiet(), DefaultIdentifyReply());
    }
    QCOMPARE(seen, verdicts);
}

void EmuExecutableTest::lateOptionDelaysTheReply()
{
    EmuProcess emu({"--late", "1"});
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());

    QVERIFY(tool.send(IdentifyRequest()));
    // Silence for a full second followed by the whole reply shows that it was held back and not
    // lost.
    QVERIFY(tool.receiveUntilQuiet(1000ms).isEmpty());
    QCOMPARE(tool.receive(10, 3s), DefaultIdentifyReply());
}

void EmuExecutableTest::closeAfterOptionPullsTheCable()
{
    EmuProcess emu({"--close-after", "1"});
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());

    QCOMPARE(Exchange(tool, IdentifyRequest(), 10), DefaultIdentifyReply());
    // The 10 reply bytes have been read by now; a byte still waiting could be taken for a live
    // terminal.
    QVERIFY(tool.hangsUp());
    QVERIFY(!QFileInfo::exists(emu.path()));
    QCOMPARE(emu.stop(), 0);
}

void EmuExecutableTest::pacedOptionSpendsThePageTime()
{
    EmuProcess emu({"--paced", "--page-time", "40"});
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());
    Exchange(tool, SelectRequest(1, 1), 4);

    const auto started = PtyClient::Clock::now();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(Exchange(tool, WriteRequest(Write24, static_cast<std::uint16_t>(i * 32), "\x01"), 5).size(), 5);
    // Five writes to five pages at 40 ms each take 200 ms; the bound leaves 20 ms for timer slack.
    QVERIFY(PtyClient::Clock::now() - started >= 180ms);
}

void EmuExecutableTest::usbLatencyOptionHoldsReplies()
{
    EmuProcess emu({"--usb-latency", "50"});
    PtyClient tool(emu.path().toStdString());
    QVERIFY(tool.isOpen());
    QCOMPARE(Exchange(tool, SelectRequest(1, 1), 4).size(), 4);

    const auto started = PtyClient::Clock::now();
    // Each read waits for its reply before the next goes out, so the holds add up: four of 50 ms
    // make 200, and 150 is demanded.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(Exchange(tool, ReadRequest(Read24, static_cast<std::uint16_t>(i * 32)), 37).size(), 37);
    QVERIFY(PtyClient::Clock::now() - started >= 150ms);
}

void EmuExecutableTest::refusesBadUsage_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("unknown family") << QStringList{"--family", "26"};
    QTest::newRow("size not in the family") << QStringList{"--family", "24", "--size", "99"};
    // 64 is a valid size name for family 24, so this is refused only if the name is looked up
    // within the family.
    QTest::newRow("24's size name for 93") << QStringList{"--family", "93", "--size", "64"};
    QTest::newRow("byte count not in the family") << QStringList{"--size", "1000"};
    QTest::newRow("drop 0") << QStringList{"--drop", "0"};
    QTest::newRow("version without minor") << QStringList{"--version", "2"};
    QTest::newRow("version not hex") << QStringList{"--version", "2.g"};
    QTest::newRow("short serial") << QStringList{"--serial", "00:1c:a5"};
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("missing value") << QStringList{"--drop"};
    QTest::newRow("value for a flag") << QStringList{"--paced=1"};
    QTest::newRow("usb latency 0") << QStringList{"--usb-latency", "0"};
    QTest::newRow("usb latency beyond the adapter's 255") << QStringList{"--usb-latency", "256"};
    QTest::newRow("usb latency not a number") << QStringList{"--usb-latency", "16ms"};
}

void EmuExecutableTest::refusesBadUsage()
{
    QFETCH(QStringList, arguments);

    QProcess process;
    // EmuProcess isn't used, since it waits for a path line and here none may be printed.
    process.start(VETLIS_EMU_PATH, arguments);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 64);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(process.readAllStandardError().startsWith("vetlis-emu: "));
}

// No GUI application is created, so the tests run without a display.
QTEST_GUILESS_MAIN(EmuExecutableTest)
#include "tst_emu_executable.moc"
