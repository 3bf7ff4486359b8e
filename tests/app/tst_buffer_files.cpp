// Files into and out of the buffer on the real file system: the format told
// by the content, Intel HEX gaps, long and missing files, and saves.
#include "app/BufferDocument.h"
#include "app/BufferFiles.h"

#include "chip/Messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vetlis;

// Both types travel through the columns of the test tables, which hold their values by way of Qt's
// meta-type system. The macro specialises a template of Qt's, so it stands outside every namespace
// and names the types in full.
Q_DECLARE_METATYPE(vetlis::ImageFormat)
Q_DECLARE_METATYPE(std::optional<vetlis::ImageFormat>)

namespace {

// Two records, 0x10..0x13 and 0x20..0x21: everything else is a gap.
const QByteArray HexWithGaps = ":0400100001020304E2\r\n:02002000AABB79\r\n:00000001FF\r\n";

// True when the file opened and took as many bytes as it was given. The QFile closes as it goes
// out of scope, so a caller can open the path again at once.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that does not open reads as an empty array, the same as an empty file. The caller
// compares the size with 256, so either one fails its check.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class BufferFilesTest : public QObject {
    Q_OBJECT
private slots:
    void FormatFromContent_data();
    void FormatFromContent();
    void HexGapsAreWhereNoRecordReached();
    void SavesTheChipsSizeAndReadsBack_data();
    void SavesTheChipsSizeAndReadsBack();

private:
    // One folder serves every row and test of the class, so the rows of the format table use names
    // of their own, while "saved" is written over by the second format.
    QTemporaryDir folder_;
};

// An empty "asked" leaves the format to be told from the content; a value forces it. Each row
// names its file against its content or asks for a format, so a guess made from the extension
// would fail the first two rows.
void BufferFilesTest::FormatFromContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<ImageFormat>>("asked");
    QTest::addColumn<QString>("error");
    QTest::addColumn<ImageFormat>("format");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("truncated");

    const auto none = std::optional<ImageFormat>();
    QTest::newRow("HEX named .bin") << "a.bin" << HexWithGaps << none << QString() << ImageFormat::IntelHex
                                    << 65536 << false;
    QTest::newRow("binary named .hex") << "b.hex" << QByteArray("\x01\x02\x03", 3) << none << QString()
                                       << ImageFormat::PlainBinary << 3 << false;
    // A HEX file with a bad line is bytes, unless HEX was asked for.
    QTest::newRow("bad HEX guessed") << "c.hex" << QByteArray(":0400100001020304E3\r\n") << none << QString()
                                     << ImageFormat::PlainBinary << 21 << false;
    // The bytes 04 00 10 00 01 02 03 04 add up to 0x1E, so the right checksum is 0xE2 and the 0xE3
    // here is one off. The format and length that follow are not looked at, since the test returns
    // once the expected error is matched.
    QTest::newRow("bad HEX asked") << "d.hex" << QByteArray(":0400100001020304E3\r\n")
                                   << std::optional(ImageFormat::IntelHex) << QStringLiteral("Ошибка 3 в строке 1!")
                                   << ImageFormat::PlainBinary << 0 << false;
    QTest::newRow("HEX read as binary") << "e.hex" << HexWithGaps << std::optional(ImageFormat::PlainBinary)
                                        << QString() << ImageFormat::PlainBinary
                                        << static_cast<int>(HexWithGaps.size()) << false;
    // 70000 bytes are 4464 more than the 65536 the buffer takes: the rest is cut off and reported
    // through Truncated, with the error left empty.
    QTest::newRow("longer than the buffer") << "f.bin" << QByteArray(70000, 'x') << none << QString()
                                            << ImageFormat::PlainBinary << 65536 << true;
    QTest::newRow("empty") << "g.bin" << QByteArray() << none << QString() << ImageFormat::PlainBinary << 0 << false;
}

void BufferFilesTest::FormatFromContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(std::optional<ImageFormat>, asked);
    QFETCH(QString, error);
    QFETCH(ImageFormat, format);
    QFETCH(int, length);
    QFETCH(bool, truncated);

    const QString path = folder_.filePath(name);
    QVERIFY(WriteFile(path, content));
    const OpenedFile opened = OpenImageFile(path, asked);
    QCOMPARE(opened.Error, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(opened.Format, format);
    QCOMPARE(static_cast<int>(opened.Bytes.size()), length);
    QCOMPARE(opened.Truncated, truncated);
    QCOMPARE(opened.Gaps != nullptr, format == ImageFormat::IntelHex);
    // DataEnd is one past the last byte of data. The HEX row's last record covers 0x20 and 0x21,
    // hence 0x22, although its Bytes run to 65536; for a binary it equals the length kept.
    QCOMPARE(opened.DataEnd, format == ImageFormat::IntelHex ? 0x22u : static_cast<std::uint32_t>(length));
    if (format == ImageFormat::PlainBinary && length > 0)
        QCOMPARE(opened.Bytes.front(), static_cast<std::uint8_t>(content.front()));
}

// Probes both sides of the edges: 0x0F and 0x10, 0x13 and 0x14, 0x21 and 0x22. A mask shifted by
// one address, or one that joined the two records into a single run, fails here. Gaps read as
// 0xFF, yet only the mask can tell them from a 0xFF that a record holds.
void BufferFilesTest::HexGapsAreWhereNoRecordReached()
{
    const QString path = folder_.filePath(QStringLiteral("gaps.hex"));
    QVERIFY(WriteFile(path, HexWithGaps));
    const OpenedFile opened = OpenImageFile(path, std::nullopt);
    QVERIFY(opened.Gaps);
    const BufferDocument::Mask& gaps = *opened.Gaps;
    QVERIFY(gaps[0x0F]);
    QVERIFY(!gaps[0x10]);
    QVERIFY(!gaps[0x13]);
    QVERIFY(gaps[0x14]);
    QVERIFY(!gaps[0x21]);
    QVERIFY(gaps[0x22]);
    QVERIFY(gaps[0xFFFF]);
    QCOMPARE(opened.Bytes[0x21], 0xBB);
    QCOMPARE(opened.Bytes[0x22], 0xFF);
    QCOMPARE(OpenImageFile(folder_.filePath(QStringLiteral("missing.hex")), std::nullopt).Error, MsgCannotOpen);
}

void BufferFilesTest::SavesTheChipsSizeAndReadsBack_data()
{
    QTest::addColumn<ImageFormat>("format");
    QTest::newRow("Intel HEX") << ImageFormat::IntelHex;
    QTest::newRow("binary") << ImageFormat::PlainBinary;
}

void BufferFilesTest::SavesTheChipsSizeAndReadsBack()
{
    QFETCH(ImageFormat, format);
    auto document = std::make_unique<BufferDocument>();
    // 512 bytes are loaded but the chip takes 256, so a save has something to leave out. 256 * 7
    // is a multiple of 256, so the second half repeats the first: a save that is too long shows in
    // the size and in the gaps, not in the bytes compared.
    std::vector<std::uint8_t> bytes(512);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    document->Load(bytes);
    document->SetChipSize(256);
    const QString path = folder_.filePath(QStringLiteral("saved"));
    QVERIFY(SaveBufferFile(path, format, *document, document->ChipSize()));
    if (format == ImageFormat::PlainBinary)
        QCOMPARE(ReadFile(path).size(), 256);
    // The name has no extension and no format is asked for, so the saved content itself must be
    // enough to tell the format.
    const OpenedFile opened = OpenImageFile(path, std::nullopt);
    QCOMPARE(opened.Format, format);
    QVERIFY(std::equal(bytes.begin(), bytes.begin() + 256, opened.Bytes.begin()));
    // Present for Intel HEX: address 255 was written by a record and 256 by none, so the saved
    // records end exactly at the chip's size.
    if (opened.Gaps) {
        QVERIFY(!(*opened.Gaps)[255]);
        QVERIFY((*opened.Gaps)[256]);
    }
    // A folder that cannot take the file: refused, nothing claimed.
    QVERIFY(!SaveBufferFile(folder_.filePath(QStringLiteral("no/such/folder/x.bin")), format, *document, 256));
}

QTEST_GUILESS_MAIN(BufferFilesTest)
#include "tst_buffer_files.moc"
