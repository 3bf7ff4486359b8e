#pragma once

#include "ProductionSettings.h"

#include "link/PortNames.h"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;
class QSpinBox;

namespace vetlis {

class ConnectionField;
class ProductionBoard;
class StationGrid;
class RejectList;
class ShiftKeeper;
class ShiftPlotWindow;
class StationTileWidget;
enum class TileAction;

// The production window: the set-up, one tile per programmer, the totals and
// the three buttons. It only shows the board and asks for a start or a stop;
// whoever runs the line listens to its requests.
class ProductionWindow : public QWidget {
    Q_OBJECT
public:
    // fixedPorts: the programmers are given (emulated ones), not chosen.
    ProductionWindow(ProductionBoard& board, QSettings& store, std::optional<QList<PortChoice>> fixedPorts,
                     QWidget* parent = nullptr);
    ~ProductionWindow() override;

    ProductionSettings Settings() const;
    // The chip the emulated programmers hold, in place of the remembered one.
    void UseChip(const ChipChoice& chip);
    // A set-up given on the command line, for this start only: it is shown and
    // run, and the saved one is left as it was.
    void StartWith(const ProductionSettings& settings);
    // The ports to run on, by their system names; the fixed ones when given.
    QList<PortChoice> ChosenPorts() const;
    const std::vector<StationTileWidget*>& Tiles() const { return tiles_; }
    const StationGrid& Grid() const { return *tileGrid_; }
    const ShiftPlotWindow& PlotWindow() const { return *plotWindow_; }

    void StartOrStop();

signals:
    void StartRequested();
    void StopRequested();
    void StopNowRequested();
    // No new chip is to start while held: a question stands.
    void HoldRequested(bool held);
    // One station is to start no new chip, or to start them again.
    void StationPauseRequested(int station, bool paused);
    // The other programmer the station found at its port is to be its own.
    void ProgrammerAccepted(int station);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* MakeSetup();
    QWidget* MakeTotals();
    QWidget* MakeFacts();
    void UpdateFacts();
    void UpdateRejects();
    void UpdateShift();
    void AskForNewShift();
    void UpdateNumberingHint();
    void UpdateFieldsPreview();
    void AddField();
    void AddFieldRow(const QString& text);
    void UpdateCounterNameRow();
    void ShowSettings(const ProductionSettings& settings);
    void FillPortList(const QList<LinePort>& remembered);
    void FillSizeList(int familyIndex);
    void ChooseFile(QLineEdit& field, bool image);
    void RebuildTiles();
    void ShowChosenProgrammers();
    void UpdateTile(int station);
    void ActOnTile(int station, TileAction action);
    void UpdateTotals();
    void UpdateLine();
    void RememberProgrammer(int station);
    void SaveSettings();

    ProductionBoard& board_;
    QSettings& store_;
    std::optional<QList<PortChoice>> fixedPorts_;
    QList<LinePort> remembered_;

    QGroupBox* setup_ = nullptr;
    QListWidget* portList_ = nullptr;
    QComboBox* family_ = nullptr;
    QComboBox* size_ = nullptr;
    QLineEdit* imageFile_ = nullptr;
    QComboBox* format_ = nullptr;
    QGroupBox* numbered_ = nullptr;
    QLineEdit* serialAddress_ = nullptr;
    QSpinBox* serialWidth_ = nullptr;
    QComboBox* byteOrder_ = nullptr;
    QLineEdit* firstSerial_ = nullptr;
    QLineEdit* serialStep_ = nullptr;
    QLineEdit* lastSerial_ = nullptr;
    QListWidget* moreFields_ = nullptr;
    QLineEdit* newField_ = nullptr;
    QLabel* fieldsPreview_ = nullptr;
    ConnectionField* counterFile_ = nullptr;
    QLabel* numberingHint_ = nullptr;
    ConnectionField* logFile_ = nullptr;
    QLineEdit* counterName_ = nullptr;
    QSpinBox* pauseAfterRejects_ = nullptr;

    StationGrid* tileGrid_ = nullptr;
    std::vector<StationTileWidget*> tiles_;
    QLabel* passed_ = nullptr;
    QLabel* failed_ = nullptr;
    QLabel* interrupted_ = nullptr;
    QLabel* perHour_ = nullptr;
    QLabel* nextSerial_ = nullptr;
    QLabel* notices_ = nullptr;
    QLabel* facts_ = nullptr;
    QPushButton* showRejects_ = nullptr;
    RejectList* rejectList_ = nullptr;
    QLabel* shiftBegan_ = nullptr;
    QPushButton* newShift_ = nullptr;
    QPushButton* showPlot_ = nullptr;
    ShiftPlotWindow* plotWindow_ = nullptr;
    ShiftKeeper* shiftKeeper_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QPushButton* stopNow_ = nullptr;
    bool closeWhenIdle_ = false;
    bool keepSaved_ = false;
    // The tiles stand for the programmers chosen, not for the last run's.
    bool beforeStart_ = true;
};

} // namespace vetlis
