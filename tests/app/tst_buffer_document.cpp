// The buffer window's bytes without a window: loads, edits and their undo,
// fill, find, checksums, the differences of two images and the code pages of
// the text column.
#include "app/BufferDocument.h"
#include "app/CodePage.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace vetlis;

// QTest carries the columns of a data table as meta types, so the vectors used there are declared
// here, outside any namespace as the macro requires.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)
Q_DECLARE_METATYPE(std::vector<vetlis::ByteRange>)

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each byte holds its own offset modulo 256, so an untouched byte is easy to foretell: offset 0x2F
// holds 0x2F, and offset 0x110 holds 0x10.
Bytes Counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// The terminating zero is left out, so a pattern or checksum covers the characters alone.
Bytes Text(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

std::unique_ptr<BufferDocument> Loaded(const Bytes& bytes)
{
    auto document = std::make_unique<BufferDocument>();
    document->Load(bytes);
    return document;
}

} // namespace

// A slot whose name ends in _data supplies the rows, and the slot of the same name runs once for
// each. The class has no fields and documents are local to a slot, so no test relies on what
// another left behind.
class BufferDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void LoadFillsTheRestErasedAndForgetsEdits();
    void EditsAreUndoneAndRedoneWithTheirMarks();
    void TypingIsOneStepOfUndo();
    void FillAndItsUndo();
    void EditsBeyondTheBufferAreDropped();
    void AnEditMakesAGapDataAndItsUndoTheGapAgain();
    void WrittenBytesAreNoLongerMarked();
    void Find_data();
    void Find();
    void Checksums_data();
    void Checksums();
    void DifferingRanges_data();
    void DifferingRanges();
    void CompareFollowsEditsAndChipBytesAreTaken();
    void CompareCountsTheChipOnlyAndGapsKeptFromIt();
    void BlankCheckMarksWhatIsNotErased();
    void CodePages_data();
    void CodePages();
    void EveryShownCharacterTypesItsByte();
};

void BufferDocumentTest::LoadFillsTheRestErasedAndForgetsEdits()
{
    auto document = Loaded(Counting(16));
    document->Overwrite(0, Bytes{0xAA}, QStringLiteral("edit"));
    QVERIFY(document->HasUnsavedEdits());
    // The spy starts after the first load and the edit, so the two resets counted below belong to
    // SetChipSize and the second Load together.
    QSignalSpy reset(document.get(), &BufferDocument::Reset);

    document->SetChipSize(256);
    // Three bytes follow a load of sixteen: offset 3 held 3 before and must now read 0xFF, or the
    // tail of the longer load has survived.
    document->Load(Counting(3));
    QCOMPARE(reset.count(), 2);
    QCOMPARE(document->At(2), 2);
    QCOMPARE(document->At(3), 0xFF);
    QCOMPARE(document->At(BufferDocument::Capacity - 1), 0xFF);
    QVERIFY(!document->HasUnsavedEdits());
    QVERIFY(!document->IsEdited(0));
    QCOMPARE(document->UndoStack().count(), 0);
    // The image ends at the chip size of 256, not after the three bytes loaded.
    const MemoryImage image = document->Image();
    QCOMPARE(image.ImageEnd, 256u);
    QCOMPARE(image.Image[1], 1);
}

void BufferDocumentTest::EditsAreUndoneAndRedoneWithTheirMarks()
{
    auto document = Loaded(Counting(64));
    QSignalSpy changed(document.get(), &BufferDocument::BytesChanged);
    document->Overwrite(10, Bytes{0xAA, 0xBB, 12}, QStringLiteral("paste"));
    QCOMPARE(changed.count(), 1);
    // The signal names the whole range written, three bytes from 10, although byte 12 keeps its
    // value and gets no mark.
    QCOMPARE(changed.at(0).at(0).value<ByteRange>(), (ByteRange{10, 3}));
    QCOMPARE(document->At(10), 0xAA);
    QVERIFY(document->IsEdited(10));
    QVERIFY(document->IsEdited(11));
    // Written over with the byte it held: nothing to mark.
    QVERIFY(!document->IsEdited(12));
    QVERIFY(!document->IsEdited(9));

    document->UndoStack().undo();
    QCOMPARE(document->At(10), 10);
    QCOMPARE(document->At(11), 11);
    // Back at the loaded bytes nothing counts as unsaved, even though the edit still waits on the
    // stack to be redone.
    QVERIFY(!document->HasUnsavedEdits());
    document->UndoStack().redo();
    QCOMPARE(document->At(11), 0xBB);
    QVERIFY(document->HasUnsavedEdits());
}

void BufferDocumentTest::TypingIsOneStepOfUndo()
{
    auto document = Loaded(Counting(64));
    // Two digits into byte 4, then bytes 5 and 6: one step.
    document->Type(4, 0xA0);
    // The same offset again, or the one right after it, joins the step under way; that is what
    // keeps 4, 4, 5, 6 together.
    document->Type(4, 0xAB);
    document->Type(5, 0xCD);
    document->Type(6, 0xEF);
    // A jump elsewhere starts the next.
    document->Type(20, 0x11);
    // Five calls leave two steps: offsets 4 to 6 in one, offset 20 in the other.
    QCOMPARE(document->UndoStack().count(), 2);
    QCOMPARE(document->At(4), 0xAB);
    document->UndoStack().undo();
    QCOMPARE(document->At(20), 20);
    QCOMPARE(document->At(6), 0xEF);
    // One undo must go back past the half-typed 0xA0 to the loaded 4, so the merged step has to
    // keep the value from before its first digit.
    document->UndoStack().undo();
    QCOMPARE(document->At(4), 4);
    QCOMPARE(document->At(5), 5);
    QCOMPARE(document->At(6), 6);
    QVERIFY(!document->HasUnsavedEdits());
}

void BufferDocumentTest::FillAndItsUndo()
{
    auto document = Loaded(Counting(256));
    // The range is a start and a length, not a start and an end: 0x10 + 0x20 - 1 makes 0x2F the
    // last byte filled, and 0x30 stays as it was.
    document->Fill({0x10, 0x20}, 0x5A);
    QCOMPARE(document->At(0x0F), 0x0F);
    QCOMPARE(document->At(0x10), 0x5A);
    QCOMPARE(document->At(0x2F), 0x5A);
    QCOMPARE(document->At(0x30), 0x30);
    QVERIFY(document->IsEdited(0x2F));
    document->UndoStack().undo();
    QCOMPARE(document->At(0x2F), 0x2F);
}

void BufferDocumentTest::EditsBeyondTheBufferAreDropped()
{
    auto document = Loaded({});
    const std::uint32_t last = BufferDocument::Capacity - 1;
    // Only the first of the three bytes has a place; the edit is cut to it rather than refused,
    // and it makes one step of undo.
    document->Overwrite(last, Bytes{1, 2, 3}, QStringLiteral("paste"));
    QCOMPARE(document->At(last), 1);
    // These two edits lie wholly outside and must not leave an empty step on the stack, so the
    // count stays at 1.
    document->Overwrite(BufferDocument::Capacity, Bytes{7}, QStringLiteral("paste"));
    document->Type(BufferDocument::Capacity, 7);
    QCOMPARE(document->UndoStack().count(), 1);
}

void BufferDocumentTest::AnEditMakesAGapDataAndItsUndoTheGapAgain()
{
    auto gaps = std::make_unique<BufferDocument::Mask>();
    gaps->fill(true);
    // True marks a gap. Offsets 0 to 7 are data, matching the eight bytes loaded, and everything
    // from 8 on is a gap.
    std::fill_n(gaps->begin(), 8, false);
    auto document = std::make_unique<BufferDocument>();
    document->Load(Counting(8), gaps.get());
    QVERIFY(document->HasGaps());
    QVERIFY(!document->IsGap(7));
    QVERIFY(document->IsGap(8));

    // The gap held 0xFF; typed 0xFF it is data now, and that is an edit.
    document->Type(8, 0xFF);
    QVERIFY(!document->IsGap(8));
    QVERIFY(document->IsEdited(8));
    QVERIFY(document->HasUnsavedEdits());
    // The byte reads 0xFF before and after, so undo has to restore the gap flag itself; comparing
    // values would show no change.
    document->UndoStack().undo();
    QVERIFY(document->IsGap(8));
    QVERIFY(!document->HasUnsavedEdits());
}

void BufferDocumentTest::WrittenBytesAreNoLongerMarked()
{
    auto document = Loaded(Counting(512));
    // With 256 bytes of chip, offset 0x10 lies inside it and 0x110 beyond. Both hold 0x10 after
    // the load, so writing 0 is a real change at each.
    document->SetChipSize(256);
    document->Overwrite(0x10, Bytes{0}, QStringLiteral("a"));
    document->Overwrite(0x110, Bytes{0}, QStringLiteral("b"));
    document->MarkWritten(document->ChipSize());
    QVERIFY(!document->IsEdited(0x10));
    // Past the chip nothing was written.
    QVERIFY(document->IsEdited(0x110));
    QVERIFY(document->HasUnsavedEdits());
    // Saving covers the whole buffer, whatever the chip size, and makes the present bytes the ones
    // later edits are measured against.
    document->MarkSaved();
    QVERIFY(!document->HasUnsavedEdits());
    // Undone after the save, the byte differs from what the file holds.
    document->UndoStack().undo();
    QVERIFY(document->IsEdited(0x110));
}

void BufferDocumentTest::Find_data()
{
    QTest::addColumn<Bytes>("pattern");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found"); // -1: none

    // "ABxAB" at 0x100 and "AB" again at 0x200; the last two bytes of the buffer "YZ".
    QTest::newRow("forward from the start") << Text("AB") << 0 << true << 0x100;
    QTest::newRow("forward from a match finds it") << Text("AB") << 0x100 << true << 0x100;
    // 0x101 is inside the first match, whose start is already behind; the next "AB" begins after
    // the "x", at 0x103.
    QTest::newRow("forward past a match") << Text("AB") << 0x101 << true << 0x103;
    QTest::newRow("forward past the last") << Text("AB") << 0x201 << true << -1;
    // Going backward, the offset bounds where a match may start. Two bytes cannot start at 0xFFFF,
    // so the search steps down until it meets 0x200.
    QTest::newRow("backward from the end") << Text("AB") << 0xFFFF << false << 0x200;
    // The start at 0x103 is allowed although the match's second byte lies past it, at 0x104.
    QTest::newRow("backward from a match finds it") << Text("AB") << 0x103 << false << 0x103;
    QTest::newRow("backward before the first") << Text("AB") << 0xFF << false << -1;
    QTest::newRow("at the very end, forward") << Text("YZ") << 0 << true << 0xFFFE;
    QTest::newRow("at the very end, backward") << Text("YZ") << 0xFFFF << false << 0xFFFE;
    // One byte is left from 0xFFFF on, and the search does not wrap round to the beginning.
    QTest::newRow("longer than what is left") << Text("YZ") << 0xFFFF << true << -1;
    QTest::newRow("not there") << Text("ABC") << 0 << true << -1;
    // An empty pattern counts as not found instead of matching at every offset.
    QTest::newRow("empty pattern") << Bytes{} << 0 << true << -1;
}

void BufferDocumentTest::Find()
{
    QFETCH(Bytes, pattern);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, found);

    // Zero occurs in no pattern, so matches can come only from the letters placed below.
    Bytes bytes(BufferDocument::Capacity, 0);
    const Bytes twice = Text("ABxAB");
    std::copy(twice.begin(), twice.end(), bytes.begin() + 0x100);
    bytes[0x200] = 'A';
    bytes[0x201] = 'B';
    bytes[0xFFFE] = 'Y';
    bytes[0xFFFF] = 'Z';
    auto document = Loaded(bytes);
    const auto result = document->Find(pattern, static_cast<std::uint32_t>(from),
                                       forward ? BufferDocument::Direction::Forward
                                               : BufferDocument::Direction::Backward);
    // The result is folded into an int for the table: -1 means none, since 0 would be a valid
    // offset.
    QCOMPARE(result.has_value() ? static_cast<int>(*result) : -1, found);
}

void BufferDocumentTest::Checksums_data()
{
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<uint>("crc32");
    QTest::addColumn<uint>("crc16");
    // The sum keeps its low byte: the characters "1" to "9" add up to 0x1DD, kept as 0xDD, and the
    // complement is 0x100 - 0xDD = 0x23.
    QTest::addColumn<uint>("sum");
    QTest::addColumn<uint>("complement");

    // The check values of the CRC catalogue.
    QTest::newRow("123456789") << Text("123456789") << 0xCBF43926u << 0x4B37u << 0xDDu << 0x23u;
    // With no bytes to work on, the CRC-16 is still its initial 0xFFFF, while the CRC-32's initial
    // value and final XOR cancel to 0.
    QTest::newRow("nothing") << Bytes{} << 0u << 0xFFFFu << 0u << 0u;
    // 0x80 + 0x80 is 0x100, whose low byte is 0; the complement must then be 0 as well, not 0x100.
    QTest::newRow("sum wraps to zero") << Bytes{0x80, 0x80} << 0x97E20994u << 0xD061u << 0u << 0u;
}

void BufferDocumentTest::Checksums()
{
    QFETCH(Bytes, bytes);
    QFETCH(uint, crc32);
    QFETCH(uint, crc16);
    QFETCH(uint, sum);
    QFETCH(uint, complement);

    // Bytes around the range must not count.
    Bytes contents(8 + bytes.size() + 8, 0x55);
    std::copy(bytes.begin(), bytes.end(), contents.begin() + 8);
    auto document = Loaded(contents);
    // Inside this class the plain name Checksums means the test slot, so the type needs its
    // namespace.
    const vetlis::Checksums sums = document->ChecksumsOf({8, static_cast<std::uint32_t>(bytes.size())});
    QCOMPARE(sums.Crc32, crc32);
    QCOMPARE(sums.Crc16Modbus, crc16);
    QCOMPARE(sums.Sum8, sum);
    QCOMPARE(sums.Sum8Complement, complement);
    // The addition is done in int and can give 0x100, as 0xDD + 0x23 does; the cast brings it back
    // to a byte.
    QCOMPARE(static_cast<std::uint8_t>(sums.Sum8 + sums.Sum8Complement), 0);
}

void BufferDocumentTest::DifferingRanges_data()
{
    QTest::addColumn<Bytes>("a");
    QTest::addColumn<Bytes>("b");
    QTest::addColumn<std::vector<ByteRange>>("ranges");

    QTest::newRow("equal") << Bytes{1, 2, 3} << Bytes{1, 2, 3} << std::vector<ByteRange>{};
    QTest::newRow("one byte") << Bytes{1, 2, 3} << Bytes{1, 0, 3} << std::vector<ByteRange>{{1, 1}};
    // Ranges are offset and length. The equal bytes between keep the two differences apart,
    // whereas neighbours join into one, as in the run below.
    QTest::newRow("first and last") << Bytes{1, 2, 3, 4} << Bytes{0, 2, 3, 0}
                                    << std::vector<ByteRange>{{0, 1}, {3, 1}};
    QTest::newRow("a run") << Bytes{1, 2, 3, 4, 5} << Bytes{1, 0, 0, 0, 5} << std::vector<ByteRange>{{1, 3}};
    QTest::newRow("all") << Bytes{1, 2} << Bytes{3, 4} << std::vector<ByteRange>{{0, 2}};
    // The third byte of b has no partner in a and is left out, not reported as a difference.
    QTest::newRow("only where both reach") << Bytes{1, 2} << Bytes{1, 2, 3} << std::vector<ByteRange>{};
}

void BufferDocumentTest::DifferingRanges()
{
    QFETCH(Bytes, a);
    QFETCH(Bytes, b);
    QFETCH(std::vector<ByteRange>, ranges);
    // The namespace picks the free function; unqualified, the name would find this slot.
    QCOMPARE(vetlis::DifferingRanges(a, b), ranges);
}

void BufferDocumentTest::CompareFollowsEditsAndChipBytesAreTaken()
{
    auto document = Loaded(Counting(256));
    document->SetChipSize(256);
    Bytes chip = Counting(256);
    // The chip's copy departs from the buffer in three bytes, two side by side and one alone,
    // hence two ranges but a count of 3.
    chip[0x20] = chip[0x21] = 0;
    chip[0x80] = 0;
    document->SetChipContents(chip, BufferDocument::Comparison::Compare);
    QCOMPARE(document->Differences(), (std::vector<ByteRange>{{0x20, 2}, {0x80, 1}}));
    QCOMPARE(document->DifferingBytes(), 3u);
    QVERIFY(document->IsDifferent(0x21));
    QVERIFY(!document->IsDifferent(0x22));
    QCOMPARE(document->ChipByte(0x80), std::optional<std::uint8_t>(0));

    // The buffer edited to the chip's byte: that difference is gone.
    document->Type(0x80, 0);
    QCOMPARE(document->Differences(), (std::vector<ByteRange>{{0x20, 2}}));
    // Taking the chip's bytes is an edit of the buffer like any other: the comparison follows it,
    // and one undo brings the range at 0x20 back. The byte typed at 0x80 is an earlier step and
    // stays.
    document->TakeChipBytes({0x20, 2});
    QVERIFY(document->Differences().empty());
    QCOMPARE(document->At(0x21), 0);
    document->UndoStack().undo();
    QCOMPARE(document->Differences(), (std::vector<ByteRange>{{0x20, 2}}));

    document->ClearComparison();
    QCOMPARE(document->ComparisonShown(), BufferDocument::Comparison::None);
    QVERIFY(document->Differences().empty());
    // A load forgets what a compare found in other bytes.
    document->SetChipContents(chip, BufferDocument::Comparison::Compare);
    // The loaded bytes still differ from the chip's at 0x80, so IsDifferent can be false there
    // only because the comparison itself was dropped.
    document->Load(Counting(256));
    QCOMPARE(document->ComparisonShown(), BufferDocument::Comparison::None);
    QVERIFY(!document->IsDifferent(0x80));
}

void BufferDocumentTest::CompareCountsTheChipOnlyAndGapsKeptFromIt()
{
    // make_unique value-initialises the mask to false, so offset 5, set next, is the one gap.
    auto gaps = std::make_unique<BufferDocument::Mask>();
    (*gaps)[5] = true;
    auto document = std::make_unique<BufferDocument>();
    document->Load(Counting(256), gaps.get());
    document->SetChipSize(128);
    Bytes chip = Counting(256);
    // 0xEE equals neither the gap's 0xFF nor the 5 loaded there. Offset 200 differs too, but lies
    // beyond the 128 bytes of chip.
    chip[5] = 0xEE;
    chip[200] = 0;
    document->SetChipContents(chip, BufferDocument::Comparison::Compare);
    // Written as 0xFF, the gap differs; past the chip's size nothing counts.
    QCOMPARE(document->Differences(), (std::vector<ByteRange>{{5, 1}}));
    // The setting acts on the comparison already shown: offset 5 drops out without the chip's
    // contents being given again.
    document->SetGapsKeptFromChip(true);
    QVERIFY(document->Differences().empty());
}

void BufferDocumentTest::BlankCheckMarksWhatIsNotErased()
{
    auto document = Loaded(Counting(256));
    Bytes chip(128, 0xFF);
    chip[0] = 0;
    chip[100] = chip[101] = 0x7F;
    // Here the chip is measured against 0xFF and not against the buffer, whose counting bytes
    // would otherwise differ nearly everywhere.
    document->SetChipContents(chip, BufferDocument::Comparison::BlankCheck);
    QCOMPARE(document->Differences(), (std::vector<ByteRange>{{0, 1}, {100, 2}}));
    QCOMPARE(document->DifferingBytes(), 3u);
    // What the chip holds does not change with the buffer.
    document->Type(100, 0x7F);
    // Offset 100 now holds the chip's own 0x7F. Under Compare that would leave two differing
    // bytes; a blank check still counts three.
    QCOMPARE(document->DifferingBytes(), 3u);
}

void BufferDocumentTest::CodePages_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("latin1");   // 0: shown as a dot
    QTest::addColumn<int>("cyrillic");

    QTest::newRow("letter") << 0x41 << 0x41 << 0x41;
    QTest::newRow("control") << 0x09 << 0 << 0;
    QTest::newRow("delete") << 0x7F << 0 << 0;
    // From 0xC0 to 0xFF the Cyrillic page runs in step with Unicode: 0xC0 is U+0410 and 0xFF, 0x3F
    // further on, is U+044F. The letter yo and the number sign lie outside that run and have rows
    // of their own.
    QTest::newRow("first capital") << 0xC0 << 0xC0 << 0x0410;
    QTest::newRow("last small") << 0xFF << 0xFF << 0x044F;
    QTest::newRow("yo") << 0xA8 << 0xA8 << 0x0401;
    QTest::newRow("number sign") << 0xB9 << 0xB9 << 0x2116;
    QTest::newRow("undefined in 1251") << 0x98 << 0 << 0;
    // The same byte is a control code in Latin-1, so only the Cyrillic page shows a character for
    // it.
    QTest::newRow("euro") << 0x88 << 0 << 0x20AC;
    // A no-break space would look like an empty cell, and is shown as a dot in both pages.
    QTest::newRow("no-break space") << 0xA0 << 0 << 0;
}

void BufferDocumentTest::CodePages()
{
    QFETCH(int, byte);
    QFETCH(int, latin1);
    QFETCH(int, cyrillic);
    // No character becomes 0, the value the table uses for a dot.
    const auto code = [byte](CodePage page) {
        const auto character = CharOfByte(static_cast<std::uint8_t>(byte), page);
        return character ? static_cast<int>(character->unicode()) : 0;
    };
    QCOMPARE(code(CodePage::Latin1), latin1);
    QCOMPARE(code(CodePage::Windows1251), cyrillic);
}

void BufferDocumentTest::EveryShownCharacterTypesItsByte()
{
    for (const CodePage page : {CodePage::Latin1, CodePage::Windows1251}) {
        for (int byte = 0; byte < 256; ++byte) {
            const auto character = CharOfByte(static_cast<std::uint8_t>(byte), page);
            // Bytes shown as a dot have no character to type and are passed over. For the rest the
            // way back must give the same byte, which also proves that no two shown bytes of a
            // page share a character.
            if (character)
                QCOMPARE(ByteOfChar(*character, page), std::optional<std::uint8_t>(static_cast<std::uint8_t>(byte)));
        }
    }
    QCOMPARE(EncodeText(QStringLiteral("Ветлис"), CodePage::Windows1251),
             std::optional<QByteArray>(QByteArray("\xC2\xE5\xF2\xEB\xE8\xF1")));
    // Latin-1 has none of these letters, and the text is refused as a whole rather than encoded
    // with substitutes.
    QCOMPARE(EncodeText(QStringLiteral("Ветлис"), CodePage::Latin1), std::nullopt);
}

// This main sets up a QCoreApplication, so the tests run without a display. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BufferDocumentTest)
#include "tst_buffer_document.moc"
