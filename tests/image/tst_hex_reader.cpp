// The Intel HEX reader: digits, single records, and whole files with their line
// ends, errors and line numbers.

#include "ImageTestSupport.h"

#include "image/HexReader.h"

#include <QtTest>

#include <string>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// The expected image: every byte 0xFF except the runs given as
// "ADDRESS=HEXBYTES ADDRESS=HEXBYTES ..." (addresses in hex, later runs win).
std::unique_ptr<MemoryImage> ExpectedImage(const QString& runs)
{
    auto image = ErasedImage();
    for (const QString& run : runs.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = run.split('=');
        std::uint32_t address = parts[0].toUInt(nullptr, 16);
        const QByteArray data = QByteArray::fromHex(parts[1].toLatin1());
        for (char byte : data)
            image->Image[address++] = static_cast<std::uint8_t>(byte);
    }
    return image;
}

// First address where two images differ, or -1.
int FirstDifference(const MemoryImage& a, const MemoryImage& b)
{
    for (std::uint32_t i = 0; i < ImageCapacity; ++i)
        if (a.Image[i] != b.Image[i])
            return static_cast<int>(i);
    return -1;
}

// A well-formed record of the given type with its checksum.
QByteArray Record(int type, int address, const QByteArray& data)
{
    QByteArray body;
    body.append(static_cast<char>(data.size()));
    body.append(static_cast<char>(address >> 8));
    body.append(static_cast<char>(address));
    body.append(static_cast<char>(type));
    body.append(data);
    std::uint8_t sum = 0;
    for (char byte : body)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(byte));
    body.append(static_cast<char>(-sum));
    return ':' + body.toHex().toUpper();
}

} // namespace

class HexReaderTest : public QObject {
    Q_OBJECT

private slots:
    void hexDigit_data();
    void hexDigit();
    void hexByte_data();
    void hexByte();
    void parseLine_data();
    void parseLine();
    void load_data();
    void load();
    void message();
    void failedRecordChangesNothing();
    void recordAcrossTopOfImage();
    void longestRecord();
    void longLineAfterChecksum();
    void lineNumbersOfManyLines();
    void lineNumberBeyond32Bits();
};

void HexReaderTest::hexDigit_data()
{
    QTest::addColumn<char>("c");
    QTest::addColumn<int>("value");
    QTest::newRow("0") << '0' << 0;
    QTest::newRow("9") << '9' << 9;
    QTest::newRow("A") << 'A' << 10;
    QTest::newRow("F") << 'F' << 15;
    QTest::newRow("a") << 'a' << 10;
    QTest::newRow("f") << 'f' << 15;
    QTest::newRow("G") << 'G' << 16;
    QTest::newRow("g") << 'g' << 16;
    QTest::newRow("/") << '/' << 16;
    QTest::newRow(":") << ':' << 16;
    QTest::newRow("@") << '@' << 16;
    QTest::newRow("`") << '`' << 16;
    QTest::newRow("space") << ' ' << 16;
    QTest::newRow("NUL") << '\0' << 16;
    QTest::newRow("0xB0") << static_cast<char>(0xB0) << 16;
}

void HexReaderTest::hexDigit()
{
    QFETCH(char, c);
    QFETCH(int, value);
    QCOMPARE(HexDigit(c), value);
}

void HexReaderTest::hexByte_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("value");
    QTest::newRow("00") << QByteArray("00") << 0 << 0;
    QTest::newRow("FF") << QByteArray("FF") << 0 << 255;
    QTest::newRow("ff") << QByteArray("ff") << 0 << 255;
    QTest::newRow("a5 at 1") << QByteArray(":a5") << 1 << 0xA5;
    QTest::newRow("1G") << QByteArray("1G") << 0 << 256;
    QTest::newRow("G1") << QByteArray("G1") << 0 << 256;
    QTest::newRow("one digit left") << QByteArray(":1") << 1 << 256;
    QTest::newRow("nothing left") << QByteArray(":") << 1 << 256;
    QTest::newRow("beyond the end") << QByteArray(":") << 5 << 256;
}

void HexReaderTest::hexByte()
{
    QFETCH(QByteArray, line);
    QFETCH(int, pos);
    QFETCH(int, value);
    std::size_t at = static_cast<std::size_t>(pos);
    QCOMPARE(HexByte(std::string_view(line.constData(), line.size()), at), value);
    QCOMPARE(at, static_cast<std::size_t>(pos) + 2);
}

void HexReaderTest::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<uint>("baseBefore");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("baseAfter");
    QTest::addColumn<uint>("imageEnd");
    QTest::addColumn<QString>("stored");

    QTest::newRow("data") << QByteArray(":0400100001020304E2") << 0u << HexLineGood << 0u << 0x14u
                          << "10=01020304";
    QTest::newRow("data above a segment base")
        << QByteArray(":0400100001020304E2") << 0x100u << HexLineGood << 0x100u << 0x114u << "110=01020304";
    QTest::newRow("end of file") << QByteArray(":00000001FF") << 0u << HexEndOfFile << 0u << 0u << "";
    // An end record carries no data: nothing but the end.
    QTest::newRow("end of file with count and address")
        << QByteArray(":0400100100000000EB") << 0u << HexEndOfFile << 0u << 0u << "";
    QTest::newRow("02 sets value * 16") << QByteArray(":020000020010EC") << 0u << HexLineGood << 0x100u << 0u << "";
    QTest::newRow("02 F000") << QByteArray(":02000002F0000C") << 0u << HexLineGood << 0xF0000u << 0u << "";
    QTest::newRow("04 sets value * 65536") << QByteArray(":020000040001F9") << 0u << HexLineGood << 0x10000u << 0u << "";
    QTest::newRow("04 0000 resets") << QByteArray(":020000040000FA") << 0x10000u << HexLineGood << 0u << 0u << "";
    QTest::newRow("04 FFFF") << QByteArray(":02000004FFFFFC") << 0u << HexLineGood << 0xFFFF0000u << 0u << "";
    QTest::newRow("03 ignored") << QByteArray(":0400000300001234B3") << 0x20u << HexLineGood << 0x20u << 0u << "";
    QTest::newRow("05 ignored") << QByteArray(":0400000500001234B1") << 0x20u << HexLineGood << 0x20u << 0u << "";
    QTest::newRow("count 0 raises the end") << QByteArray(":00002000E0") << 0u << HexLineGood << 0u << 0x20u << "";
    QTest::newRow("checksum after data ignored text") << QByteArray(":0100000001FEjunk") << 0u << HexLineGood << 0u << 1u
                                                       << "0=01";
    QTest::newRow("empty") << QByteArray("") << 0u << HexErrorNoColon << 0u << 0u << "";
    QTest::newRow("no colon") << QByteArray("00000001FF") << 0u << HexErrorNoColon << 0u << 0u << "";
    QTest::newRow("colon alone") << QByteArray(":") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("count 1G") << QByteArray(":1G000000") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("bad address digit") << QByteArray(":000X0001FF") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("bad type digit") << QByteArray(":000000Z1FF") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("bad data digit") << QByteArray(":0400000001020G04F2") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("bad checksum digit") << QByteArray(":00000001FX") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("shorter than its count") << QByteArray(":0400000001") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("no checksum") << QByteArray(":0400000001020304") << 0u << HexErrorBadDigit << 0u << 0u << "";
    QTest::newRow("checksum off by one") << QByteArray(":0400000001020304F3") << 0u << HexErrorChecksum << 0u << 0u << "";
    QTest::newRow("type 06") << QByteArray(":00000006FA") << 0u << HexErrorRecordType << 0u << 0u << "";
    QTest::newRow("type FF") << QByteArray(":000000FF01") << 0u << HexErrorRecordType << 0u << 0u << "";
    // A base other than 0 must keep a record wholly inside the image.
    QTest::newRow("data a base puts at 65536")
        << QByteArray(":0400000001020304F2") << 0x10000u << HexErrorRecordType << 0x10000u << 0u << "";
    QTest::newRow("data a base lets run past 65535")
        << QByteArray(":04000D0001020304E5") << 0xFFF0u << HexErrorRecordType << 0xFFF0u << 0u << "";
    QTest::newRow("data a base puts just below 65536")
        << QByteArray(":04000C0001020304E6") << 0xFFF0u << HexLineGood << 0xFFF0u << 0x10000u << "FFFC=01020304";
    QTest::newRow("count 0 a base puts at 65536")
        << QByteArray(":00001000F0") << 0xFFF0u << HexErrorRecordType << 0xFFF0u << 0u << "";
    QTest::newRow("data under the highest linear base")
        << QByteArray(":02FFFF000102FD") << 0xFFFF0000u << HexErrorRecordType << 0xFFFF0000u << 0u << "";
    QTest::newRow("base 0: a plain record past the top keeps what fits")
        << QByteArray(":02FFFF000102FD") << 0u << HexLineGood << 0u << 0x10001u << "FFFF=01";
    QTest::newRow("04 with one byte") << QByteArray(":0100000400FB") << 0u << HexErrorRecordType << 0u << 0u << "";
    QTest::newRow("02 with three bytes") << QByteArray(":03000002001000EB") << 0u << HexErrorRecordType << 0u << 0u
                                         << "";
}

void HexReaderTest::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(uint, baseBefore);
    QFETCH(int, result);
    QFETCH(uint, baseAfter);
    QFETCH(uint, imageEnd);
    QFETCH(QString, stored);

    auto image = ErasedImage();
    HexAddressBase base{baseBefore};
    QCOMPARE(ParseHexLine(std::string_view(line.constData(), line.size()), *image, base), result);
    QCOMPARE(base.Base, baseAfter);
    QCOMPARE(image->ImageEnd, imageEnd);
    QCOMPARE(FirstDifference(*image, *ExpectedImage(stored)), -1);
}

void HexReaderTest::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("line");
    QTest::addColumn<uint>("imageEnd");
    QTest::addColumn<QString>("stored");

    const QByteArray data0 = ":0400000001020304F2"; // 01 02 03 04 at 0
    const QByteArray data10 = ":0400100001020304E2"; // 01 02 03 04 at 0x10
    const QByteArray end = ":00000001FF";

    // Line ends.
    QTest::newRow("CR LF") << data0 + "\r\n" + end + "\r\n" << HexEndOfFile << 2 << 4u << "0=01020304";
    QTest::newRow("LF alone") << data0 + "\n" + end + "\n" << HexEndOfFile << 2 << 4u << "0=01020304";
    QTest::newRow("CR alone") << data0 + "\r" + end + "\r" << HexEndOfFile << 2 << 4u << "0=01020304";
    QTest::newRow("last line without a line end") << data0 + "\r\n" + end << HexEndOfFile << 2 << 4u << "0=01020304";
    QTest::newRow("bytes after the end record are not read")
        << data0 + "\r\n" + end + "\r\nthis is no record\r\n:zz" << HexEndOfFile << 2 << 4u << "0=01020304";
    QTest::newRow("CR, LF and CR LF mixed count one line each")
        << data0 + "\r" + data0 + "\n" + data0 + "\r\n" + ":00000001FE\r\n" << HexErrorChecksum << 4 << 4u
        << "0=01020304";
    QTest::newRow("LF CR is two line ends") << data0 + "\n\r" + ":00000001FE" << HexErrorChecksum << 3 << 4u
                                            << "0=01020304";
    QTest::newRow("CR CR LF is two line ends") << data0 + "\r\r\n" + ":00000001FE" << HexErrorChecksum << 3 << 4u
                                               << "0=01020304";

    // Missing end record.
    QTest::newRow("empty file") << QByteArray() << HexErrorNoEndRecord << 1 << 0u << "";
    QTest::newRow("blank lines only") << QByteArray("\r\n \t\r\n") << HexErrorNoEndRecord << 3 << 0u << "";
    QTest::newRow("no end record, last line ended") << data0 + "\r\n" << HexErrorNoEndRecord << 2 << 4u << "0=01020304";
    QTest::newRow("no end record, last line not ended")
        << data0 + "\r\n" + data10 << HexErrorNoEndRecord << 3 << 0x14u << "0=01020304 10=01020304";
    QTest::newRow("end record cut short at the end of the file")
        << data0 + "\r\n:000000" << HexErrorBadDigit << 2 << 4u << "0=01020304";

    // Blank lines and the characters that are skipped.
    QTest::newRow("blank line is skipped and counted")
        << data0 + "\r\n\r\n" + ":00000001FE\r\n" << HexErrorChecksum << 3 << 4u << "0=01020304";
    QTest::newRow("blank line of spaces and tabs")
        << data0 + "\r\n \t \r\n" + end + "\r\n" << HexEndOfFile << 3 << 4u << "0=01020304";
    QTest::newRow("blank first line") << "\r\n" + data0 + "\r\n" + end << HexEndOfFile << 3 << 4u << "0=01020304";
    QTest::newRow("spaces inside a record")
        << QByteArray(": 04 0010 00 01 02 03 04 E2\r\n") + end << HexEndOfFile << 2 << 0x14u << "10=01020304";
    QTest::newRow("tabs inside a record")
        << QByteArray("\t:\t04\t0010\t00\t01\t02\t03\t04\tE2\t\r\n") + end << HexEndOfFile << 2 << 0x14u
        << "10=01020304";
    QTest::newRow("other bytes below '0' are skipped")
        << QByteArray(":04-0010-00.01,02/03!04\"E2\r\n") + end << HexEndOfFile << 2 << 0x14u << "10=01020304";
    QTest::newRow("lower-case digits") << QByteArray(":0400000001a2b3c4e2\r\n:00000001ff\r\n") << HexEndOfFile << 2 << 4u
                                       << "0=01a2b3c4";
    QTest::newRow("text after the checksum")
        << data0 + " ; first\r\n" + end + " ; last\r\n" << HexEndOfFile << 2 << 4u << "0=01020304";

    // Every error number with its line.
    QTest::newRow("1: byte-order mark before ':'") << QByteArray("\xEF\xBB\xBF") + end << HexErrorNoColon << 1 << 0u << "";
    QTest::newRow("1: letter before ':' on line 2") << data0 + "\r\nx" + end << HexErrorNoColon << 2 << 4u << "0=01020304";
    QTest::newRow("1: no colon at all") << QByteArray("00000001FF\r\n") << HexErrorNoColon << 1 << 0u << "";
    QTest::newRow("2: count 1G") << QByteArray(":1G000000\r\n") << HexErrorBadDigit << 1 << 0u << "";
    QTest::newRow("2: count G1") << QByteArray(":G1000000\r\n") << HexErrorBadDigit << 1 << 0u << "";
    QTest::newRow("2: shorter than its count, after a longer line")
        << data0 + "\r\n:0400100001\r\n" + end << HexErrorBadDigit << 2 << 4u << "0=01020304";
    QTest::newRow("3: wrong checksum on line 3 stores nothing")
        << data0 + "\r\n" + "\r\n" + ":0400100001020304E3\r\n" + end << HexErrorChecksum << 3 << 4u << "0=01020304";
    QTest::newRow("4: type 06 on line 2") << data0 + "\r\n:00000006FA\r\n" + end << HexErrorRecordType << 2 << 4u
                                          << "0=01020304";
    QTest::newRow("4: address record of the wrong length")
        << QByteArray(":0100000400FB\r\n") + end << HexErrorRecordType << 1 << 0u << "";

    // Record types.
    QTest::newRow("type 04 value 0 loads") << ":020000040000FA\r\n" + data0 + "\r\n" + end << HexEndOfFile << 3 << 4u
                                           << "0=01020304";
    QTest::newRow("type 02 moves following data")
        << ":020000020010EC\r\n" + data0 + "\r\n" + end << HexEndOfFile << 3 << 0x104u << "100=01020304";
    QTest::newRow("type 02 then back to 0")
        << ":020000020010EC\r\n" + data0 + "\r\n:020000020000FC\r\n" + data10 + "\r\n" + end << HexEndOfFile << 5
        << 0x104u << "100=01020304 10=01020304";
    QTest::newRow("type 04 base 0x0800: data at 0 refused on its line")
        << ":020000040800F2\r\n" + data0 + "\r\n" + end << HexErrorRecordType << 2 << 0u << "";
    QTest::newRow("type 02 base 0x1000: data at 0 refused on its line")
        << ":020000021000EC\r\n" + data0 + "\r\n" + end << HexErrorRecordType << 2 << 0u << "";
    QTest::newRow("type 04 up after data below: the data before stay")
        << data0 + "\r\n:020000040001F9\r\n\r\n" + data10 + "\r\n" + end << HexErrorRecordType << 4 << 4u
        << "0=01020304";
    QTest::newRow("type 04 up with no data above, then back down")
        << ":020000040001F9\r\n:020000040000FA\r\n" + data10 + "\r\n" + end << HexEndOfFile << 4 << 0x14u
        << "10=01020304";
    QTest::newRow("highest linear base: refused, nothing wraps to address 0")
        << QByteArray(":02000004FFFFFC\n:02FFFF000102FD\n") + end << HexErrorRecordType << 2 << 0u << "";
    QTest::newRow("type 04 base 0: a record past the top keeps what fits")
        << ":020000040000FA\r\n:02FFFF000102FD\r\n" + end << HexEndOfFile << 3 << 0x10001u << "FFFF=01";
    QTest::newRow("types 03 and 05 are ignored")
        << data0 + "\r\n:0400000300001234B3\r\n:0400000500001234B1\r\n" + end << HexEndOfFile << 4 << 4u
        << "0=01020304";
    QTest::newRow("end record with count and address")
        << data0 + "\r\n:0400100100000000EB\r\n" << HexEndOfFile << 2 << 4u << "0=01020304";
    QTest::newRow("data record of count 0") << QByteArray(":00002000E0\r\n") + end << HexEndOfFile << 2 << 0x20u << "";

    // Order and overlap.
    QTest::newRow("records out of order")
        << data10 + "\r\n" + data0 + "\r\n" + end << HexEndOfFile << 3 << 0x14u << "0=01020304 10=01020304";
    QTest::newRow("overlapping records: later ones win")
        << QByteArray(":0800040011111111111111116C\r\n:040000002222222274\r\n:04000600333333332A\r\n") + end
        << HexEndOfFile << 4 << 0xCu << "0=222222221111333333331111";
}

void HexReaderTest::load()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    QFETCH(int, line);
    QFETCH(uint, imageEnd);
    QFETCH(QString, stored);

    auto image = ErasedImage();
    const HexLoadResult loaded = LoadHexFile(Bytes(file), *image);
    QCOMPARE(loaded.Result, result);
    QCOMPARE(loaded.ok(), result == HexEndOfFile);
    if (!loaded.ok())
        QCOMPARE(loaded.Line, std::uint64_t(line));
    QCOMPARE(image->ImageEnd, imageEnd);
    QCOMPARE(FirstDifference(*image, *ExpectedImage(stored)), -1);

    // The same file taken one byte at a time, so that every place a piece can
    // end (between CR and LF among them) is one: the same outcome. A load that
    // has ended takes nothing more.
    auto byBytes = ErasedImage();
    HexLoader loader(*byBytes);
    qsizetype taken = 0;
    while (taken < file.size() && loader.Take(Bytes(file.mid(taken, 1))))
        ++taken;
    if (taken < file.size())
        QVERIFY(!loader.Take(Bytes(QByteArray(":01FFF000AA66\n:00000001FF\n"))));
    const HexLoadResult pieces = loader.Finish();
    QCOMPARE(pieces.Result, loaded.Result);
    QCOMPARE(pieces.Line, loaded.Line);
    QCOMPARE(byBytes->ImageEnd, imageEnd);
    QCOMPARE(FirstDifference(*byBytes, *image), -1);
}

void HexReaderTest::message()
{
    QCOMPARE(QString::fromStdString((HexLoadResult{3, 2}).Message()), QStringLiteral("Ошибка 3 в строке 2!"));
    auto image = ErasedImage();
    const HexLoadResult loaded = LoadHexText(":0400000001020304F2\n\n:1G\n", *image);
    QCOMPARE(QString::fromStdString(loaded.Message()), QStringLiteral("Ошибка 2 в строке 3!"));
}

void HexReaderTest::failedRecordChangesNothing()
{
    // A bad checksum, a bad digit at the end and a bad type each leave the image
    // and its end as the records before them made them.
    for (const QByteArray& bad : {QByteArray(":04001000AABBCCDDFF"), QByteArray(":04001000AABBCCDDF"),
                                 QByteArray(":04001006AABBCCDDE8")}) {
        auto image = ErasedImage();
        const HexLoadResult loaded = LoadHexText(":0100000001FE\r\n" + bad + "\r\n:00000001FF\r\n", *image);
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.Line, 2u);
        QCOMPARE(image->ImageEnd, 1u);
        QCOMPARE(FirstDifference(*image, *ExpectedImage("0=01")), -1);
    }
}

void HexReaderTest::recordAcrossTopOfImage()
{
    // 16 bytes at 0xFFF8: 8 stored up to 0xFFFF, 8 dropped, end 8 past the image.
    auto image = ErasedImage();
    const HexLoadResult loaded =
        LoadHexText(":10FFF800A0A1A2A3A4A5A6A7A8A9AAABACADAEAF81\r\n:00000001FF\r\n", *image);
    QVERIFY(loaded.ok());
    QCOMPARE(image->ImageEnd, ImageCapacity + 8);
    QCOMPARE(FirstDifference(*image, *ExpectedImage("FFF8=A0A1A2A3A4A5A6A7")), -1);

    // Two bytes at 0xFFFF: the first stored.
    image = ErasedImage();
    QVERIFY(LoadHexText(":02FFFF000102FD\n:00000001FF\n", *image).ok());
    QCOMPARE(image->ImageEnd, ImageCapacity + 1);
    QCOMPARE(FirstDifference(*image, *ExpectedImage("FFFF=01")), -1);
}

void HexReaderTest::longestRecord()
{
    // 255 data bytes in one record parse whole.
    QByteArray data;
    for (int i = 0; i < 255; ++i)
        data.append(static_cast<char>(i));
    auto image = ErasedImage();
    const HexLoadResult loaded = LoadHexText(Record(0, 0x100, data) + "\r\n:00000001FF\r\n", *image);
    QVERIFY(loaded.ok());
    QCOMPARE(image->ImageEnd, 0x100u + 255u);
    QCOMPARE(ImageBytes(*image, 0x100, 255), data);
    QCOMPARE(image->Image[0x100 + 255], 0xFF);

    // The same record one data digit short: error 2.
    QByteArray shortRecord = Record(0, 0x100, data);
    shortRecord.remove(9, 1);
    image = ErasedImage();
    QCOMPARE(LoadHexText(shortRecord + "\r\n:00000001FF\r\n", *image).Result, HexErrorBadDigit);
}

void HexReaderTest::longLineAfterChecksum()
{
    // Characters after the checksum are ignored however many there are.
    auto image = ErasedImage();
    const QByteArray line = ":0100000001FE" + QByteArray(5000, 'Z');
    QVERIFY(LoadHexText(line + "\n:00000001FF\n", *image).ok());
    QCOMPARE(image->ImageEnd, 1u);
    QCOMPARE(image->Image[0], 0x01);
}

void HexReaderTest::lineNumbersOfManyLines()
{
    // 70000 good lines and a bad one: the line number is not limited to 16 bits.
    QByteArray file;
    for (int i = 0; i < 70000; ++i)
        file += ":0100000001FE\n";
    file += ":0100000001FF\n";
    auto image = ErasedImage();
    const HexLoadResult loaded = LoadHexText(file, *image);
    QCOMPARE(loaded.Result, HexErrorChecksum);
    QCOMPARE(loaded.Line, 70001u);
}

void HexReaderTest::lineNumberBeyond32Bits()
{
    // 2^31 + 2^16 empty lines (LF alone) come in pieces, as from a file of that
    // size, then a bad line: its number is past what 32 bits hold signed.
    const QByteArray piece(65536, '\n');
    auto image = ErasedImage();
    HexLoader loader(*image);
    for (int i = 0; i < 32769; ++i)
        QVERIFY(loader.Take(Bytes(piece)));
    QVERIFY(!loader.Take(Bytes(QByteArray("x\n"))));
    const HexLoadResult loaded = loader.Finish();
    QCOMPARE(loaded.Result, HexErrorNoColon);
    QCOMPARE(loaded.Line, 2147549185u);
    QCOMPARE(QString::fromStdString(loaded.Message()), QStringLiteral("Ошибка 1 в строке 2147549185!"));
}

QTEST_APPLESS_MAIN(HexReaderTest)
#include "tst_hex_reader.moc"
