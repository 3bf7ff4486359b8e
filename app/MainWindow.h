#pragma once

#include "FileDialog.h"
#include "OperationGuard.h"

#include "chip/ChipCatalogue.h"
#include "chip/OperationUi.h"
#include "link/PortNames.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}

namespace vetlis {

struct AppState;
class HelpWindow;

// The main window. It keeps no program state of its own: it works on the state it
// is given, and the operations speak to the person through it.
class MainWindow : public QWidget, public OperationUi {
    Q_OBJECT
public:
    // findPorts: what the port list offers, "COM1".."COM4" first; asked again
    // each time the list is opened.
    using PortFinder = std::function<QList<PortChoice>()>;
    MainWindow(AppState& state, PortFinder findPorts, QWidget* parent = nullptr);
    ~MainWindow() override;

    HelpWindow* Help() const { return help_.get(); }
    // The family and size the lists start on: "24 (I2C)", "64" unless demo mode
    // names the emulated chip. Takes effect when the defaults next go in place.
    void SetStartChip(ChipChoice chip) { startChip_ = chip; }

    // Port "COM1", family and size as SetStartChip says, "Plain binary"; write,
    // read and compare disabled. Runs when the window first appears.
    void PutDefaultsInPlace();

    // What the person's use of each control does.
    void PortChosen();
    void FamilyChosen();
    void SizeChosen();
    void FormatChosen();
    void ChooseFileClicked();
    void WriteClicked();
    void ReadClicked();
    void CompareClicked();
    void IdentifyClicked();
    void HelpClicked();

    void ShowMessage(const QString& text, MessageType type) override;
    bool Ask(const QString& question) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgress(std::uint32_t position) override;
    void ShowInterrupted(const Interruption& done) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectHandlers();
    void FillSizeList();
    QString ChosenPortName() const;
    QString ChosenPortLabel() const;
    // Fills the port list anew from what the system has now, keeping the chosen
    // entry chosen, even when its device has gone meanwhile.
    void RefreshPortList();
    void FillPortList(const QString& chosenSystemName);
    OperationButtons Buttons() const;
    // The shape every operation shares: the guard, and the port and the chip
    // parameters as they are at the click. The operations themselves close the
    // port again whichever way they end. button: the one that started it.
    void RunOperation(OperationKind kind, QWidget* button,
                      const std::function<void(const ChipParameters&)>& operation);

    std::unique_ptr<Ui::MainWindow> ui;
    AppState& state_;
    PortFinder findPorts_;
    QList<PortChoice> ports_;
    FileDialog fileDialog_;
    std::unique_ptr<HelpWindow> help_;
    ChipChoice startChip_{0, 6}; // "24 (I2C)", "64"
    bool defaultsInPlace_ = false;
    bool closeWhenIdle_ = false;
};

} // namespace vetlis
