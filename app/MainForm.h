#pragma once

#include "OpenDialog.h"
#include "OperationGuard.h"

#include "chip/ChipCatalogue.h"
#include "chip/OperationUi.h"
#include "link/PortNames.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TForm1;
}

namespace vetlis {

struct AppState;
class TForm2;

// The main window. It keeps no program state of its own: it works on the state it
// is given, and the operations speak to the person through it.
class TForm1 : public QWidget, public OperationUi {
    Q_OBJECT
public:
    // findPorts: what the port list offers, "COM1".."COM4" first; asked again
    // each time the list is opened.
    using PortFinder = std::function<QList<PortChoice>()>;
    TForm1(AppState& state, PortFinder findPorts, QWidget* parent = nullptr);
    ~TForm1() override;

    TForm2* Form2() const { return form2_.get(); }
    // The family and size the lists start on: "24 (I2C)", "64" unless demo mode
    // names the emulated chip. Takes effect when the defaults next go in place.
    void SetStartChip(ChipChoice chip) { startChip_ = chip; }

    void FormActivate();
    void ComboBox1Change();
    void Button1Click();
    void Button5Click();
    void Button6Click();
    void Button3Click();
    void ComboBox2Change();
    void ComboBox3Change();
    void Button2Click();
    void ComboBox4Change();
    void Button4Click();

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
    // port again whichever way they end.
    void RunOperation(OperationKind kind, const std::function<void(const ChipParameters&)>& operation);

    std::unique_ptr<Ui::TForm1> ui;
    AppState& state_;
    PortFinder findPorts_;
    QList<PortChoice> ports_;
    OpenDialog OpenDialog1;
    std::unique_ptr<TForm2> form2_;
    ChipChoice startChip_{0, 6}; // "24 (I2C)", "64"
    bool defaultsInPlace_ = false;
    bool closeWhenIdle_ = false;
};

} // namespace vetlis
