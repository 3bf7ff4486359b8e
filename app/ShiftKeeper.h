#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace vetlis {

class ProductionBoard;

// Keeps the board's shift in its file: takes it up when the window opens, and
// writes it a moment after it changes, at once when a run ends or a new shift
// begins, and when the window goes. A crash loses at most that moment's chips.
class ShiftKeeper : public QObject {
    Q_OBJECT
public:
    ShiftKeeper(ProductionBoard& board, QString path, QObject* parent = nullptr);
    ~ShiftKeeper() override;

    const QString& Path() const { return path_; }
    void SaveNow();
    // How long a change waits for others before the save; tests shorten it.
    void SaveAfter(std::chrono::milliseconds delay) { pending_.setInterval(delay); }
    // A change waits for its save.
    bool SavePending() const { return pending_.isActive(); }

private:
    ProductionBoard& board_;
    const QString path_;
    QTimer pending_;
};

} // namespace vetlis
