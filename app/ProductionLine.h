#pragma once

#include "production/StationTimings.h"

#include <QHash>
#include <QObject>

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
// the board tells it when the run has ended.
class ProductionLine : public QObject {
    Q_OBJECT
public:
    // timings: the bench's unless a test runs the line on a faster clock.
    ProductionLine(ProductionWindow& window, ProductionBoard& board, const StationTimings& timings = {});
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
    void PauseStation(int station, bool paused);
    void RunOver();
    void Release();

    ProductionWindow& window_;
    ProductionBoard& board_;
    QHash<QString, Programmer*> emulated_;
    const StationTimings timings_;
    std::unique_ptr<SerialCounter> counter_;
    std::unique_ptr<ProductionLog> log_;
    std::unique_ptr<FileRecords> records_;
    std::unique_ptr<ProductionRun> run_;   // last: it ends before what it records into
};

} // namespace vetlis
