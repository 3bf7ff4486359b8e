#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QTableWidget;

namespace vetlis {

// A chip that went to the rejects, as the supervisor looks it up.
struct RejectEntry {
    QDateTime When;
    QString Station;                       // the port as the person knows it
    std::optional<std::uint64_t> Serial;
    QString Reason;                        // in the person's words
};

// The rejects of this window's runs, newest first, kept up to date while it is open.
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
