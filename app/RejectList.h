#pragma once

#include "ShiftTally.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace vetlis {

// The rejects of the shift, newest first, kept up to date while it is open.
class RejectList : public QDialog {
    Q_OBJECT
public:
    explicit RejectList(QWidget* parent = nullptr);

    void Show(const std::vector<RejectEntry>& rejects);
    int Rows() const;
    QString Cell(int row, int column) const;

private:
    QTableWidget* table_;
};

} // namespace vetlis
