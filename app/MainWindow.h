#pragma once

#include "FileDialog.h"
#include "OperationGuard.h"
#include "OperationThread.h"
#include "RelayedUi.h"

#include "chip/ChipCatalogue.h"
#include "chip/OperationUi.h"
#include "chip/Operations.h"
#include "link/PortNames.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}

namespace vetlis {

struct AppState;
class HelpWindow;
class Programmer;

// The main window. It keeps no program state of its own: it works on the state it
// is given, and the operations speak to the person through it. They run on the
// operation thread, which owns the port; while one runs the window goes on
// answering, and nothing in it can change the port, the chip or the file.
class MainWindow : public QWidget, public OperationUi {
    Q_OBJECT
public:
    // findPorts: what the port list offers, "COM1".."COM4" first; asked again
    // each time the list is opened.
    using PortFinder = std::function<QList<PortChoice>()>;
    MainWindow(AppState& state, PortFinder findPorts, QWidget* parent = nullptr);
    // An operation still running is stopped and waited for.
    ~MainWindow() override;

    // True from the click that starts an operation until its end has come back.
    bool OperationRunning() const { return running_ != nullptr; }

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
    // The file the name line shows, read again in the format the list now shows.
    void ReloadShownFile();
    QString ChosenPortName() const;
    QString ChosenPortLabel() const;
    // Fills the port list anew from what the system has now, keeping the chosen
    // entry chosen, even when its device has gone meanwhile.
    void RefreshPortList();
    void FillPortList(const QString& chosenSystemName);
    OperationButtons Buttons() const;
    // What runs on the operation thread: the programmer, the chip parameters as they
    // were at the click, and the operation's voice. Returns how it ended.
    using Operation = std::function<Outcome(Programmer&, const ChipParameters&, OperationUi&)>;
    // The shape every operation shares: the guard, the port and the chip
    // parameters as they are at the click, the lists held still, the operation
    // handed to the operation thread. The operations themselves close the port
    // again whichever way they end. button: the one that started it; done: run
    // here with the outcome, before the guard is given back.
    void RunOperation(OperationKind kind, QWidget* button, Operation operation,
                      std::function<void(Outcome)> done = {});
    // The operation's end, back on the window's thread.
    void OperationFinished(const QString& error);
    // The port, family, size and format lists: taken out of reach while an
    // operation runs, so neither a click nor an arrow key changes them.
    void HoldChoices(bool held);

    std::unique_ptr<Ui::MainWindow> ui;
    AppState& state_;
    PortFinder findPorts_;
    QList<PortChoice> ports_;
    FileDialog fileDialog_;
    // The file whose name the name line shows, and whose bytes the image holds
    // once it is loaded.
    QString shownFile_;
    std::unique_ptr<HelpWindow> help_;
    ChipChoice startChip_{0, 6}; // "24 (I2C)", "64"
    bool defaultsInPlace_ = false;
    bool closeWhenIdle_ = false;

    // The operation under way: its guard, its voice, where the focus went when
    // its button was disabled, the button, and what follows its end here.
    std::unique_ptr<OperationGuard> guard_;
    OperationKind runningKind_ = OperationKind::Identify;
    std::unique_ptr<RelayedUi> running_;
    QPointer<QWidget> focusWhileRunning_;
    QPointer<QWidget> startedBy_;
    std::function<void(Outcome)> done_;
    std::shared_ptr<Outcome> outcome_;
    // Made last, so that it is gone, and the port back here, before the rest.
    std::unique_ptr<OperationThread> operations_;
};

} // namespace vetlis
