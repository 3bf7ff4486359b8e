/*
 * Presents a document's differing ranges as a read-only table without keeping a copy of them: each
 * cell is worked out from the document when the view asks. The document's change signal resets the
 * whole model, which makes the view ask again. The document is held by reference, so it must stay
 * alive while the model is in use.
 */
#include "DifferencesModel.h"

#include "BufferDocument.h"
#include "HexText.h"

#include <QFontDatabase>

#include <algorithm>
#include <vector>

namespace vetlis {

namespace {

constexpr std::uint32_t BytesShownPerSide = 4;

} // namespace

DifferencesModel::DifferencesModel(const BufferDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document)
{
    connect(&document_, &BufferDocument::DifferencesChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int DifferencesModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(document_.Differences().size());
}

int DifferencesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DifferencesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ByteRange& range = document_.Differences()[static_cast<std::size_t>(index.row())];
    if (role == RangeRole)
        return QVariantList{range.Address, range.Length};
    if (role == Qt::FontRole && index.column() != LengthColumn)
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (role != Qt::DisplayRole)
        return {};
    // A range of 6 bytes shows 4 and the ellipsis; a range of 4 shows all of them without it.
    const std::uint32_t shown = std::min(range.Length, BytesShownPerSide);
    const QString more = range.Length > shown ? QStringLiteral(" …") : QString();
    const bool blank = document_.ComparisonShown() == BufferDocument::Comparison::BlankCheck;
    std::vector<std::uint8_t> bytes;
    switch (index.column()) {
    case AddressColumn:
        // Four digits is the least, not the most: 0x1F shows as 0x001f, 0x12345 in full.
        return QStringLiteral("0x%1").arg(range.Address, 4, 16, QLatin1Char('0'));
    case LengthColumn:
        return range.Length;
    case ExpectedColumn:
        for (std::uint32_t i = range.Address; i < range.Address + shown; ++i)
            bytes.push_back(blank ? 0xFF : document_.At(i));
        return HexText(bytes) + more;
    case ChipColumn:
        for (std::uint32_t i = range.Address; i < range.Address + shown; ++i)
            bytes.push_back(document_.ChipByte(i).value_or(0));
        return HexText(bytes) + more;
    default:
        return {};
    }
}

QVariant DifferencesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case AddressColumn:
        return tr("Адрес");
    case LengthColumn:
        return tr("Длина");
    case ExpectedColumn:
        // The heading follows the kind of comparison, as the cells below it do; the model reset
        // has the view fetch it again.
        return document_.ComparisonShown() == BufferDocument::Comparison::BlankCheck ? tr("Ожидалось") : tr("Буфер");
    case ChipColumn:
        return tr("Микросхема");
    default:
        return {};
    }
}

} // namespace vetlis
