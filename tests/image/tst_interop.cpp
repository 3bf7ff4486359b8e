// Intel HEX files against real tools: GNU objcopy and srec_cat (srecord) read what
// WriteHexFile writes, and what they write loads to the bytes they were given.

#include "ImageTestSupport.h"

#include "image/HexReader.h"
#include "image/ImageWriters.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// Runs a tool; fails the test with its output when it does not succeed.
bool Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Joins the tool's error output to its standard output, so the readAll below reports both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The order matters: waitForFinished is false for a tool that did not start or ran over 60
    // seconds, and the exit code means something only after a normal exit. The caller has to check
    // the returned bool, as the warning alone fails no test.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << "failed:" << process.readAll();
        return false;
    }
    return true;
}

// Returns an empty string when the tool is not on the search path; the tests take that as the sign
// to skip.
QString Tool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

QByteArray WithLineEnds(QByteArray text, bool crlf)
{
    // Brings all line ends to LF first. If the text already had CR LF, expanding it directly would
    // give CR CR LF.
    text.replace("\r\n", "\n");
    if (crlf)
        text.replace("\n", "\r\n");
    return text;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table of rows with which the slot of the same name is run.
class InteropTest : public QObject {
    Q_OBJECT

private slots:
    void objcopyReadsWrittenFile_data();
    void objcopyReadsWrittenFile();
    void toolFilesLoad_data();
    void toolFilesLoad();
    void srecCatAboveImage();
};

void InteropTest::objcopyReadsWrittenFile_data()
{
    // The column's name and type must match the QFETCH in the test, which looks the value up by
    // both.
    QTest::addColumn<uint>("count");
    for (uint count : {1u, 20u, 128u, 8192u, 65536u})
        QTest::newRow(qPrintable(QString::number(count))) << count;
}

void InteropTest::objcopyReadsWrittenFile()
{
    QFETCH(uint, count);
    const QString objcopy = Tool("objcopy");
    if (objcopy.isEmpty())
        QSKIP("objcopy is not installed (package binutils)");
    // The folder and its files are removed when dir goes out of scope, also when a failed QVERIFY
    // returns early.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString hex = dir.filePath("image.hex");
    const QString bin = dir.filePath("image.bin");

    auto image = RandomImage(count);
    std::FILE* file = std::fopen(QFile::encodeName(hex).constData(), "wb");
    QVERIFY(file);
    QVERIFY(WriteHexFile(file, *image, count));
    // Closing before the tool starts makes sure that no part of the file is still in this
    // process's buffer.
    std::fclose(file);

    QVERIFY(Run(objcopy, {"-I", "ihex", "-O", "binary", hex, bin}));
    // Compares whole files, so a wrong length fails as well as a wrong byte.
    QCOMPARE(ReadWhole(bin), ImageBytes(*image, 0, count));
}

void InteropTest::toolFilesLoad_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments"); // IN and OUT stand for the files
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("type04"); // whether the tool's file has type 04 records

    const QStringList objcopy = {"-I", "binary", "-O", "ihex", "IN", "OUT"};
    const QStringList srec = {"IN", "-binary", "-o", "OUT", "-intel"};
    // No objcopy row expects a type 04 record, not even at 64 KiB: the last address is 0xFFFF,
    // which fits the 16-bit address of a plain record.
    QTest::newRow("objcopy 1") << "objcopy" << objcopy << 1 << false;
    QTest::newRow("objcopy 100") << "objcopy" << objcopy << 100 << false;
    QTest::newRow("objcopy 64 KiB") << "objcopy" << objcopy << 65536 << false;
    QTest::newRow("srec_cat 3, type 04") << "srec_cat" << srec << 3 << true;
    QTest::newRow("srec_cat 1000, type 04") << "srec_cat" << srec << 1000 << true;
    QTest::newRow("srec_cat 64 KiB, type 04") << "srec_cat" << srec << 65536 << true;
    QTest::newRow("srec_cat 1000, no address records")
        << "srec_cat" << srec + QStringList{"-address-length=2"} << 1000 << false;
    QTest::newRow("srec_cat 1000, type 02") << "srec_cat" << srec + QStringList{"-address-length=3"} << 1000 << false;
    // 255 is the largest data length the one-byte count of a record can state, so this row loads
    // lines far longer than the 16 bytes WriteHexFile puts on one.
    QTest::newRow("srec_cat 64 KiB, 255-byte records")
        << "srec_cat" << srec + QStringList{"-output_block_size=255"} << 65536 << true;
    // A start address record carries no image data. The loader must accept it and still end with
    // the same bytes and the same end as without it.
    QTest::newRow("srec_cat 1000, start address (type 05)")
        << "srec_cat" << QStringList{"IN", "-binary", "-execution-start-address=0x1234", "-o", "OUT", "-intel"} << 1000
        << true;
    QTest::newRow("srec_cat 1000, start address (type 03)")
        << "srec_cat"
        << QStringList{"IN", "-binary", "-execution-start-address=0x1234", "-o", "OUT", "-intel", "-address-length=3"}
        << 1000 << false;
}

void InteropTest::toolFilesLoad()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(int, size);
    QFETCH(bool, type04);
    const QString program = Tool(tool);
    if (program.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (package " + (tool == "objcopy" ? "binutils" : "srecord") + ")"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("in.bin");
    const QString out = dir.filePath("out.hex");
    // The seed follows from the size, so a row gets the same bytes on every run: size 1000 gives
    // seed 3001.
    const QByteArray binary = RandomBytes(size, static_cast<std::uint32_t>(size) * 3 + 1);
    QVERIFY(WriteWhole(in, binary));
    // The anchors limit the replacement to an argument that is the placeholder and nothing else.
    // Without them the second pass could also hit the letters OUT inside the path just put in for
    // IN.
    arguments.replaceInStrings(QRegularExpression("^IN$"), in);
    arguments.replaceInStrings(QRegularExpression("^OUT$"), out);
    QVERIFY(Run(program, arguments));
    const QByteArray made = ReadWhole(out);
    // Confirms that the tool really wrote the kind of file the row is named for. The text is the
    // head of a type 04 record: length 02, address 0000, type 04.
    QCOMPARE(made.contains(":02000004"), type04);

    for (bool crlf : {false, true}) {
        const QByteArray file = WithLineEnds(made, crlf);
        // Each pass gets its own erased image, so the CR LF pass cannot succeed on bytes loaded by
        // the LF pass.
        auto image = ErasedImage();
        const HexLoadResult result = LoadHexFile(Bytes(file), *image);
        QVERIFY2(result.ok(), qPrintable(QString::fromStdString(result.Message()) + (crlf ? " (CR LF)" : " (LF)")));
        QCOMPARE(image->ImageEnd, static_cast<std::uint32_t>(size));
        QCOMPARE(ImageBytes(*image, 0, size), binary);
        // Nothing behind the data may be touched, neither by address nor by start address records.
        QCOMPARE(ImageBytes(*image, size, ImageCapacity - size), QByteArray(ImageCapacity - size, '\xFF'));
    }
}

void InteropTest::srecCatAboveImage()
{
    // Two pieces, the second at 0x10000: a type 04 record switches the base up,
    // and the first data record above the image fails the load on its own line,
    // the piece below loaded.
    const QString program = Tool("srec_cat");
    if (program.isEmpty())
        QSKIP("srec_cat is not installed (package srecord)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray low = RandomBytes(4000, 1);
    const QByteArray high = RandomBytes(300, 2);
    QVERIFY(WriteWhole(dir.filePath("low.bin"), low));
    QVERIFY(WriteWhole(dir.filePath("high.bin"), high));
    const QString out = dir.filePath("out.hex");
    // The offset applies to the input named just before it, so only high.bin moves up to 0x10000.
    QVERIFY(Run(program, {dir.filePath("low.bin"), "-binary", dir.filePath("high.bin"), "-binary", "-offset",
                          "0x10000", "-o", out, "-intel"}));
    const QByteArray made = ReadWhole(out);
    const QList<QByteArray> lines = made.split('\n');
    qsizetype up = 0;
    // Searches for the record that sets the upper address half to 0001; its bytes add up to 0x07,
    // hence the checksum F9. A type 04 record for the half 0000 does not match and is passed over.
    while (up < lines.size() && !lines[up].startsWith(":020000040001F9"))
        ++up;
    QVERIFY(up < lines.size());
    // Skips the colon and the two count digits, then takes four digits of address and two of type.
    QCOMPARE(lines[up + 1].mid(3, 6), QByteArray("000000")); // data at address 0
    const int firstAbove = static_cast<int>(up) + 2; // counted from 1

    for (bool crlf : {false, true}) {
        auto image = ErasedImage();
        const HexLoadResult result = LoadHexFile(Bytes(WithLineEnds(made, crlf)), *image);
        QCOMPARE(result.Result, HexErrorRecordType);
        // The same number is expected in both passes, so CR LF must count as one line end.
        QCOMPARE(result.Line, std::uint64_t(firstAbove));
        QCOMPARE(image->ImageEnd, 4000u);
        // If the loader dropped the upper address half, the high piece would land at address 0 and
        // overwrite the start of the low one.
        QCOMPARE(ImageBytes(*image, 0, 4000), low);
        QCOMPARE(ImageBytes(*image, 4000, ImageCapacity - 4000), QByteArray(ImageCapacity - 4000, '\xFF'));
    }
}

// Runs the tests without creating an application object; the QProcess use here gets by without
// one, as Run blocks in waitForFinished and needs no event loop.
QTEST_APPLESS_MAIN(InteropTest)
#include "tst_interop.moc"
