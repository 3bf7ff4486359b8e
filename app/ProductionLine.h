#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

namespace vetlis {

class FileRecords;
class Programmer;
class ProductionBoard;
class ProductionLog;
class ProductionRun;
class ProductionWindow;
class SerialCounter;

// Runs the line the production window asks for: turns its set-up into a run
// with its counter and log, passes Start, Stop and Stop now on, and tells the
// board whether the line runs. The window's thread never waits on a station:
// whether the run has ended is looked at on a timer.
class ProductionLine : public QObject {
    Q_OBJECT
public:
    ProductionLine(ProductionWindow& window, ProductionBoard& board);
    ~ProductionLine() override;

    // Programmers in this process that answer for the ports of these system
    // names; the caller keeps them for as long as the line lives.
    void UseEmulated(QHash<QString, Programmer*> programmers) { emulated_ = std::move(programmers); }

private:
    void Start();
    // Why the line cannot start; empty once everything is open and the run built.
    QString Prepare();
    void Stop();
    void StopNow();
    void Hold(bool held);
    void LookWhetherFinished();
    void Release();

    ProductionWindow& window_;
    ProductionBoard& board_;
    QHash<QString, Programmer*> emulated_;
    QTimer poll_;
    std::unique_ptr<SerialCounter> counter_;
    std::unique_ptr<ProductionLog> log_;
    std::unique_ptr<FileRecords> records_;
    std::unique_ptr<ProductionRun> run_;   // last: it ends before what it records into
};

} // namespace vetlis
