#pragma once

#include <QAbstractTableModel>

namespace vetlis {

class BufferDocument;

// The differing ranges of the last compare or blank check as a table: address,
// length, the first bytes of the buffer (or 0xFF) and of the chip. Rows are
// made as the view asks for them, so a chip differing everywhere costs no
// more to list than one differing once.
class DifferencesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum ColumnIndex { AddressColumn, LengthColumn, ExpectedColumn, ChipColumn, ColumnCount };
    // The range's address and length, for Qt::UserRole on any column.
    static constexpr int RangeRole = Qt::UserRole;

    explicit DifferencesModel(const BufferDocument& document, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const BufferDocument& document_;
};

} // namespace vetlis
