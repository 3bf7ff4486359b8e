#pragma once

#include "BufferDocument.h"
#include "BufferOperations.h"
#include "OperationThread.h"
#include "RelayedUi.h"

#include "chip/ChipCatalogue.h"
#include "chip/OperationUi.h"
#include "chip/Operations.h"
#include "image/ImageFormat.h"
#include "link/PortNames.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <span>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace Ui {
class BufferWindow;
}

namespace vetlis {

struct AppState;
class Programmer;

// "Ветлис — буфер": the chip's bytes in a buffer to look at, edit, compare and
// write back. The operations run on the operation thread, which owns the port,
// as the main window's do; the window goes on answering, shows progress and
// stops an operation on request, and its lists are held while one runs.
class BufferWindow : public QMainWindow, public OperationUi {
    Q_OBJECT
public:
    using PortFinder = std::function<QList<PortChoice>()>;
    BufferWindow(AppState& state, PortFinder findPorts, QWidget* parent = nullptr);
    // An operation still running is stopped and waited for.
    ~BufferWindow() override;

    BufferDocument& Document() { return *document_; }
    class HexView& View();
    bool OperationRunning() const { return running_ != nullptr; }
    void SetChip(ChipChoice chip);
    // Opens a file into the buffer, asking first over unsaved edits. False
    // when it was not opened.
    bool OpenFile(const QString& path);

    // The window's operations, as their actions run them.
    void Identify();
    void ReadChipIntoBuffer();
    void WriteBuffer();
    void CompareWithChip();
    void EraseChipAsked();
    void BlankCheck();
    void Stop();
    QAction* Action(const QString& objectName) const;

    void ShowMessage(const QString& text, MessageType type) override;
    bool Ask(const QString& question) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgress(std::uint32_t position) override;
    void ShowInterrupted(const Interruption& done) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& text, const QKeySequence& keys,
                        std::function<void()> run);
    void MakeActions();
    void ConnectLists();
    void FillSizeList();
    void SizeTyped();
    void RefreshPortList();
    QString ChosenPortName() const;
    QString ChosenPortLabel() const;

    void OpenClicked();
    bool Save();
    bool SaveAs();
    void FormatChosen();
    void RememberRecent(const QString& path);
    void FillRecentMenu();
    // True when there is nothing unsaved to lose, or the person lets it go.
    bool MayDiscardEdits();
    void ShowFileName();

    void GoToAddress();
    void Find(BufferDocument::Direction direction, bool askPattern);
    void FillSelection();
    void NextDifference(bool forward);
    void SelectDifference(int index);
    // The range of the list's current row; empty when there is none.
    ByteRange ChosenDifference() const;
    void TakeChipBytes();
    void ShowDifferences();
    void ShowChecksums();

    using Job = std::function<Outcome(Programmer&, const ChipParameters&, OperationUi&)>;
    // The shape of every operation: the chip and port as they are now, the
    // lists and operations held, the job on the operation thread; done runs
    // here with the outcome once it has ended.
    void Run(Job job, std::function<void(Outcome)> done = {});
    // Reads the whole chip on the worker; read is given its bytes once all have come.
    void ReadWholeChip(std::function<void(std::span<const std::uint8_t> chipBytes)> read);
    void OperationFinished(const QString& error);
    void HoldChoices(bool held);
    WriteMode PagesToWrite() const;

    std::unique_ptr<Ui::BufferWindow> ui;
    AppState& state_;
    PortFinder findPorts_;
    QList<PortChoice> ports_;
    std::unique_ptr<BufferDocument> document_;
    QString fileName_;
    // How far the open file's data reach: a save keeps them all, even past
    // the chip chosen.
    std::uint32_t fileDataEnd_ = 0;
    QByteArray findPattern_;

    QList<QAction*> operationActions_;
    // What changes the buffer, held while an operation runs.
    QList<QAction*> editActions_;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    QAction* everyPageAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QLabel* checksumsLabel_ = nullptr;
    class DifferencesModel* differences_ = nullptr;
    QProgressBar* progress_ = nullptr;

    std::unique_ptr<RelayedUi> running_;
    std::function<void(Outcome)> done_;
    std::shared_ptr<Outcome> outcome_;
    bool closeWhenIdle_ = false;
    // Made last, so that it is gone, and the port back here, before the rest.
    std::unique_ptr<OperationThread> operations_;
};

} // namespace vetlis
