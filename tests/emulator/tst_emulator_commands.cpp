/*
 * Checks the emulator's answers in process: a Connection holds an emulator and a tool on its
 * terminal, so a test can send frames on one side and set or inspect the chip on the other.
 * Helpers build the expected side: Pattern fills a chip, DataReply builds the reply that a read of
 * it should give, and Chip makes the options. Selecting a family comes before reads and writes,
 * since without it they are refused. Replies are mostly compared as whole frames, CRC included.
 */
#include "Connection.h"
#include "Frames.h"

#include "emulator/ChipSizes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using vetlis::emu::Options;

namespace {

// A read command is 0x10 × family + 0x10, and the write command of the family is one higher.
constexpr std::uint8_t Read24 = 0x20;
constexpr std::uint8_t Write24 = 0x21;
constexpr std::uint8_t Read25 = 0x30;
constexpr std::uint8_t Write25 = 0x31;
constexpr std::uint8_t Write93 = 0x41;

// Every 256-byte stretch differs, so a read from the wrong place shows.
std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // 13 is odd, so block number × 13 takes 256 different values, one for each block of a 64 KiB
    // chip. Byte 0x0101 is 257 × 7 + 13 = 1812, cut to 0x14; byte 0x0201 is 3617, cut to 0x21.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13);
    return bytes;
}

QByteArray DataReply(std::uint8_t command, const std::vector<std::uint8_t>& chip, std::size_t address)
{
    QByteArray payload;
    payload.append(static_cast<char>(command));
    payload.append(static_cast<char>(0x20));
    // The index wraps at the chip's end: for 8192 bytes and address 0x1FF0, 16 bytes come from the
    // end and 16 from address 0.
    for (std::size_t i = 0; i < 32; ++i)
        payload.append(static_cast<char>(chip[(address + i) % chip.size()]));
    return Frame(payload);
}

// Fields not set here keep their defaults. Family 0 means an empty socket.
Options Chip(int family, std::uint32_t size, std::uint32_t pageSize)
{
    Options options;
    options.Family = family;
    options.Size = size;
    options.PageSize = pageSize;
    return options;
}

} // namespace

class EmulatorCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void repliesByteForByte_data();
    void repliesByteForByte();
    void identifyReportsItsVersionAndSerial();
    void readBlockWrapsAtTheChipEnd_data();
    void readBlockWrapsAtTheChipEnd();
    void writeBlockWrapsWithinItsPage_data();
    void writeBlockWrapsWithinItsPage();
    void writtenBytesReadBack();
    void chipsHaveThePartsSizesAndPages_data();
    void chipsHaveThePartsSizesAndPages();
    void noChipsOutsideTheFamilies();
    void refusals_data();
    void refusals();
    void badFramesAreIgnored_data();
    void badFramesAreIgnored();
    void requestInPiecesIsAnsweredWhenWhole();
    void onlyTheLatestRequestsAreKept();
    void changesTakeEffectFromTheNextRequest();
    void contentsFiles();
    void symlinkLeadsToTheTerminal();
    void terminalSurvivesTheToolClosingIt();
};

void EmulatorCommandsTest::repliesByteForByte_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // Whole frames are written out with their CRC, so an error in Frame, which other tests use on
    // both sides, can't hide here. In the Identify reply, 02 is the command, 02 0B the version,
    // 001CA507 the serial number and 3FFD the CRC.
    QTest::newRow("Identify") << QByteArray::fromHex("3C029171") << QByteArray::fromHex("3C02020B001CA5073FFD");
    QTest::newRow("Disconnect") << QByteArray::fromHex("3C01D170") << QByteArray::fromHex("3C01D170");
    QTest::newRow("SelectChip 24, mode 1") << QByteArray::fromHex("3C100101CDE1") << QByteArray::fromHex("3C10117C");
    // The deselect reply repeats the family byte, which makes it 5 bytes long; selecting a family
    // brings 4.
    QTest::newRow("SelectChip 0: deselect") << QByteArray::fromHex("3C1000000DB1") << QByteArray::fromHex("3C1000BC0C");
}

void EmulatorCommandsTest::repliesByteForByte()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    Connection link;
    QVERIFY(link.tool.isOpen());
    QVERIFY(link.tool.send(request));
    QCOMPARE(link.tool.receiveUntilQuiet().toHex(' '), reply.toHex(' '));
}

void EmulatorCommandsTest::identifyReportsItsVersionAndSerial()
{
    Options options;
    options.VersionMajor = 0x03;
    options.VersionMinor = 0x1F;
    options.Serial = {0xDE, 0xAD, 0xBE, 0xEF};
    Connection link(options);

    QCOMPARE(link.exchange(IdentifyRequest(), 10).toHex(' '), Frame({0x02, 0x03, 0x1F, 0xDE, 0xAD, 0xBE, 0xEF}).toHex(' '));
}

void EmulatorCommandsTest::readBlockWrapsAtTheChipEnd_data()
{
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("chipAddress");

    QTest::newRow("address 0") << 8192u << 0x0000 << 0x0000;
    QTest::newRow("last block") << 8192u << 0x1FE0 << 0x1FE0;
    QTest::newRow("block over the end") << 8192u << 0x1FF0 << 0x1FF0;
    // 0x1FF0 modulo 0x1000 is 0x0FF0, and the block still runs over the end, so it finishes with
    // bytes 0 to 15.
    QTest::newRow("address past a 4 KiB chip") << 4096u << 0x1FF0 << 0x0FF0;
    QTest::newRow("64 KiB chip, last block") << 65536u << 0xFFE0 << 0xFFE0;
}

void EmulatorCommandsTest::readBlockWrapsAtTheChipEnd()
{
    QFETCH(uint, size);
    QFETCH(int, address);
    QFETCH(int, chipAddress);

    Connection link(Chip(1, size, 32));
    const std::vector<std::uint8_t> chip = Pattern(size);
    link.emulator.setContents(chip);

    QCOMPARE(link.exchange(SelectRequest(1, 1), 4), Frame({0x10}));
    QCOMPARE(link.exchange(ReadRequest(Read24, static_cast<std::uint16_t>(address)), 37).toHex(' '),
             DataReply(Read24, chip, static_cast<std::size_t>(chipAddress)).toHex(' '));
}

void EmulatorCommandsTest::writeBlockWrapsWithinItsPage_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("pageSize");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("landsAt");

    QTest::newRow("within a page") << 1 << 8192u << 32u << 0x40 << 4 << QList<int>{0x40, 0x41, 0x42, 0x43};
    // The page is 0x00 to 0x1F: four bytes reach its end and the last two go to 0x00 and 0x01.
    QTest::newRow("over the page end wraps to its start")
        << 1 << 8192u << 32u << 0x1C << 6 << QList<int>{0x1C, 0x1D, 0x1E, 0x1F, 0x00, 0x01};
    // The page is 0x78 to 0x7F; the bytes don't run on to address 0 of the chip.
    QTest::newRow("8-byte page") << 1 << 128u << 8u << 0x7E << 4 << QList<int>{0x7E, 0x7F, 0x78, 0x79};
    // 0x0103 is 259, and 259 modulo 128 is 3.
    QTest::newRow("address past the chip") << 1 << 128u << 8u << 0x0103 << 2 << QList<int>{0x03, 0x04};
    QTest::newRow("family 93, 1-byte page") << 3 << 128u << 1u << 0x05 << 2 << QList<int>{0x05};
}

void EmulatorCommandsTest::writeBlockWrapsWithinItsPage()
{
    QFETCH(int, family);
    QFETCH(uint, size);
    QFETCH(uint, pageSize);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QList<int>, landsAt);

    Connection link(Chip(family, size, pageSize));
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data.append(static_cast<char>(0x10 + i));

    const std::uint8_t command = family == 3 ? Write93 : Write24;
    QCOMPARE(link.exchange(SelectRequest(static_cast<std::uint8_t>(family)), 4), Frame({0x10}));
    QCOMPARE(link.exchange(WriteRequest(command, static_cast<std::uint16_t>(address), data), 5),
             Frame({command, 0x00}));

    // Where several bytes land on one cell, the last one written stays.
    std::vector<std::uint8_t> expected(size, 0xFF);
    // With one landing cell, i % 1 is 0 for both bytes, so cell 0x05 ends as 0x11. Cells not
    // listed must stay 0xFF, which catches stray writes.
    for (int i = 0; i < count; ++i)
        expected[static_cast<std::size_t>(landsAt[i % landsAt.size()])] = static_cast<std::uint8_t>(0x10 + i);
    QCOMPARE(link.emulator.contents(), expected);
}

void EmulatorCommandsTest::writtenBytesReadBack()
{
    Connection link;
    const QByteArray data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");

    link.exchange(SelectRequest(1, 1), 4);
    QCOMPARE(link.exchange(WriteRequest(Write24, 0x1FE8, data), 5), Frame({Write24, 0x00}));
    const QByteArray reply = link.exchange(ReadRequest(Read24, 0x1FE0), 37);

    QCOMPARE(reply.size(), 37);
    // Reply data starts at index 3: 8 untouched bytes, 16 written ones from index 11, then 8
    // untouched from 27.
    QCOMPARE(reply.mid(3, 8), QByteArray(8, '\xFF'));
    QCOMPARE(reply.mid(11, 16), data);
    QCOMPARE(reply.mid(27, 8), QByteArray(8, '\xFF'));
}

// The parts' own figures, written here rather than taken from the tool's
// catalogue, which the emulator reads: a wrong size or page there fails here.
// The page is the data sheet's, bounded by the 32 bytes one write block carries.
void EmulatorCommandsTest::chipsHaveThePartsSizesAndPages_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("pageSize");

    const struct {
        int family;
        const char* name;
        uint size;
        uint pageSize;
    } parts[] = {
        {1, "01", 128, 8},     {1, "02", 256, 8},     {1, "04", 512, 16},    {1, "08", 1024, 16},
        {1, "16", 2048, 16},   {1, "32", 4096, 32},   {1, "64", 8192, 32},   {1, "128", 16384, 32},
        {1, "256", 32768, 32}, {1, "512", 65536, 32},
        {2, "010", 128, 8},    {2, "020", 256, 8},    {2, "040", 512, 8},    {2, "080", 1024, 32},
        {2, "160", 2048, 32},  {2, "320", 4096, 32},  {2, "640", 8192, 32},  {2, "128", 16384, 32},
        {2, "256", 32768, 32},
        {3, "46", 128, 1},     {3, "56", 256, 1},     {3, "66", 512, 1},     {3, "76", 1024, 1},
        {3, "86", 2048, 1},
    };
    for (const auto& part : parts)
        QTest::addRow("family %d, %s", part.family, part.name)
            << part.family << QString::fromLatin1(part.name) << part.size << part.pageSize;
}

void EmulatorCommandsTest::chipsHaveThePartsSizesAndPages()
{
    QFETCH(int, family);
    QFETCH(QString, name);
    QFETCH(uint, size);
    QFETCH(uint, pageSize);

    const auto byName = vetlis::emu::FindChipSize(family, name.toStdString());
    // QVERIFY leaves the test when nothing was found, so the lines below can dereference the
    // result.
    QVERIFY(byName);
    QCOMPARE(byName->Size, size);
    QCOMPARE(byName->PageSize, pageSize);
}

void EmulatorCommandsTest::noChipsOutsideTheFamilies()
{
    // "128" names a part in families 1 and 2, so the family number alone must make these fail.
    for (const int family : {0, 4, 0x20})
        QVERIFY(!vetlis::emu::FindChipSize(family, "128"));
    QVERIFY(!vetlis::emu::FindChipSize(3, "01"));
}

void EmulatorCommandsTest::refusals_data()
{
    QTest::addColumn<int>("chipFamily");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<QList<int>>("selections");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // A refusal is '<', the command, a code and the CRC: 01 when no chip answers the command, 02
    // when the chip is write-protected.
    const QByteArray refusedRead24 = QByteArray::fromHex("3C200169CC");
    const QByteArray refusedRead25 = QByteArray::fromHex("3C3001640C");
    const QByteArray noChipWrite24 = QByteArray::fromHex("3C2101685C");
    const QByteArray protectedWrite24 = QByteArray::fromHex("3C2102285D");
    const QByteArray write = WriteRequest(Write24, 0, "\x01\x02");

    QTest::newRow("read, empty socket") << 0 << false << QList<int>{1} << ReadRequest(Read24, 0) << refusedRead24;
    QTest::newRow("read, nothing selected") << 1 << false << QList<int>{} << ReadRequest(Read24, 0) << refusedRead24;
    QTest::newRow("read, other family selected") << 1 << false << QList<int>{2} << ReadRequest(Read25, 0) << refusedRead25;
    QTest::newRow("read, other family's command") << 1 << false << QList<int>{1} << ReadRequest(Read25, 0) << refusedRead25;
    QTest::newRow("read after deselect") << 1 << false << QList<int>{1, 0} << ReadRequest(Read24, 0) << refusedRead24;
    QTest::newRow("write, empty socket") << 0 << false << QList<int>{1} << write << noChipWrite24;
    QTest::newRow("write, other family in the socket") << 2 << false << QList<int>{1} << write << noChipWrite24;
    QTest::newRow("write, chip write-protected") << 1 << true << QList<int>{1} << write << protectedWrite24;
    // The family decides first: a protected chip of another family gives 01, not 02.
    QTest::newRow("write-protected, other family") << 2 << true << QList<int>{1} << write << noChipWrite24;
}

void EmulatorCommandsTest::refusals()
{
    QFETCH(int, chipFamily);
    QFETCH(bool, writeProtected);
    QFETCH(QList<int>, selections);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    Options options = Chip(chipFamily, 8192, 32);
    options.WriteProtected = writeProtected;
    Connection link(options);
    // A deselect reply has 5 bytes. Asking for 4 would leave one in the line, and it would end up
    // in front of the reply checked below.
    for (const int family : selections)
        QVERIFY(!link.exchange(SelectRequest(static_cast<std::uint8_t>(family)), family == 0 ? 5 : 4).isEmpty());

    QVERIFY(link.tool.send(request));
    QCOMPARE(link.tool.receiveUntilQuiet().toHex(' '), reply.toHex(' '));
    QCOMPARE(link.emulator.contents(), std::vector<std::uint8_t>(8192, 0xFF));
}

void EmulatorCommandsTest::badFramesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("badFrames");

    QByteArray wrongCrc = IdentifyRequest();
    // Byte 3 is the last CRC byte of the 4-byte request; flipping one bit turns 71 into 70.
    wrongCrc[3] = static_cast<char>(wrongCrc[3] ^ 0x01);

    // None of these bytes is '<', so no frame begins and no bad frame is counted.
    QTest::newRow("noise") << QByteArray::fromHex("00FF55AA") << 0;
    QTest::newRow("wrong CRC") << wrongCrc << 1;
    QTest::newRow("unknown command") << Frame({0x55}) << 1;
    // The '<' of the real request stands where this frame's command belongs, so the emulator has
    // to look for a start byte again from there.
    QTest::newRow("stray start byte") << QByteArray("<") << 1;
    // The select frame needs 6 bytes, so the 3 sent here are filled up with 3C 02 91 from
    // Identify. Identify is still answered only if the search for '<' goes back into those bytes.
    QTest::newRow("request cut short") << SelectRequest(1, 1).left(3) << 1;
}

void EmulatorCommandsTest::badFramesAreIgnored()
{
    QFETCH(QByteArray, before);
    QFETCH(int, badFrames);

    Connection link;
    QVERIFY(link.tool.send(before + IdentifyRequest()));

    QCOMPARE(link.tool.receiveUntilQuiet().toHex(' '), DefaultIdentifyReply().toHex(' '));
    const vetlis::emu::Counters counters = link.emulator.counters();
    QCOMPARE(counters.BadFrames, badFrames);
    QCOMPARE(counters.Requests, 1);
    QCOMPARE(counters.Replies, 1);
    const auto requests = link.emulator.requests();
    // What is kept is the frame as received, with '<' and CRC, and bad ones are left out.
    QCOMPARE(requests.size(), std::size_t{1});
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(requests[0].data()), static_cast<qsizetype>(requests[0].size())),
             IdentifyRequest());
}

void EmulatorCommandsTest::requestInPiecesIsAnsweredWhenWhole()
{
    Connection link;
    const QByteArray request = WriteRequest(Write24, 0x0100, QByteArray(32, '\x5A'));
    link.exchange(SelectRequest(1, 1), 4);

    QVERIFY(link.tool.send(request.left(5)));
    // The 100 ms of silence checks two things: nothing is answered early, and a pause doesn't
    // throw away the part already received.
    QVERIFY(link.tool.receiveUntilQuiet(std::chrono::milliseconds(100)).isEmpty());
    QVERIFY(link.tool.send(request.mid(5, 20)));
    QVERIFY(link.tool.receiveUntilQuiet(std::chrono::milliseconds(100)).isEmpty());
    QVERIFY(link.tool.send(request.mid(25)));

    QCOMPARE(link.tool.receiveUntilQuiet(), Frame({Write24, 0x00}));
    QCOMPARE(link.emulator.contents()[0x011F], std::uint8_t{0x5A});
}

// A programmer left serving for days must not grow with every request.
void EmulatorCommandsTest::onlyTheLatestRequestsAreKept()
{
    Connection link;
    // Three more than are kept, so requests 0, 1 and 2 have to be dropped.
    const std::size_t total = vetlis::emu::Emulator::RequestsKept + 3;
    // Reads with no family selected, each at its own address, answered by a
    // 5-byte refusal; sent in batches the terminal holds at once.
    constexpr std::size_t Batch = 64;
    constexpr int RefusalLength = 5;
    // A batch's replies are read in full before the next batch goes out: 64 requests bring 320
    // bytes. This keeps replies from piling up in the terminal.
    for (std::size_t sent = 0; sent < total;) {
        const std::size_t count = std::min(Batch, total - sent);
        QByteArray batch;
        // The address is the request's own number, which lets the checks at the end tell which
        // ones were kept.
        for (std::size_t i = 0; i < count; ++i)
            batch += ReadRequest(Read24, static_cast<std::uint16_t>(sent + i));
        QVERIFY(link.tool.send(batch));
        QCOMPARE(link.tool.receive(int(count) * RefusalLength).size(), qsizetype(count) * RefusalLength);
        sent += count;
    }
    const auto requests = link.emulator.requests();
    QCOMPARE(requests.size(), vetlis::emu::Emulator::RequestsKept);
    const auto frame = [](const std::vector<std::uint8_t>& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    };
    QCOMPARE(frame(requests.front()), ReadRequest(Read24, 3));
    QCOMPARE(frame(requests.back()), ReadRequest(Read24, static_cast<std::uint16_t>(total - 1)));
    QCOMPARE(link.emulator.counters().Requests, int(total));
}

void EmulatorCommandsTest::changesTakeEffectFromTheNextRequest()
{
    Connection link;
    // Family 2 is selected while the default chip, from family 1, is in the socket, so the read
    // gets 01. The selection isn't sent again below: it outlasts the chip changes.
    link.exchange(SelectRequest(2, 1), 4);
    QCOMPARE(link.exchange(ReadRequest(Read25, 0), 5), Frame({Read25, 0x01}));

    link.emulator.setChip(2, 1024, 32);
    std::vector<std::uint8_t> chip = Pattern(1024);
    link.emulator.setContents(chip);
    // 0x0400 is 1024, one past this chip's last cell, so the read wraps to 0.
    QCOMPARE(link.exchange(ReadRequest(Read25, 0x0400), 37), DataReply(Read25, chip, 0));

    link.emulator.setWriteProtected(true);
    // The count form is needed: a "\x00" literal would convert to an empty array.
    QCOMPARE(link.exchange(WriteRequest(Write25, 0, QByteArray(1, '\x00')), 5), Frame({Write25, 0x02}));
    link.emulator.setWriteProtected(false);
    QCOMPARE(link.exchange(WriteRequest(Write25, 0, QByteArray(1, '\x00')), 5), Frame({Write25, 0x00}));
    chip[0] = 0x00;
    QCOMPARE(link.emulator.contents(), chip);

    // Family 0 empties the socket, and with family 2 still selected the read gets 01 again.
    link.emulator.setChip(0, 1024, 32);
    QCOMPARE(link.exchange(ReadRequest(Read25, 0), 5), Frame({Read25, 0x01}));
}

void EmulatorCommandsTest::contentsFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    vetlis::emu::Emulator emulator(Chip(1, 256, 8));
    const std::vector<std::uint8_t> chip = Pattern(256);
    emulator.setContents(chip);

    const std::string saved = dir.filePath("saved.bin").toStdString();
    QVERIFY(emulator.saveContents(saved));
    QFile savedFile(QString::fromStdString(saved));
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    QCOMPARE(savedFile.readAll(), QByteArray(reinterpret_cast<const char*>(chip.data()), 256));

    QFile shortFile(dir.filePath("short.bin"));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("\x01\x02\x03", 3);
    shortFile.close();
    QVERIFY(emulator.loadContents(shortFile.fileName().toStdString()));
    // The chip held the pattern before, so 0xFF from byte 3 on shows that loading replaces the
    // whole contents and fills up what a short file lacks.
    std::vector<std::uint8_t> expected(256, 0xFF);
    expected[0] = 0x01;
    expected[1] = 0x02;
    expected[2] = 0x03;
    QCOMPARE(emulator.contents(), expected);

    QVERIFY(emulator.loadContents(saved));
    QCOMPARE(emulator.contents(), chip);

    // A load that fails must leave the contents as they were.
    QVERIFY(!emulator.loadContents(dir.filePath("missing.bin").toStdString()));
    QCOMPARE(emulator.contents(), chip);
    QVERIFY(!emulator.saveContents(dir.filePath("no/such/dir/out.bin").toStdString()));
}

void EmulatorCommandsTest::symlinkLeadsToTheTerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString linkPath = dir.filePath("ttyVETLIS");
    QVERIFY(QFile::link("/nonexistent", linkPath));   // a stale link from an earlier run

    {
        // The inner block ends the Connection, and with it the emulator, before the link is looked
        // for again.
        Options options;
        options.SymlinkPath = linkPath.toStdString();
        Connection link(options);
        // portPath gives the link, not the /dev/pts name behind it; by now the link has replaced
        // the stale one.
        QCOMPARE(QString::fromStdString(link.emulator.portPath()), linkPath);
        QVERIFY(QFileInfo(linkPath).symLinkTarget().startsWith("/dev/pts/"));
        QVERIFY(link.tool.isOpen());
        QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());
    }
    QVERIFY(!QFileInfo(linkPath).isSymLink());
}

void EmulatorCommandsTest::terminalSurvivesTheToolClosingIt()
{
    Connection link;
    QCOMPARE(link.exchange(IdentifyRequest(), 10), DefaultIdentifyReply());
    link.tool.close();

    for (int opening = 0; opening < 3; ++opening) {
        // This client closes at the end of each pass, so the terminal is opened and left three
        // more times; with the first exchange that makes 4 requests.
        PtyClient again(link.emulator.portPath());
        QVERIFY(again.isOpen());
        QVERIFY(again.send(IdentifyRequest()));
        QCOMPARE(again.receive(10), DefaultIdentifyReply());
    }
    QCOMPARE(link.emulator.counters().Requests, 4);
    QVERIFY(!link.emulator.terminalClosed());
}

// The tests need no display, since this main creates no GUI application.
QTEST_GUILESS_MAIN(EmulatorCommandsTest)
#include "tst_emulator_commands.moc"
