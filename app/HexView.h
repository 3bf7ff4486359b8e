#pragma once

#include "ByteRanges.h"
#include "CodePage.h"

#include <QAbstractScrollArea>

#include <cstdint>

namespace vetlis {

class BufferDocument;

// The buffer's bytes, 16 a row: address | hex | text. It paints only the rows
// in sight, so 4096 rows cost what one screen does. Typing overwrites, in the
// hex column a digit at a time, in the text column a character in the chosen
// code page; every edit goes through the document, so it can be undone.
// Marked: edited bytes, differences found by a compare, HEX gaps ("··"), and
// everything past the chip greyed.
class HexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int BytesPerRow = 16;
    enum class Column { Hex, Text };

    explicit HexView(QWidget* parent = nullptr);

    void SetDocument(BufferDocument* document);
    void SetCodePage(CodePage page);
    // Read-only, the view still moves and selects; nothing typed or pasted lands.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    CodePage CodePageShown() const { return codePage_; }

    std::uint32_t CursorAddress() const { return cursor_; }
    Column ActiveColumn() const { return column_; }
    // Empty when nothing is selected.
    ByteRange Selection() const;
    // The cursor to address, scrolled into sight; select: from the anchor
    // kept, else nothing selected.
    void GoTo(std::uint32_t address, bool select = false);
    void Select(ByteRange range);

    // The selection (or the byte under the cursor) as hex text and as bytes.
    void Copy() const;
    // Bytes, hex text or, failing both, text in the code page, written over
    // from the cursor (the selection's start). False when the clipboard holds
    // nothing that is bytes.
    bool Paste();

    // The first row shown and how many fit; for the benchmark and the tests.
    int FirstRowShown() const;
    int RowsInSight() const;
    // Where a byte's cell is in the viewport; empty when out of sight.
    QRect ByteRect(std::uint32_t address, Column column) const;
    QSize sizeHint() const override;

signals:
    void CursorMoved(std::uint32_t address);
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Hit {
        std::uint32_t Address;
        Column In;
    };
    void Measure();
    void UpdateScrollRange();
    void EnsureCursorVisible();
    void MoveCursor(std::int64_t address, bool extend);
    bool TypeHexDigit(int digit);
    bool TypeCharacter(QChar character);
    std::uint32_t RowCount() const;
    Hit HitAt(QPoint point) const;
    int HexX(int byteInRow) const;
    int TextX(int byteInRow) const;
    void PaintRow(QPainter& painter, std::uint32_t row, int y);

    BufferDocument* document_ = nullptr;
    CodePage codePage_ = CodePage::Latin1;
    std::uint32_t cursor_ = 0;
    std::uint32_t anchor_ = 0;
    bool selecting_ = false;
    bool readOnly_ = false;
    bool lowNibble_ = false;
    Column column_ = Column::Hex;

    int charWidth_ = 8;
    int lineHeight_ = 16;
    int ascent_ = 12;
};

} // namespace vetlis
