#include "HexView.h"

#include "BufferDocument.h"
#include "HexText.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vetlis {

namespace {

const QString BytesMimeType = QStringLiteral("application/octet-stream");
constexpr std::uint32_t Capacity = BufferDocument::Capacity;
// Address "FFFF", then the hex column after two spaces; a space more after
// the eighth byte; the text column after two more.
constexpr int AddressChars = 4;
constexpr int ColumnGapChars = 2;
constexpr int Margin = 4;

int HexDigitOf(const QString& text)
{
    if (text.size() != 1)
        return -1;
    const QChar c = text.at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

QColor Mixed(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - share) + b.redF() * share),
                            static_cast<float>(a.greenF() * (1 - share) + b.greenF() * share),
                            static_cast<float>(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

HexView::HexView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    Measure();
}

void HexView::SetDocument(BufferDocument* document)
{
    if (document_)
        disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    if (document_) {
        const auto repaint = [this] { viewport()->update(); };
        connect(document_, &BufferDocument::BytesChanged, this, repaint);
        connect(document_, &BufferDocument::Reset, this, repaint);
        connect(document_, &BufferDocument::DifferencesChanged, this, repaint);
    }
    viewport()->update();
}

void HexView::SetCodePage(CodePage page)
{
    codePage_ = page;
    viewport()->update();
}

ByteRange HexView::Selection() const
{
    if (!selecting_)
        return {};
    const std::uint32_t from = std::min(anchor_, cursor_);
    return {from, std::max(anchor_, cursor_) - from + 1};
}

void HexView::GoTo(std::uint32_t address, bool select)
{
    if (!select) {
        selecting_ = false;
        anchor_ = address;
    } else if (!selecting_) {
        selecting_ = true;
        anchor_ = cursor_;
    }
    cursor_ = std::min(address, Capacity - 1);
    lowNibble_ = false;
    EnsureCursorVisible();
    viewport()->update();
    emit CursorMoved(cursor_);
    emit SelectionChanged();
}

void HexView::Select(ByteRange range)
{
    if (range.Length == 0) {
        GoTo(range.Address);
        return;
    }
    GoTo(range.Address);
    GoTo(std::min(range.End(), Capacity) - 1, true);
}

void HexView::Copy() const
{
    if (!document_)
        return;
    const ByteRange range = selecting_ ? Selection() : ByteRange{cursor_, 1};
    const auto bytes = document_->Bytes().subspan(range.Address, range.Length);
    auto* data = new QMimeData;
    data->setText(HexText(bytes));
    data->setData(BytesMimeType, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

bool HexView::Paste()
{
    if (!document_ || readOnly_)
        return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    std::optional<QByteArray> bytes;
    if (data->hasFormat(BytesMimeType))
        bytes = data->data(BytesMimeType);
    else if (data->hasText()) {
        // In the text column text is text, even when it looks like hex.
        bytes = column_ == Column::Hex ? ParseHexText(data->text()) : std::nullopt;
        if (!bytes)
            bytes = EncodeText(data->text(), codePage_);
    }
    if (!bytes || bytes->isEmpty())
        return false;
    const std::uint32_t at = selecting_ ? Selection().Address : cursor_;
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                                             static_cast<std::size_t>(bytes->size()));
    document_->Overwrite(at, span, tr("Вставка"));
    Select({at, std::min<std::uint32_t>(static_cast<std::uint32_t>(span.size()), Capacity - at)});
    return true;
}

int HexView::FirstRowShown() const
{
    return verticalScrollBar()->value();
}

int HexView::RowsInSight() const
{
    return std::max(1, viewport()->height() / lineHeight_);
}

QRect HexView::ByteRect(std::uint32_t address, Column column) const
{
    const std::int64_t row = static_cast<std::int64_t>(address / BytesPerRow) - FirstRowShown();
    if (row < 0 || row >= RowsInSight())
        return {};
    const int i = static_cast<int>(address % BytesPerRow);
    const int y = static_cast<int>(row) * lineHeight_;
    const QRect cell = column == Column::Hex ? QRect(HexX(i) - charWidth_ / 2, y, 3 * charWidth_, lineHeight_)
                                             : QRect(TextX(i), y, charWidth_, lineHeight_);
    return cell.translated(-horizontalScrollBar()->value(), 0);
}

QSize HexView::sizeHint() const
{
    const int width = TextX(BytesPerRow) + Margin + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    return {width, 24 * lineHeight_ + 2 * frameWidth()};
}

void HexView::Measure()
{
    const QFontMetrics metrics(font());
    charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = std::max(1, metrics.height());
    ascent_ = metrics.ascent();
    UpdateScrollRange();
}

std::uint32_t HexView::RowCount() const
{
    return Capacity / BytesPerRow;
}

void HexView::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, static_cast<int>(RowCount()) - RowsInSight()));
    bar->setPageStep(RowsInSight());
    bar->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, TextX(BytesPerRow) + Margin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

int HexView::HexX(int byteInRow) const
{
    const int start = Margin + (AddressChars + ColumnGapChars) * charWidth_;
    return start + byteInRow * 3 * charWidth_ + (byteInRow >= 8 ? charWidth_ : 0);
}

int HexView::TextX(int byteInRow) const
{
    return HexX(BytesPerRow) + (ColumnGapChars - 1) * charWidth_ + byteInRow * charWidth_;
}

void HexView::EnsureCursorVisible()
{
    const int row = static_cast<int>(cursor_ / BytesPerRow);
    QScrollBar* bar = verticalScrollBar();
    const int rows = RowsInSight();
    // A step past the edge scrolls by as much; a jump puts the row in the middle.
    if (row < bar->value() - rows || row >= bar->value() + 2 * rows)
        bar->setValue(row - rows / 2);
    else if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + rows)
        bar->setValue(row - rows + 1);
}

void HexView::MoveCursor(std::int64_t address, bool extend)
{
    GoTo(static_cast<std::uint32_t>(std::clamp<std::int64_t>(address, 0, Capacity - 1)), extend);
}

HexView::Hit HexView::HitAt(QPoint point) const
{
    const int x = point.x() + horizontalScrollBar()->value();
    const std::int64_t row = FirstRowShown() + point.y() / lineHeight_;
    Column in = Column::Hex;
    int byte = 0;
    if (x >= TextX(0) - charWidth_ / 2) {
        in = Column::Text;
        byte = std::clamp((x - TextX(0)) / charWidth_, 0, BytesPerRow - 1);
    } else {
        for (byte = BytesPerRow - 1; byte > 0 && x < HexX(byte) - charWidth_ / 2; --byte) {
        }
    }
    const std::int64_t address = std::clamp<std::int64_t>(row * BytesPerRow + byte, 0, Capacity - 1);
    return {static_cast<std::uint32_t>(address), in};
}

void HexView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setFont(font());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.translate(-horizontalScrollBar()->value(), 0);
    const int first = FirstRowShown();
    const int rows = viewport()->height() / lineHeight_ + 1;
    for (int i = 0; i < rows && static_cast<std::uint32_t>(first + i) < RowCount(); ++i)
        PaintRow(painter, static_cast<std::uint32_t>(first + i), i * lineHeight_);
}

void HexView::PaintRow(QPainter& painter, std::uint32_t row, int y)
{
    const QPalette& colours = palette();
    const QColor text = colours.color(QPalette::Text);
    const QColor greyed = Mixed(text, colours.color(QPalette::Base), 0.6);
    const QColor edited = QColor(0xC0, 0x10, 0x10);
    const QColor differs = Mixed(colours.color(QPalette::Base), QColor(0xFF, 0x60, 0x30), 0.45);
    const QColor selected = colours.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    const QColor selectedText = colours.color(QPalette::HighlightedText);
    const std::uint32_t chipSize = document_ ? document_->ChipSize() : Capacity;
    const ByteRange selection = Selection();

    const std::uint32_t rowAddress = row * BytesPerRow;
    painter.setPen(rowAddress < chipSize ? Mixed(text, colours.color(QPalette::Base), 0.35) : greyed);
    painter.drawText(Margin, y + ascent_, QStringLiteral("%1").arg(rowAddress, AddressChars, 16, QLatin1Char('0')).toUpper());
    if (!document_)
        return;
    for (int i = 0; i < BytesPerRow; ++i) {
        const std::uint32_t address = rowAddress + static_cast<std::uint32_t>(i);
        const std::uint8_t byte = document_->At(address);
        const bool gap = document_->IsGap(address);
        const bool inSelection = selection.Contains(address);
        QColor pen = address >= chipSize ? greyed : text;
        if (gap)
            pen = greyed;
        if (document_->IsEdited(address))
            pen = edited;
        const QRect hexCell(HexX(i) - charWidth_ / 2, y, 3 * charWidth_, lineHeight_);
        const QRect textCell(TextX(i), y, charWidth_, lineHeight_);
        if (inSelection) {
            painter.fillRect(hexCell, selected);
            painter.fillRect(textCell, selected);
            pen = selectedText;
        } else if (document_->IsDifferent(address)) {
            painter.fillRect(hexCell, differs);
            painter.fillRect(textCell, differs);
        }
        painter.setPen(pen);
        const QString hex = gap ? QStringLiteral("\u00B7\u00B7")
                                : QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        painter.drawText(HexX(i), y + ascent_, hex);
        const std::optional<QChar> shown = gap ? std::nullopt : CharOfByte(byte, codePage_);
        painter.drawText(TextX(i), y + ascent_, shown ? QString(*shown) : QStringLiteral("."));
        if (address == cursor_) {
            // The active column's cursor is a box, the other's a line under the byte.
            painter.setPen(hasFocus() ? text : greyed);
            const QRect hexBox = lowNibble_ ? QRect(HexX(i) + charWidth_, y, charWidth_, lineHeight_)
                                            : QRect(HexX(i), y, 2 * charWidth_, lineHeight_);
            const QRect active = column_ == Column::Hex ? hexBox : textCell;
            const QRect other = column_ == Column::Hex ? textCell : hexBox;
            painter.drawRect(active.adjusted(0, 0, -1, -1));
            painter.drawLine(other.bottomLeft(), other.bottomRight());
        }
    }
}

void HexView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void HexView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        Measure();
    QAbstractScrollArea::changeEvent(event);
}

bool HexView::focusNextPrevChild(bool next)
{
    // Tab changes column; Ctrl+Tab, or Tab from the last column, leaves the view.
    if (next && column_ == Column::Hex) {
        column_ = Column::Text;
        viewport()->update();
        return true;
    }
    if (!next && column_ == Column::Text) {
        column_ = Column::Hex;
        viewport()->update();
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool HexView::TypeHexDigit(int digit)
{
    const std::uint8_t old = document_->At(cursor_);
    const bool low = lowNibble_;
    const auto value = static_cast<std::uint8_t>(low ? (old & 0xF0) | digit : (old & 0x0F) | (digit << 4));
    const std::uint32_t at = cursor_;
    document_->Type(at, value);
    if (low)
        MoveCursor(static_cast<std::int64_t>(at) + 1, false);
    else {
        GoTo(at);
        lowNibble_ = true;
        viewport()->update();
    }
    return true;
}

bool HexView::TypeCharacter(QChar character)
{
    const std::optional<std::uint8_t> byte = ByteOfChar(character, codePage_);
    if (!byte)
        return false;
    const std::uint32_t at = cursor_;
    document_->Type(at, *byte);
    MoveCursor(static_cast<std::int64_t>(at) + 1, false);
    return true;
}

void HexView::keyPressEvent(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const std::int64_t at = cursor_;
    const std::int64_t page = static_cast<std::int64_t>(RowsInSight()) * BytesPerRow;
    switch (event->key()) {
    case Qt::Key_Left:
        // From the second digit, Left goes back to the first.
        if (lowNibble_ && !extend) {
            lowNibble_ = false;
            viewport()->update();
        } else
            MoveCursor(at - 1, extend);
        return;
    case Qt::Key_Right:
        MoveCursor(at + 1, extend);
        return;
    case Qt::Key_Up:
        MoveCursor(at - BytesPerRow, extend);
        return;
    case Qt::Key_Down:
        MoveCursor(at + BytesPerRow, extend);
        return;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - RowsInSight());
        MoveCursor(at - page, extend);
        return;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + RowsInSight());
        MoveCursor(at + page, extend);
        return;
    case Qt::Key_Home:
        MoveCursor(control ? 0 : at - at % BytesPerRow, extend);
        return;
    case Qt::Key_End:
        MoveCursor(control ? Capacity - 1 : at - at % BytesPerRow + BytesPerRow - 1, extend);
        return;
    default:
        break;
    }
    if (document_ && !readOnly_ && !control && !(event->modifiers() & Qt::AltModifier) && !event->text().isEmpty()) {
        const bool typed = column_ == Column::Hex
                               ? HexDigitOf(event->text()) >= 0 && TypeHexDigit(HexDigitOf(event->text()))
                               : event->text().at(0).isPrint() && TypeCharacter(event->text().at(0));
        if (typed)
            return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HexView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const Hit hit = HitAt(event->position().toPoint());
    column_ = hit.In;
    GoTo(hit.Address, event->modifiers() & Qt::ShiftModifier);
}

void HexView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const Hit hit = HitAt(event->position().toPoint());
    if (hit.Address != cursor_ || !selecting_)
        GoTo(hit.Address, true);
}

} // namespace vetlis
