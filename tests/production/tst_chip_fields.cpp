/*
 * Checks how serial numbers, checksums and listed records are put into a chip's memory image and
 * read back from it. Short texts are parsed into fields, gathered in a ChipFields and patched into
 * a blank image, whose bytes are then compared with values worked out here by other means. The
 * number handed to Patch is the first number field's own value, and further fields and the record
 * list follow its place in the count. Checksums are calculated in the order they were added, so
 * one that covers another has to come later. Refused texts and layouts are tested too, mostly by
 * the wording of the message. The tests share no state.
 */
#include "production/ChipFields.h"

#include <QCryptographicHash>
#include <QTest>

#include <memory>

using namespace vetlis;

namespace {

// An image as it stands before a load. The tests count on its untouched bytes being 0xFF, which is
// how they notice a field that writes past its own length. The end given is where the loaded data
// is taken to stop, and Patch may move it up.
std::unique_ptr<MemoryImage> BlankImage(std::uint32_t end = 0)
{
    auto image = std::make_unique<MemoryImage>();
    image->FillForLoad();
    image->ImageEnd = end;
    return image;
}

// Copies the bytes out, so the result stays as it was if the image is patched again. There is no
// range check: address plus length must lie inside the image.
QByteArray BytesAt(const MemoryImage& image, std::uint32_t address, int length)
{
    return QByteArray(reinterpret_cast<const char*>(image.Image.data()) + address, length);
}

// For texts that must parse. A mistake in one ends the whole run through qFatal instead of failing
// one test, so refused texts go to ParseNumberField directly.
NumberField Number(const char* text)
{
    QString error;
    const std::optional<NumberField> field = ParseNumberField(QString::fromLatin1(text), error);
    if (!field)
        qFatal("bad field in the test: %s", text);
    return *field;
}

ChecksumField Sum(const char* text)
{
    QString error;
    const std::optional<ChecksumField> field = ParseChecksumField(QString::fromLatin1(text), error);
    if (!field)
        qFatal("bad checksum in the test: %s", text);
    return *field;
}

// The name list.txt is only a label for messages; the records come from the text passed in and no
// file is read.
std::shared_ptr<const RecordList> List(const QByteArray& text)
{
    QString error;
    auto list = RecordList::FromText(text, QStringLiteral("list.txt"), error);
    if (!list)
        qFatal("bad list in the test: %s", qPrintable(error));
    return list;
}

// The bytes a number takes, worked out by division rather than shifts.
QByteArray Binary(quint64 number, int length, bool bigEndian)
{
    // The remainders come out lowest byte first: 0x01020304 gives 04 03 02 01, which is already
    // little-endian and needs turning round only for big-endian. A number too large for the length
    // would lose its high bytes here.
    QByteArray bytes;
    for (int i = 0; i < length; ++i) {
        bytes.append(static_cast<char>(number % 256));
        number /= 256;
    }
    if (bigEndian)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data, once for each row. A renamed test has to take its _data slot along.
class ChipFieldsTest : public QObject {
    Q_OBJECT

private slots:
    void everyEncodingWritesAndReadsBack_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<quint64>("number");
        QTest::addColumn<QByteArray>("bytes");
        // A field reads address:length:first number, with an optional encoding after it. The
        // address may be hex or decimal, so 0x10 here and 16 below are the same place.
        QTest::newRow("le by default") << "0x10:4:0" << quint64(0x01020304) << Binary(0x01020304, 4, false);
        QTest::newRow("le") << "16:3:0:le" << quint64(0xABCDEF) << Binary(0xABCDEF, 3, false);
        QTest::newRow("be") << "16:4:0:be" << quint64(0x01020304) << Binary(0x01020304, 4, true);
        QTest::newRow("be, 6-byte MAC") << "16:6:0:be" << quint64(0x001A2B3C4D5Eull)
                                        << Binary(0x001A2B3C4D5Eull, 6, true);
        QTest::newRow("be, 8 bytes") << "16:8:0:be" << quint64(0x1122334455667788ull)
                                     << Binary(0x1122334455667788ull, 8, true);
        // In dec and hex the length counts characters, so 1234 in seven places is stored as the
        // text 0001234.
        QTest::newRow("dec, padded") << "16:7:0:dec" << quint64(1234)
                                     << QString::number(1234).rightJustified(7, QLatin1Char('0')).toLatin1();
        QTest::newRow("dec, full") << "16:4:0:dec" << quint64(9999) << QByteArray("9999");
        QTest::newRow("dec, 20 digits") << "16:20:0:dec" << quint64(18446744073709551614ull)
                                        << QByteArray("18446744073709551614");
        QTest::newRow("hex, upper case") << "16:6:0:hex" << quint64(0xBEEF1)
                                         << QString::number(0xBEEF1, 16).toUpper().rightJustified(6, QLatin1Char('0')).toLatin1();
        QTest::newRow("hex, one digit") << "16:1:0:hex" << quint64(0xC) << QByteArray("C");
    }
    void everyEncodingWritesAndReadsBack()
    {
        QFETCH(QString, field);
        QFETCH(quint64, number);
        QFETCH(QByteArray, bytes);
        QString error;
        ChipFields fields;
        fields.Numbers.push_back(*ParseNumberField(field, error));
        // The image ends at 4, below the field at 16, so the end has to move: a 3-byte field
        // leaves it at 19.
        auto image = BlankImage(4);
        fields.Patch(*image, number);
        QCOMPARE(BytesAt(*image, 16, bytes.size()), bytes);
        QCOMPARE(image->Image[16 + bytes.size()], std::uint8_t{0xFF});
        QCOMPARE(image->ImageEnd, 16u + bytes.size());
        QCOMPARE(fields.NumberIn(*image), std::optional<std::uint64_t>(number));
    }

    void checksumsGiveThePublishedCheckValues_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<quint32>("check");
        // Over "123456789": the byte sum is 0x1dd, its two's complement 0x23.
        QTest::newRow("sum8") << "sum8" << 0x23u;
        // The nine 0x30 high parts leave one 0x30, and the digits 1 to 9 xor to 1, which makes
        // 0x31.
        QTest::newRow("xor8") << "xor8" << 0x31u;
        QTest::newRow("crc16 CCITT-FALSE") << "crc16" << 0x29B1u;
        QTest::newRow("crc32 zlib") << "crc32" << 0xCBF43926u;
    }
    void checksumsGiveThePublishedCheckValues()
    {
        QFETCH(QString, kind);
        QFETCH(quint32, check);
        const QByteArray text("123456789");
        QCOMPARE(Checksum(*ChecksumNamed(kind), reinterpret_cast<const std::uint8_t*>(text.constData()), 9), check);

        // Put in a chip over the same bytes, in either byte order.
        const int length = ChecksumLength(*ChecksumNamed(kind));
        for (const char* order : {"le", "be"}) {
            ChipFields fields;
            // Both ends of the range belong to it: 0x10-0x18 is the nine bytes of the text. The
            // result goes to 0x20, outside the range.
            fields.Checksums.push_back(Sum(qPrintable(QStringLiteral("0x20:%1:0x10-0x18:%2").arg(kind, QLatin1String(order)))));
            auto image = BlankImage();
            std::copy(text.begin(), text.end(), image->Image.begin() + 0x10);
            // With no number field and no list, the 0 passed here has nowhere to go; only the
            // checksum is written.
            fields.Patch(*image, 0);
            // Wrapping "be" in a QByteArray makes this compare the characters; two bare pointers
            // would compare addresses. For the one-byte kinds both orders give the same byte.
            QCOMPARE(BytesAt(*image, 0x20, length), Binary(check, length, order == QByteArray("be")));
            QCOMPARE(image->Image[0x20 + length], std::uint8_t{0xFF});
        }
    }

    void theChecksumIsTakenOverTheOtherFields()
    {
        ChipFields fields;
        fields.Numbers.push_back(Number("0x04:9:0:dec"));
        fields.Checksums.push_back(Sum("0x1f:sum8:0x00-0x1e"));
        fields.Checksums.push_back(Sum("0x20:crc32:0x00-0x1f"));
        auto image = BlankImage(0x10);
        for (std::uint32_t a = 0; a < 0x10; ++a)
            image->Image[a] = static_cast<std::uint8_t>(a * 7);
        fields.Patch(*image, 123456789);
        QCOMPARE(BytesAt(*image, 4, 9), QByteArray("123456789"));
        // The sum8 byte is the negative of the sum before it, so adding it in as well must wrap
        // round to 0.
        std::uint8_t sum = 0;
        for (std::uint32_t a = 0; a <= 0x1f; ++a)
            sum = static_cast<std::uint8_t>(sum + image->Image[a]);
        QCOMPARE(sum, std::uint8_t{0});
        // The CRC-32 covers the sum8 byte: it was calculated after it.
        MemoryImage check = *image;
        QCOMPARE(BytesAt(*image, 0x20, 4), Binary(Checksum(ChecksumKind::Crc32, check.Image.data(), 0x20), 4, false));
        QCOMPARE(image->ImageEnd, 0x24u);
        // Each field shows as its address in four hex digits and its bytes in hex, so the digit 1
        // appears as 31. The order is that of the bytes above: number first, then the checksums as
        // added.
        QCOMPARE(fields.BytesText(*image),
                 QStringLiteral("0004=313233343536373839 001f=%1 0020=%2")
                     .arg(image->Image[0x1f], 2, 16, QLatin1Char('0'))
                     .arg(QString::fromLatin1(BytesAt(*image, 0x20, 4).toHex())));
    }

    void stepAndLastBoundTheNumberSpace()
    {
        ChipFields fields;
        // The numbers are 100, 105, 110, 115 and 120. LeftFrom counts the number it is given too,
        // so 115 leaves two, and 121, past the last, leaves none.
        NumberField serial = Number("0:2:100");
        serial.Step = 5;
        serial.Last = 120;
        fields.Numbers.push_back(serial);
        QCOMPARE(fields.Largest(), 120u);
        QCOMPARE(fields.LeftFrom(100), 5u);
        QCOMPARE(fields.LeftFrom(115), 2u);
        QCOMPARE(fields.LeftFrom(121), 0u);
        // A last number off the step: the last one on it ends the space.
        fields.Numbers[0].Last = 123;
        QCOMPARE(fields.Largest(), 120u);
        // The field's own bytes bound it too: two bytes end at 65535.
        fields.Numbers[0].Last.reset();
        // 65435 divides evenly by 5, so the largest is 65535 itself.
        QCOMPARE(fields.Largest(), 65535u - (65535u - 100u) % 5u);

        // A second field moves by its own step; the list follows the place.
        NumberField text = Number("0x10:4:7:hex");
        text.Step = 3;
        // This field gives 7, 10 and 13. The shortest supply decides: three places here against
        // four records, so the first field stops at 100 + 2 * 5 = 110.
        text.Last = 7 + 3 * 2;
        fields.Numbers.push_back(text);
        fields.Records = ListField{0x20, List("\"AA\"\n\"BB\"\n\"CC\"\n\"DD\"\n")};
        QCOMPARE(fields.Largest(), 110u);  // the second field has three
        auto image = BlankImage();
        // 105 is one step on from 100, so the second field takes 7 + 3 = 10, written 000A, and the
        // list gives its second record.
        fields.Patch(*image, 105);
        QCOMPARE(BytesAt(*image, 0, 2), Binary(105, 2, false));
        QCOMPARE(BytesAt(*image, 0x10, 4), QByteArray("000A"));
        QCOMPARE(BytesAt(*image, 0x20, 2), QByteArray("BB"));
        QCOMPARE(fields.NumberIn(*image), std::optional<std::uint64_t>(105));
        // 106 falls between steps. 115 is on the step, but it is the fourth place and the second
        // field has only three.
        QVERIFY(!fields.Gives(106));
        QVERIFY(!fields.Gives(115));
        QCOMPARE(fields.LeftFrom(110), 1u);
    }

    void recordsAloneCountFromOne()
    {
        ChipFields fields;
        // Without a number field the count starts at 1 and goes by BareStep. Three records get the
        // numbers 1, 3 and 5, so 3 stands for the second record. The list also mixes spaces,
        // colons, bare digits and a CR LF line end, all of which must parse.
        fields.BareStep = 2;
        fields.Records = ListField{0x08, List("00 11 22\n33:44:55\r\n667788\n")};
        QCOMPARE(fields.First(), 1u);
        QCOMPARE(fields.Largest(), 5u);
        auto image = BlankImage();
        fields.Patch(*image, 3);
        QCOMPARE(BytesAt(*image, 8, 3), QByteArray("\x33\x44\x55", 3));
        QCOMPARE(fields.NumberIn(*image), std::optional<std::uint64_t>(3));
        // The number is known only through the record in the chip. 99 44 55 is no record of the
        // list, so there is no number to give back.
        image->Image[8] = 0x99;
        QCOMPARE(fields.NumberIn(*image), std::nullopt);
        // 4 is off the step, so the count ends at 3.
        fields.BareLast = 4;
        QCOMPARE(fields.Largest(), 3u);
    }

    void badListsAreRefusedNamingTheLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "list.txt holds no record";
        // A blank line is refused, not skipped, while the line end after the last record does not
        // count as one.
        QTest::newRow("blank line") << QByteArray("0011\n\n2233\n") << "list.txt, line 2: not a record";
        QTest::newRow("odd digits") << QByteArray("0011\n223\n") << "list.txt, line 2: not a record";
        QTest::newRow("not hex") << QByteArray("00GG\n") << "list.txt, line 1: not a record";
        QTest::newRow("open quote") << QByteArray("\"abc\n") << "list.txt, line 1: not a record";
        QTest::newRow("lengths differ") << QByteArray("\"abc\"\n\"abcd\"\n") << "list.txt, line 2: 4 bytes, where line 1 has 3";
        // Repeats are found by the bytes and not by the spelling: 00:11 is the same record as
        // 0011.
        QTest::newRow("twice") << QByteArray("0011\n2233\n00:11\n") << "list.txt, line 3 repeats line 1";
    }
    void badListsAreRefusedNamingTheLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(!RecordList::FromText(text, QStringLiteral("list.txt"), reason));
        // Only the start of the message is compared, so the reason may go on after it.
        QVERIFY2(reason.startsWith(error), qPrintable(reason));
    }

    void quotedTextAndTheListsIdentity()
    {
        // Inside quotes a doubled quote stands for one, so the second record is SN"02. At counts
        // from 0. The hash is taken over the text as given, quotes and line ends included, so
        // dropping a line changes it.
        const QByteArray text("\"SN\"\"01\"\n\"SN\"\"02\"\n");
        const auto list = List(text);
        QCOMPARE(list->Count(), 2u);
        QCOMPARE(list->At(1), QByteArray("SN\"02"));
        QCOMPARE(list->Sha256(), QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(List("\"SN\"\"01\"\n")->Sha256() == list->Sha256(), false);
    }

    void fieldsThatDoNotFitAreNamed_data()
    {
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QStringList>("checksums");
        QTest::addColumn<QString>("problem");
        // The checksum sits on the last byte of the 128, 0x7f, and its range stops just before it.
        // An empty problem means the layout fits.
        QTest::newRow("fits") << QStringList{"0:4:1", "4:4:1:dec"} << QStringList{"0x7f:sum8:0-0x7e"} << QString();
        QTest::newRow("two serials overlap")
            << QStringList{"0x10:4:1", "0x13:2:1:hex"} << QStringList{}
            << "--serial 0x0010:4:1:le and --serial 0x0013:2:1:hex overlap";
        // Four bytes from 0x7e end at 0x7e + 3 = 0x81. Messages write a field out in full, with a
        // four-digit address and the encoding even where it was left to the default.
        QTest::newRow("serial past the end")
            << QStringList{"0x7e:4:1:be"} << QStringList{} << "--serial 0x007e:4:1:be ends at 0x0081, past the chip's end (128 bytes)";
        QTest::newRow("checksum on a serial")
            << QStringList{"0x10:4:1"} << QStringList{"0x12:crc16:0-0xf"}
            << "--serial 0x0010:4:1:le and --checksum 0x0012:crc16:0x0000-0x000f:le overlap";
        QTest::newRow("checksum past the end")
            << QStringList{} << QStringList{"0x7e:crc32:0-0x1f"} << "--checksum 0x007e:crc32:0x0000-0x001f:le ends at 0x0081, past the chip's end (128 bytes)";
        QTest::newRow("range past the end")
            << QStringList{} << QStringList{"0:sum8:1-0x80"} << "--checksum 0x0000:sum8:0x0001-0x0080:le sums up to 0x0080, past the chip's end (128 bytes)";
        QTest::newRow("checksum in its own range")
            << QStringList{} << QStringList{"0x1f:xor8:0-0x1f"} << "--checksum 0x001f:xor8:0x0000-0x001f:le is inside the range it sums";
        // The crc16 covers 0x3f, where the sum8 is still to be written, so it would be out of date
        // as soon as that byte changed.
        QTest::newRow("checksums in the wrong order")
            << QStringList{} << QStringList{"0x40:crc16:0-0x3f", "0x3f:sum8:0-0x3e"}
            << "--checksum 0x0040:crc16:0x0000-0x003f:le sums --checksum 0x003f:sum8:0x0000-0x003e:le, which is calculated after it: give that one first";
    }
    void fieldsThatDoNotFitAreNamed()
    {
        QFETCH(QStringList, serials);
        QFETCH(QStringList, checksums);
        QFETCH(QString, problem);
        ChipFields fields;
        for (const QString& text : serials)
            fields.Numbers.push_back(Number(qPrintable(text)));
        for (const QString& text : checksums)
            fields.Checksums.push_back(Sum(qPrintable(text)));
        QCOMPARE(FieldLayoutProblem(fields, 128), problem);
    }

    void aListOverlappingAFieldIsNamed()
    {
        ChipFields fields;
        fields.Numbers.push_back(Number("0:4:1"));
        // A record takes as many bytes as the list's records are long: 2 to 5 here, which meets
        // the serial's 0 to 3.
        fields.Records = ListField{2, List("\"abcd\"\n")};
        QCOMPARE(FieldLayoutProblem(fields, 128),
                 QStringLiteral("--serial 0x0000:4:1:le and --records 0x0002 (4 bytes a record) overlap"));
    }

    void malformedFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        // Several of these miss by one: 65536 needs a third byte, 1000 a fourth decimal digit and
        // 256 a third hex digit. Lengths stop at 8 bytes in binary, 20 digits in dec and 16 in
        // hex, and encodings must be in lower case.
        for (const char* text : {"16:4", "16:0:1", "16:9:1", "16:9:1:be", "16:2:65536", "16:4:1:LE", "16:4:1:bcd",
                                 "x:4:1", "16:4:-1", "65536:1:0", "16:3:1000:dec", "16:21:1:dec", "16:2:256:hex",
                                 "16:17:0:hex", ""})
            QTest::newRow(text) << QString::fromLatin1(text);
        // The word in front of the row's text tells the test which parser to use. Among these are
        // a range that runs backwards, 5-1, and one whose end is beyond 65535.
        for (const char* text : {"c:0x10:sum8:0-1", "0x10:sum16:0-1", "0x10:crc16:5-1", "0x10:crc16:0-1:ms",
                                 "0x10:crc16:0-65536", "0x10:crc16:0", "0x10:crc16"})
            QTest::newRow(text) << QStringLiteral("checksum ") + QString::fromLatin1(text);
    }
    void malformedFieldsAreRefused()
    {
        QFETCH(QString, text);
        QString error;
        // The prefix is nine characters with its space; mid(9) leaves just the field text.
        if (text.startsWith(QLatin1String("checksum ")))
            QVERIFY(!ParseChecksumField(text.mid(9), error));
        else
            QVERIFY(!ParseNumberField(text, error));
        QVERIFY(!error.isEmpty());
    }
};

// Runs the tests without an application object, so nothing here may depend on one, such as an
// event loop.
QTEST_APPLESS_MAIN(ChipFieldsTest)
#include "tst_chip_fields.moc"
