// The Intel HEX and plain binary writers: exact lines, sizes, round trips through
// the loaders, and the report of a write that did not reach the file.

#include "ImageTestSupport.h"

#include "image/FileChoice.h"
#include "image/HexReader.h"
#include "image/ImageWriters.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// What a writer puts into a fresh file, or a null array when it reports failure.
template <typename Writer>
QByteArray Written(Writer write, const MemoryImage& image, std::uint32_t count)
{
    std::FILE* file = std::tmpfile();
    if (!file)
        return {};
    QByteArray bytes;
    if (write(file, image, count)) {
        std::rewind(file);
        char buffer[65536];
        std::size_t got;
        bytes = QByteArray(""); // not null: the writer succeeded
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, static_cast<qsizetype>(got));
    }
    std::fclose(file);
    return bytes;
}

QByteArray HexOf(const MemoryImage& image, std::uint32_t count)
{
    return Written(WriteHexFile, image, count);
}

// 0x01, 0x02, ... from address 0.
std::unique_ptr<MemoryImage> CountingImage()
{
    auto image = ErasedImage();
    for (std::uint32_t i = 0; i < ImageCapacity; ++i)
        image->Image[i] = static_cast<std::uint8_t>(i + 1);
    return image;
}

} // namespace

class ImageWritersTest : public QObject {
    Q_OBJECT

private slots:
    void putHexByte();
    void hexLines_data();
    void hexLines();
    void hexSizes_data();
    void hexSizes();
    void fullImageLayout();
    void binaryIsTheBytesAlone();
    void roundTrip_data();
    void roundTrip();
    void countAboveImage();
    void fullDevice();
    void fileNotOpenForWriting();
};

void ImageWritersTest::putHexByte()
{
    std::string line = ":";
    std::uint8_t checksum = 0xF0;
    PutHexByte(line, 0xAB, checksum);
    PutHexByte(line, 0x05, checksum);
    QCOMPARE(QByteArray::fromStdString(line), QByteArray(":AB05"));
    QCOMPARE(checksum, static_cast<std::uint8_t>(0xF0 + 0xAB + 0x05));
}

void ImageWritersTest::hexLines_data()
{
    QTest::addColumn<QByteArray>("image"); // bytes from address 0, the rest 0xFF
    QTest::addColumn<uint>("count");
    QTest::addColumn<QByteArray>("file");

    QByteArray counting;
    for (int i = 1; i <= 0x20; ++i)
        counting.append(static_cast<char>(i));
    QTest::newRow("0x01 to 0x20") << counting << 32u
                                  << QByteArray(":100000000102030405060708090A0B0C0D0E0F1068\r\n"
                                                ":100010001112131415161718191A1B1C1D1E1F2058\r\n"
                                                ":00000001FF\r\n");
    QTest::newRow("0xFF at 0 and 0x10") << QByteArray() << 32u
                                        << QByteArray(":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n"
                                                      ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n"
                                                      ":00000001FF\r\n");
    QTest::newRow("count 20") << counting << 20u
                              << QByteArray(":100000000102030405060708090A0B0C0D0E0F1068\r\n"
                                            ":0400100011121314A2\r\n"
                                            ":00000001FF\r\n");
    QTest::newRow("count 1") << QByteArray("\xA5") << 1u << QByteArray(":01000000A55A\r\n:00000001FF\r\n");
    QTest::newRow("count 0") << counting << 0u << QByteArray(":00000001FF\r\n");
}

void ImageWritersTest::hexLines()
{
    QFETCH(QByteArray, image);
    QFETCH(uint, count);
    QFETCH(QByteArray, file);
    auto memory = ErasedImage();
    std::copy(image.begin(), image.end(), memory->Image.begin());
    QCOMPARE(HexOf(*memory, count), file);
}

void ImageWritersTest::hexSizes_data()
{
    QTest::addColumn<uint>("count");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lines");
    QTest::newRow("0") << 0u << 13 << 1;
    QTest::newRow("1") << 1u << 15 + 13 << 2;
    QTest::newRow("16") << 16u << 45 + 13 << 2;
    QTest::newRow("17") << 17u << 45 + 15 + 13 << 3;
    QTest::newRow("128") << 128u << 373 << 9;
    QTest::newRow("512") << 512u << 32 * 45 + 13 << 33;
    QTest::newRow("65535") << 65535u << 4095 * 45 + (13 + 30) + 13 << 4097;
    QTest::newRow("65536") << 65536u << 4096 * 45 + 13 << 4097;
}

void ImageWritersTest::hexSizes()
{
    QFETCH(uint, count);
    QFETCH(int, size);
    QFETCH(int, lines);
    const QByteArray file = HexOf(*RandomImage(count), count);
    QCOMPARE(file.size(), size);
    QCOMPARE(file.count("\r\n"), lines);
    QVERIFY(file.endsWith("\r\n:00000001FF\r\n") || file == ":00000001FF\r\n");
}

void ImageWritersTest::fullImageLayout()
{
    // 64 KiB: 4096 data lines of 45 bytes at 0x0000, 0x0010 ... 0xFFF0, then the
    // end record of 13 bytes.
    const QByteArray file = HexOf(*CountingImage(), ImageCapacity);
    const QList<QByteArray> lines = file.split('\n');
    QCOMPARE(lines.size(), 4098); // the split leaves an empty piece after the last LF
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < 4096; ++i) {
        const QByteArray& line = lines[i];
        QCOMPARE(line.size() + 1, 45);
        QVERIFY(line.endsWith('\r'));
        QCOMPARE(line.mid(1, 8), QByteArray("10") + QByteArray::number(i * 16, 16).toUpper().rightJustified(4, '0') + "00");
    }
    QCOMPARE(lines[4095].left(9), QByteArray(":10FFF000"));
    QCOMPARE(lines[4096], QByteArray(":00000001FF\r"));
}

void ImageWritersTest::binaryIsTheBytesAlone()
{
    auto image = RandomImage(512);
    const QByteArray file = Written(WriteBinaryFile, *image, 512);
    QCOMPARE(file.size(), 512);
    QCOMPARE(file, ImageBytes(*image, 0, 512));
    QCOMPARE(Written(WriteBinaryFile, *image, 0), QByteArray(""));
    QCOMPARE(Written(WriteBinaryFile, *image, ImageCapacity), ImageBytes(*image, 0, ImageCapacity));
}

void ImageWritersTest::roundTrip_data()
{
    QTest::addColumn<uint>("count");
    for (uint count : {0u, 1u, 15u, 16u, 17u, 20u, 128u, 4096u, 65535u, 65536u})
        QTest::newRow(qPrintable(QString::number(count))) << count;
}

void ImageWritersTest::roundTrip()
{
    QFETCH(uint, count);
    auto image = RandomImage(count + 7);

    // Intel HEX: the same bytes at 0 upward, the end count, 0xFF after them.
    auto loaded = ErasedImage();
    const HexLoadResult result = LoadHexFile(Bytes(HexOf(*image, count)), *loaded);
    QVERIFY(result.ok());
    QCOMPARE(loaded->ImageEnd, count);
    QCOMPARE(ImageBytes(*loaded, 0, count), ImageBytes(*image, 0, count));
    QCOMPARE(ImageBytes(*loaded, count, ImageCapacity - count), QByteArray(ImageCapacity - count, '\xFF'));

    // Plain binary: the same.
    loaded = ErasedImage();
    LoadBinaryFile(Bytes(Written(WriteBinaryFile, *image, count)), *loaded);
    QCOMPARE(loaded->ImageEnd, count);
    QCOMPARE(ImageBytes(*loaded, 0, count), ImageBytes(*image, 0, count));
    QCOMPARE(ImageBytes(*loaded, count, ImageCapacity - count), QByteArray(ImageCapacity - count, '\xFF'));
}

void ImageWritersTest::countAboveImage()
{
    auto image = ErasedImage();
    QVERIFY(HexOf(*image, ImageCapacity + 1).isNull());
    QVERIFY(Written(WriteBinaryFile, *image, ImageCapacity + 1).isNull());
}

void ImageWritersTest::fullDevice()
{
    // /dev/full takes nothing: every write fails with "no space left".
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        QSKIP("/dev/full is not available");
    auto image = RandomImage(1);
    QVERIFY(!WriteHexFile(full, *image, 128));
    std::clearerr(full);
    QVERIFY(!WriteBinaryFile(full, *image, 1));
    std::clearerr(full);
    QVERIFY(!WriteHexFile(full, *image, 0)); // the end record alone fails too
    std::fclose(full);
}

void ImageWritersTest::fileNotOpenForWriting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("readonly.bin");
    QVERIFY(WriteWhole(path, "old"));
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    QVERIFY(file);
    auto image = RandomImage(2);
    QVERIFY(!WriteHexFile(file, *image, 16));
    QVERIFY(!WriteBinaryFile(file, *image, 16));
    std::fclose(file);
    QCOMPARE(ReadWhole(path), QByteArray("old"));
}

QTEST_APPLESS_MAIN(ImageWritersTest)
#include "tst_image_writers.moc"
