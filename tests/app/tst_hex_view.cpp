// The buffer's hex view offscreen: selection and editing from the keyboard,
// the clipboard, and the marks as painted.
#include "app/BufferDocument.h"
#include "app/HexView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include <memory>
#include <vector>

using namespace vetlis;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each byte is its address modulo 256, since the cast drops the higher bits: 0x30 holds 0x30, and
// 0x100 holds 0x00 again. The tests rely on this to tell an untouched byte from a changed one by
// its address alone.
Bytes Counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// How many pixels of a cell are of roughly the colour wanted.
int PixelsLike(const QImage& image, const QRect& cell, const std::function<bool(QColor)>& like)
{
    int count = 0;
    // QRect's bottom() and right() lie inside the rectangle, so both loops run up to and including
    // them.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            count += like(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

bool Reddish(QColor c)
{
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

// Green must exceed 120 here and stay under 90 in Reddish, so no pixel counts as both marks.
bool Orange(QColor c)
{
    return c.red() > 200 && c.green() > 120 && c.green() < 210 && c.blue() < 170;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each starts
// with a freshly counted buffer, an empty selection and no edits left from the one before.
class HexViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void KeyboardSelection();
    void MouseSelection();
    void TypingHexDigitsAndText();
    void PasteBytesHexAndText_data();
    void PasteBytesHexAndText();
    void CopyGivesHexTextAndBytes();
    void MarksArePainted();
    void ScrollsToTheCursor();

private:
    std::unique_ptr<BufferDocument> document_;
    std::unique_ptr<HexView> view_;
};

void HexViewTest::init()
{
    document_ = std::make_unique<BufferDocument>();
    document_->Load(Counting(BufferDocument::Capacity));
    view_ = std::make_unique<HexView>();
    // The view gets a plain pointer; the fixture keeps ownership, so the document has to outlive
    // the view.
    view_->SetDocument(document_.get());
    view_->resize(view_->sizeHint());
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    view_->setFocus();
}

void HexViewTest::cleanup()
{
    // The view goes first because it was given a pointer to the document.
    view_.reset();
    document_.reset();
}

void HexViewTest::KeyboardSelection()
{
    QTest::keyClick(view_.get(), Qt::Key_Right);
    QCOMPARE(view_->CursorAddress(), 1u);
    QCOMPARE(view_->Selection().Length, 0u);
    QTest::keyClick(view_.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
    // The anchor stays at 1 while Shift+Right moves the cursor to 2 and Shift+Down adds a row of
    // 16, to 18. Both ends count, so 1 to 18 is 18 bytes.
    QCOMPARE(view_->Selection(), (ByteRange{1, 18}));
    // Back over the anchor: the selection turns round it.
    QTest::keyClick(view_.get(), Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
    // The cursor is now at 0 and the anchor still at 1; the anchor's byte stays selected, which
    // makes two bytes.
    QCOMPARE(view_->Selection(), (ByteRange{0, 2}));
    QTest::keyClick(view_.get(), Qt::Key_End);
    QCOMPARE(view_->CursorAddress(), 15u);
    QCOMPARE(view_->Selection().Length, 0u);
    QTest::keyClick(view_.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view_->CursorAddress(), BufferDocument::Capacity - 1);
    // At the last address there is nowhere further to go: the cursor stays instead of wrapping to
    // 0.
    QTest::keyClick(view_.get(), Qt::Key_Right);
    QCOMPARE(view_->CursorAddress(), BufferDocument::Capacity - 1);
}

void HexViewTest::MouseSelection()
{
    QWidget* viewport = view_->viewport();
    const QPoint from = view_->ByteRect(0x13, HexView::Column::Hex).center();
    // The drag starts among the hex digits and ends in the text column, so both columns must map a
    // point to the same addresses.
    const QPoint to = view_->ByteRect(0x25, HexView::Column::Text).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(view_->CursorAddress(), 0x13u);
    QCOMPARE(view_->ActiveColumn(), HexView::Column::Hex);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    // 0x13 to 0x25 inclusive is 0x25 - 0x13 + 1 = 0x13 bytes; the length equals the start only by
    // coincidence.
    QCOMPARE(view_->Selection(), (ByteRange{0x13, 0x13}));
    // A click in the text column goes there; Shift with it extends from the anchor.
    const QPoint text = view_->ByteRect(0x08, HexView::Column::Text).center();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, text);
    // The anchor is still 0x13 from the press, so the range runs backwards to 0x08: 0x13 - 0x08 +
    // 1 = 0x0C bytes.
    QCOMPARE(view_->Selection(), (ByteRange{0x08, 0x0C}));
    QCOMPARE(view_->ActiveColumn(), HexView::Column::Text);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(view_->Selection().Length, 0u);
}

void HexViewTest::TypingHexDigitsAndText()
{
    view_->GoTo(0x20);
    // Each digit replaces half a byte, high half first. "a" and "B" make 0xAB and move the cursor
    // on; "9" changes only the high half of 0x21, giving 0x91, and the cursor waits there for the
    // low digit.
    QTest::keyClicks(view_.get(), QStringLiteral("aB9"));
    QCOMPARE(document_->At(0x20), 0xAB);
    QCOMPARE(document_->At(0x21), 0x91);
    QCOMPARE(view_->CursorAddress(), 0x21u);
    // Not a digit: nothing changes.
    QTest::keyClicks(view_.get(), QStringLiteral("g"));
    QCOMPARE(document_->At(0x21), 0x91);

    QTest::keyClick(view_.get(), Qt::Key_Tab);
    QCOMPARE(view_->ActiveColumn(), HexView::Column::Text);
    view_->SetCodePage(CodePage::Windows1251);
    view_->GoTo(0x30);
    // keyClicks() reduces each character to Latin-1, which has no Cyrillic, so this key event
    // carries its text itself. In Windows-1251 the letter is the single byte 0xC6.
    QTest::sendKeyEvent(QTest::Click, view_.get(), Qt::Key_unknown, QStringLiteral("Ж"), Qt::NoModifier);
    QTest::keyClicks(view_.get(), QStringLiteral("1"));
    QCOMPARE(document_->At(0x30), 0xC6);
    QCOMPARE(document_->At(0x31), '1');
    QCOMPARE(view_->CursorAddress(), 0x32u);
    // A run of typing is one step; the jump to 0x30 began the second.
    document_->UndoStack().undo();
    QCOMPARE(document_->At(0x30), 0x30);
    QCOMPARE(document_->At(0x21), 0x91);
}

void HexViewTest::PasteBytesHexAndText_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("textColumn");
    QTest::addColumn<QByteArray>("pasted");

    // The length is given because the data holds a zero byte, at which a plain literal would be
    // cut short.
    QTest::newRow("bytes") << QStringLiteral("application/octet-stream") << QByteArray("\x00\x01\xFE", 3) << false
                           << QByteArray("\x00\x01\xFE", 3);
    QTest::newRow("hex text") << QStringLiteral("text/plain") << QByteArray("de ad 0xBE,ef") << false
                              << QByteArray("\xDE\xAD\xBE\xEF");
    QTest::newRow("text not hex") << QStringLiteral("text/plain") << QByteArray("MAC=") << false
                                  << QByteArray("MAC=");
    // The same two characters would read as the one byte 0xAB among the hex digits; in the text
    // column they stay 0x61 and 0x62.
    QTest::newRow("hex-like text in the text column") << QStringLiteral("text/plain") << QByteArray("ab")
                                                      << true << QByteArray("ab");
}

void HexViewTest::PasteBytesHexAndText()
{
    QFETCH(QString, mime);
    QFETCH(QByteArray, data);
    QFETCH(bool, textColumn);
    QFETCH(QByteArray, pasted);

    // The clipboard takes ownership of the object in setMimeData(), so it is not deleted here.
    auto* clip = new QMimeData;
    clip->setData(mime, data);
    QGuiApplication::clipboard()->setMimeData(clip);
    if (textColumn)
        QTest::keyClick(view_.get(), Qt::Key_Tab);
    // Pasted over a selection, from its start.
    view_->Select({0x44, 8});
    QVERIFY(view_->Paste());
    for (qsizetype i = 0; i < pasted.size(); ++i)
        QCOMPARE(document_->At(static_cast<std::uint32_t>(0x44 + i)), static_cast<std::uint8_t>(pasted[i]));
    // Pasting overwrites and never shifts or clears: after three bytes, 0x47 still holds 0x47
    // although the old selection of eight covered it.
    QCOMPARE(document_->At(static_cast<std::uint32_t>(0x44 + pasted.size())), 0x44 + pasted.size());
    QCOMPARE(view_->Selection(), (ByteRange{0x44, static_cast<std::uint32_t>(pasted.size())}));
    // However many bytes it writes, a paste is undone in one step.
    QCOMPARE(document_->UndoStack().count(), 1);
}

void HexViewTest::CopyGivesHexTextAndBytes()
{
    // The range crosses 0x100, where the counting starts over, hence FE FF 00.
    view_->Select({0xFE, 3});
    view_->Copy();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(clip->text(), QStringLiteral("FE FF 00"));
    QCOMPARE(clip->data(QStringLiteral("application/octet-stream")), QByteArray("\xFE\xFF\x00", 3));
    // Nothing selected: the byte under the cursor.
    view_->GoTo(0x41);
    view_->Copy();
    // The clipboard is asked afresh, since the earlier clip pointer need not survive a change of
    // its contents.
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->text(), QStringLiteral("41"));
}

void HexViewTest::MarksArePainted()
{
    // The mask starts all false, so 0x12 is the only gap.
    auto gaps = std::make_unique<BufferDocument::Mask>();
    (*gaps)[0x12] = true;
    document_->Load(Counting(BufferDocument::Capacity), gaps.get());
    document_->SetChipSize(0x40);
    document_->Type(0x05, 0x00);
    Bytes chip = Counting(0x40);
    // The buffer holds 9 here, so this byte differs without having been edited. The edited 0x05
    // differs from the chip too, which is why the unmarked cells compared are 0x06 and 0x08.
    chip[0x09] = 0;
    document_->SetChipContents(chip, BufferDocument::Comparison::Compare);
    // The cursor is parked in a row of which no cell is examined.
    view_->GoTo(0x30);

    const QImage image = view_->viewport()->grab().toImage();
    const auto hex = [&](std::uint32_t address) { return view_->ByteRect(address, HexView::Column::Hex); };
    // Edited: red digits; a plain byte has none.
    QVERIFY(PixelsLike(image, hex(0x05), Reddish) > 3);
    QCOMPARE(PixelsLike(image, hex(0x06), Reddish), 0);
    // Differing: the cell's background in both columns.
    const int cellArea = hex(0x09).width() * hex(0x09).height();
    // More than half the cell must be coloured, which digits alone could not achieve.
    QVERIFY(PixelsLike(image, hex(0x09), Orange) > cellArea / 2);
    QVERIFY(PixelsLike(image, view_->ByteRect(0x09, HexView::Column::Text), Orange) > 0);
    QCOMPARE(PixelsLike(image, hex(0x08), Orange), 0);
    // Past the chip and in a gap the digits are grey, lighter than the chip's.
    const auto darkest = [&](const QRect& cell) {
        // The darkest pixel of a cell belongs to its digits, so comparing minima compares digit
        // colours whatever the digits' shapes.
        int value = 255;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                value = std::min(value, image.pixelColor(x, y).value());
        return value;
    };
    // 0x41 lies past the 0x40-byte chip, while 0x11 is an ordinary byte inside it.
    QVERIFY(darkest(hex(0x41)) > darkest(hex(0x11)) + 60);
    QVERIFY(darkest(hex(0x12)) > darkest(hex(0x11)) + 60);
}

void HexViewTest::ScrollsToTheCursor()
{
    QCOMPARE(view_->FirstRowShown(), 0);
    view_->GoTo(0x8000);
    // At 16 bytes a row, 0x8000 is in row 0x800; the two checks together place that row between
    // the first and last shown.
    QVERIFY(view_->FirstRowShown() <= 0x800);
    QVERIFY(view_->FirstRowShown() + view_->RowsInSight() > 0x800);
    QVERIFY(!view_->ByteRect(0x8000, HexView::Column::Hex).isEmpty());
    QTest::keyClick(view_.get(), Qt::Key_PageDown);
    // A page is as many rows as are in sight: with 20 rows the cursor would move 0x140 bytes, to
    // 0x8140.
    QCOMPARE(view_->CursorAddress(), 0x8000u + static_cast<std::uint32_t>(view_->RowsInSight()) * 16);
}

QTEST_MAIN(HexViewTest)
#include "tst_hex_view.moc"
