// The operations against the emulated programmer in the tool's process: the
// one programmer that needs no serial line, so the operations are tried on
// every system the tool is built for, Windows included.
#include "chip/Operations.h"
#include "emulator/InProcessProgrammer.h"

#include "../support/RecordingUi.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vetlis;

namespace {

// Keeps what the tool believes about the chip apart from what sits in the emulated socket, so a
// test can alter the socket alone and make the two disagree.
struct Chip {
    ChipParameters Parameters;
    emu::Options Socket;
};

// Fills both halves from one catalogue entry, so family code, size and page size agree until a
// test changes them. The arguments are positions in the catalogue, not codes or sizes, and nothing
// here checks their range.
Chip ChipOf(int familyIndex, int sizeIndex)
{
    Chip chip;
    SelectFamily(chip.Parameters, familyIndex);
    SelectSize(chip.Parameters, familyIndex, sizeIndex);
    const ChipEntry& entry = ChipSizes(familyIndex)[static_cast<std::size_t>(sizeIndex)];
    chip.Socket.Family = entry.FamilyCode;
    chip.Socket.Size = entry.Size;
    chip.Socket.PageSize = entry.PageSize;
    return chip;
}

// Fills bytes 0 to count - 1 at random over what FillForLoad left, so a count of 12 sets bytes 0
// to 11 and an ImageEnd of 12. The count must fit the image's array.
std::unique_ptr<MemoryImage> RandomImage(std::uint32_t count)
{
    auto image = std::make_unique<MemoryImage>();
    image->FillForLoad();
    for (std::uint32_t i = 0; i < count; ++i)
        image->Image[i] = static_cast<std::uint8_t>(QRandomGenerator::global()->bounded(256));
    image->ImageEnd = count;
    return image;
}

// Copies the bytes into a type QCOMPARE can compare and print.
QByteArray Bytes(const std::uint8_t* data, std::size_t count)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes)
{
    return Bytes(bytes.data(), bytes.size());
}

// Reads into an image that is dropped on return, so a test judges the file alone. No question
// about replacing or format can come up: both answers are fixed here.
Outcome ReadInto(Programmer& programmer, const ChipParameters& chip, const QString& path, RecordingUi& ui)
{
    MemoryImage image;
    return ReadChip(programmer, chip, image, path.toStdString(), ReplaceTarget::WithoutAsking,
                    [] { return ImageFormat::PlainBinary; }, ui);
}

} // namespace

// Lets an Outcome pass through a data column and QFETCH, which carry values by meta-type.
Q_DECLARE_METATYPE(vetlis::Outcome)

class OperationsInProcessTest : public QObject {
    Q_OBJECT
private slots:
    void writeCompareRead_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("imageBytes");
        // Twelve bytes are one 8-byte page and 4 bytes of the next, so the image ends inside a
        // page.
        QTest::newRow("24C02, a page and a half") << 0 << 1 << 12;
        QTest::newRow("24C64, two-byte addresses, whole chip") << 0 << 6 << 8192;
        QTest::newRow("25 family") << 1 << 3 << 100;
        QTest::newRow("93C46, pages of one byte") << 2 << 0 << 128;
    }
    // Written, found equal, and read back into a file whole: the image at the
    // start, the erased rest after it.
    void writeCompareRead()
    {
        QFETCH(int, family);
        QFETCH(int, size);
        QFETCH(int, imageBytes);
        const Chip chip = ChipOf(family, size);
        emu::InProcessProgrammer programmer(chip.Socket);
        const auto image = RandomImage(static_cast<std::uint32_t>(imageBytes));
        RecordingUi ui;

        QCOMPARE(WriteChip(programmer, chip.Parameters, *image, ui), Outcome::Done);
        const std::vector<std::uint8_t> held = programmer.contents();
        // Checked first because the next comparison reads imageBytes bytes from this buffer.
        QCOMPARE(held.size(), std::size_t(chip.Parameters.ChipSize));
        QCOMPARE(Bytes(held.data(), static_cast<std::size_t>(imageBytes)),
                 Bytes(image->Image.data(), static_cast<std::size_t>(imageBytes)));
        QCOMPARE(CompareChip(programmer, chip.Parameters, *image, ui), Outcome::Done);

        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("read.bin"));
        QCOMPARE(ReadInto(programmer, chip.Parameters, target, ui), Outcome::Done);
        QFile read(target);
        QVERIFY(read.open(QIODevice::ReadOnly));
        // Compared with the whole chip, not the image: after the 12-byte row the file must still
        // be as long as the chip.
        QCOMPARE(read.readAll(), Bytes(held));
    }

    // A byte changed in the chip after the write is found, and named.
    void compareFindsTheChangedByte()
    {
        const Chip chip = ChipOf(0, 1);
        emu::InProcessProgrammer programmer(chip.Socket);
        const auto image = RandomImage(64);
        RecordingUi ui;
        QCOMPARE(WriteChip(programmer, chip.Parameters, *image, ui), Outcome::Done);

        std::vector<std::uint8_t> changed = programmer.contents();
        // The complement differs from the random byte whatever it was: 0x5c becomes 0xa3. Address
        // 0x2a is 42, inside the 64 bytes loaded, so the compare covers it.
        changed[0x2A] = static_cast<std::uint8_t>(~changed[0x2A]);
        programmer.setContents(changed);
        QCOMPARE(CompareChip(programmer, chip.Parameters, *image, ui), Outcome::Failed);
        // The image's byte is the expected one and the chip's the one found; swapping them would
        // give another message.
        QVERIFY(ui.texts().contains(MismatchMessage(0x2A, image->Image[0x2A], changed[0x2A])));
    }

    void socketRefusesTheWrite_data()
    {
        QTest::addColumn<int>("socketFamily");  // 0: empty
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("empty socket") << 0 << false << Outcome::NoChip;
        QTest::newRow("write protected") << 1 << true << Outcome::Failed;
    }
    // The chip is left as it was and the person is told.
    void socketRefusesTheWrite()
    {
        QFETCH(int, socketFamily);
        QFETCH(bool, writeProtected);
        QFETCH(Outcome, outcome);
        Chip chip = ChipOf(0, 1);
        // Only the socket changes, and before the programmer is built from it; the tool goes on
        // believing in the chip it selected.
        chip.Socket.Family = socketFamily;
        chip.Socket.WriteProtected = writeProtected;
        emu::InProcessProgrammer programmer(chip.Socket);
        const std::vector<std::uint8_t> before = programmer.contents();
        const auto image = RandomImage(32);
        RecordingUi ui;

        // Both refusals end the write, but with different outcomes: an empty socket is NoChip, a
        // protected chip Failed.
        QCOMPARE(WriteChip(programmer, chip.Parameters, *image, ui), outcome);
        QCOMPARE(Bytes(programmer.contents()), Bytes(before));
        QVERIFY(!ui.Messages.empty());
    }
};

QTEST_GUILESS_MAIN(OperationsInProcessTest)
#include "tst_operations_in_process.moc"
