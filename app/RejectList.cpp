/*
 * Shows rejected chips in a read-only table of four columns. Show rebuilds the rows from the whole
 * list it is given, and Rows and Cell read back what the table holds, so the table widget is the
 * dialog's only store.
 */
#include "RejectList.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vetlis {

RejectList::RejectList(QWidget* parent) : QDialog(parent), table_(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral("Ветлис — брак"));
    table_->setObjectName(QStringLiteral("Rejects"));
    table_->setColumnCount(4);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Время"), QStringLiteral("Программатор"), QStringLiteral("Номер"), QStringLiteral("Причина")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    resize(760, 420);
}

void RejectList::Show(const std::vector<RejectEntry>& rejects)
{
    // Surplus rows go with their items here; in the rows kept, setItem below deletes the item it
    // replaces.
    table_->setRowCount(static_cast<int>(rejects.size()));
    int row = 0;
    // Walks the list backwards: of entries A, B, C, the last one, C, lands in row 0.
    for (auto entry = rejects.rbegin(); entry != rejects.rend(); ++entry, ++row) {
        const QStringList cells{entry->When.toString(QStringLiteral("dd.MM HH:mm:ss")), entry->Station,
                                entry->Serial ? QString::number(*entry->Serial) : QStringLiteral("—"), entry->Reason};
        for (int column = 0; column < cells.size(); ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table_->resizeColumnsToContents();
}

int RejectList::Rows() const
{
    return table_->rowCount();
}

QString RejectList::Cell(int row, int column) const
{
    // Null outside the table or for a cell never set; both read as empty text.
    const QTableWidgetItem* item = table_->item(row, column);
    return item ? item->text() : QString();
}

} // namespace vetlis
