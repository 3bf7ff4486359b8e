#include "MainForm.h"

#include "AppIcon.h"
#include "AppState.h"
#include "EnterKey.h"
#include "FormLook.h"
#include "HandlerBoundary.h"
#include "HelpForm.h"
#include "ListItemHeight.h"
#include "MessageDlg.h"
#include "PortComboBox.h"
#include "ui_main.h"

#include "chip/Messages.h"
#include "chip/Operations.h"
#include "image/ImageFormat.h"

#include <QAbstractItemView>
#include <QCloseEvent>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace vetlis {

namespace {

constexpr int FormFontPixels = 11;
constexpr int SymbolButtonFontPixels = 21;
constexpr int ListItemPixels = 13;
constexpr int PlainBinaryItem = 1;

std::filesystem::path ToPath(const QString& fileName)
{
    return std::filesystem::path(fileName.toStdU16String());
}

} // namespace

TForm1::TForm1(AppState& state, PortFinder findPorts, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), state_(state), findPorts_(std::move(findPorts)),
      ports_(findPorts_())
{
    ui->setupUi(this);
    MakeFixedSizeWindow(*this);
    UseFormFont(*this, FormFontPixels);
    SetFontPixelSize(*ui->Button2, SymbolButtonFontPixels);
    SetFontPixelSize(*ui->Button4, SymbolButtonFontPixels);
    for (QComboBox* list : std::initializer_list<QComboBox*>{ui->ComboBox1, ui->ComboBox2, ui->ComboBox3, ui->ComboBox4})
        SetListItemHeight(*list, ListItemPixels);
    FillPortList(ports_.value(0).SystemName);
    setWindowIcon(ApplicationIcon());
    LetEnterPressButtons(*this);
    form2_ = std::make_unique<TForm2>(this);
    form2_->setWindowIcon(windowIcon());
    ConnectHandlers();
    ui->ComboBox1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::ConnectHandlers()
{
    // activated, not currentIndexChanged: only a choice the person makes is a
    // change; selecting an item from code is not.
    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ui->ComboBox1, &PortComboBox::aboutToShowPopup, this, [this] { RefreshPortList(); });
    connect(ui->ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ui->ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
    connect(ui->ComboBox4, &QComboBox::activated, this, [this] { ComboBox4Change(); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(ui->Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
}

void TForm1::showEvent(QShowEvent* event)
{
    // The defaults go in place once, when the window first appears, which is
    // when it first becomes active. Coming back from the help window must not
    // undo the person's choice of port, chip and format; and a window manager
    // that does not hand a new window the focus must not leave them unset.
    if (!defaultsInPlace_) {
        defaultsInPlace_ = true;
        CentreOnScreen(*this);
        FormActivate();
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The operation runs inside a handler further down this call stack: it is
    // asked to stop at its next exchange with the chip, and the window closes
    // once it has ended. A window gone while the process writes on would leave
    // the port held by a program nobody can see.
    if (state_.busy.Busy) {
        RequestStop();
        closeWhenIdle_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::FormActivate()
{
    AtHandlerBoundary([this] {
        ui->ComboBox1->setCurrentIndex(0);
        state_.port.SetPortName(ChosenPortName(), ChosenPortLabel());
        ui->ComboBox2->setCurrentIndex(startChip_.FamilyIndex);
        ComboBox2Change();
        ui->ComboBox3->setCurrentIndex(startChip_.SizeIndex);
        ComboBox3Change();
        ui->Button3->setEnabled(false);
        ui->Button5->setEnabled(false);
        ui->Button6->setEnabled(false);
        ui->ComboBox4->setCurrentIndex(PlainBinaryItem);
    });
}

void TForm1::ComboBox1Change()
{
    // A running operation keeps the port it began with; the next one takes the
    // new choice at its click.
    AtHandlerBoundary([this] {
        if (!state_.busy.Busy)
            state_.port.SetPortName(ChosenPortName(), ChosenPortLabel());
    });
}

void TForm1::ComboBox2Change()
{
    AtHandlerBoundary([this] {
        SelectFamily(state_.chip, ui->ComboBox2->currentIndex());
        FillSizeList();
    });
}

void TForm1::ComboBox3Change()
{
    AtHandlerBoundary([this] {
        SelectSize(state_.chip, ui->ComboBox2->currentIndex(), ui->ComboBox3->currentIndex());
    });
}

void TForm1::FillSizeList()
{
    ui->ComboBox3->clear();
    for (const ChipEntry& entry : ChipSizes(ui->ComboBox2->currentIndex()))
        ui->ComboBox3->addItem(QString::fromUtf8(entry.Name));
    ui->ComboBox3->setCurrentIndex(0);
}

void TForm1::ComboBox4Change()
{
    AtHandlerBoundary([this] { OpenDialog1.FilterIndex = ui->ComboBox4->currentIndex() + 1; });
}

void TForm1::Button1Click()
{
    AtHandlerBoundary([this] {
        if (state_.busy.Busy)
            return;
        if (!OpenDialog1.Execute(this))
            return;
        const QString fileName = OpenDialog1.FileName;
        const FileChoiceResult result =
            ChooseFile(ToPath(fileName), FormatFromListIndex(ui->ComboBox4->currentIndex()),
                       state_.image, state_.file);
        if (result.showsName())
            ui->Label2->setText(fileName);
        switch (result.Kind) {
        case ChoiceKind::Loaded:
            ui->Button3->setEnabled(true);
            ui->Button5->setEnabled(true);
            ui->Button6->setEnabled(true);
            break;
        case ChoiceKind::NewTarget:
            ui->Button6->setEnabled(true);
            break;
        case ChoiceKind::CannotOpen:
            MessageDlg(MsgCannotOpen, mtError, mbOK, 0);
            break;
        case ChoiceKind::LoadFailed:
            MessageDlg(QString::fromStdString(result.Message), mtError, mbOK, 0);
            break;
        }
    });
}

void TForm1::Button2Click()
{
    RunOperation(OperationKind::Identify,
                 [this](const ChipParameters&) { IdentifyProgrammer(state_.link, *this); });
}

void TForm1::Button3Click()
{
    RunOperation(OperationKind::Write, [this](const ChipParameters& chip) {
        WriteChip(state_.link, chip, state_.image, *this);
    });
}

void TForm1::Button5Click()
{
    RunOperation(OperationKind::Compare, [this](const ChipParameters& chip) {
        CompareChip(state_.link, chip, state_.image, *this);
    });
}

void TForm1::Button6Click()
{
    RunOperation(OperationKind::Read, [this](const ChipParameters& chip) {
        // The format is the one the list shows when the chip has been read.
        ReadChip(state_.link, chip, state_.image, state_.file, ToPath(OpenDialog1.FileName),
                 [this] { return FormatFromListIndex(ui->ComboBox4->currentIndex()); }, *this);
    });
}

void TForm1::Button4Click()
{
    AtHandlerBoundary([this] {
        // A help window already open stays where it is, not brought forward.
        if (form2_->isVisible())
            return;
        form2_->show();
        form2_->activateWindow();
    });
}

void TForm1::RunOperation(OperationKind kind,
                          const std::function<void(const ChipParameters&)>& operation)
{
    AtHandlerBoundary([&] {
        const OperationGuard guard(kind, state_.busy, state_.file, Buttons());
        if (!guard.Entered())
            return;
        state_.port.SetPortName(ChosenPortName(), ChosenPortLabel());
        const ChipParameters chip = state_.chip;
        operation(chip);
    });
    if (closeWhenIdle_)
        close();
}

QString TForm1::ChosenPortName() const
{
    return ports_.value(ui->ComboBox1->currentIndex()).SystemName;
}

QString TForm1::ChosenPortLabel() const
{
    return ports_.value(ui->ComboBox1->currentIndex()).Label;
}

void TForm1::RefreshPortList()
{
    AtHandlerBoundary([this] {
        const int chosen = ui->ComboBox1->currentIndex();
        const QString chosenName = ChosenPortName();
        QList<PortChoice> found = findPorts_();
        const bool stillThere = std::any_of(found.cbegin(), found.cend(), [&](const PortChoice& port) {
            return port.SystemName == chosenName;
        });
        if (!stillThere && chosen >= 0 && chosen < ports_.size())
            found.append(ports_.at(chosen));
        ports_ = std::move(found);
        FillPortList(chosenName);
    });
}

void TForm1::FillPortList(const QString& chosenSystemName)
{
    // Items set from code raise no change: the port in use stays as it is.
    ui->ComboBox1->clear();
    int chosen = 0;
    for (qsizetype i = 0; i < ports_.size(); ++i) {
        ui->ComboBox1->addItem(ports_.at(i).Label);
        if (ports_.at(i).SystemName == chosenSystemName)
            chosen = static_cast<int>(i);
    }
    ui->ComboBox1->setCurrentIndex(chosen);
    // A label longer than the list ("COM1 (эмулятор)") shows whole when the list opens.
    ui->ComboBox1->view()->setMinimumWidth(ui->ComboBox1->view()->sizeHintForColumn(0) + 2 * ListItemPixels);
}

OperationButtons TForm1::Buttons() const
{
    return {ui->Button2, ui->Button3, ui->Button5, ui->Button6};
}

void TForm1::ShowMessage(const QString& text, MessageType type)
{
    MessageDlg(text, type == MessageType::Error ? mtError : mtInformation, mbOK, 0);
}

bool TForm1::Ask(const QString& question)
{
    return MessageDlg(question, mtConfirmation, mbYes | mbNo, 0) == mrYes;
}

void TForm1::ShowInterrupted(const Interruption&)
{
    // Only closing the window stops an operation, and the window is going away.
}

void TForm1::SetProgressRange(std::uint32_t maximum)
{
    // A range of 0..0 would turn the bar into a busy indicator; an operation on
    // a single byte still ends with a full bar.
    const std::uint32_t shown = std::clamp<std::uint32_t>(maximum, 1, std::numeric_limits<int>::max());
    ui->ProgressBar1->setMaximum(static_cast<int>(shown));
}

void TForm1::SetProgress(std::uint32_t position)
{
    // A write or compare ends one past the maximum: the bar shows that as full
    // instead of ignoring it.
    const auto maximum = static_cast<std::uint32_t>(ui->ProgressBar1->maximum());
    ui->ProgressBar1->setValue(static_cast<int>(std::min(position, maximum)));
}

} // namespace vetlis
