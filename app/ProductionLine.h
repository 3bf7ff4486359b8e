#pragma once

#include "production/StationTimings.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

class QThread;

namespace vetlis {

class PortClaim;
class PreparedLine;
class Programmer;
class ProductionBoard;
class ProductionRun;
class ProductionWindow;
struct LineOpening;
struct PortChoice;

// Runs the line the production window asks for: has its set-up opened off the
// window's thread (the image, the counter and the log read back, or the
// database reached), turns it into a run, passes Start, Stop and Stop now on,
// and tells the board whether the line runs. The window's thread never waits
// on a file, a database or a station: the board tells it when the run has ended.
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
    // The set-up is open, or refused: the run starts, or the person is told why.
    void Opened(LineOpening opened, const QList<PortChoice>& ports, int pauseAfterRejects);
    void Stop();
    void StopNow();
    void Hold(bool held);
    void PauseStation(int station, bool paused);
    void RunOver();

    ProductionWindow& window_;
    ProductionBoard& board_;
    QHash<QString, Programmer*> emulated_;
    const StationTimings timings_;
    std::unique_ptr<QThread> opening_;
    // Stop pressed while the set-up was opening: it is closed again, unused.
    bool openingCancelled_ = false;
    std::unique_ptr<PreparedLine> prepared_;
    // The programmers' ports, the line's from Пуск until the run is over.
    std::vector<std::shared_ptr<const PortClaim>> claims_;
    std::unique_ptr<ProductionRun> run_;   // last: it ends before what it records into
};

} // namespace vetlis
