/*
 * Builds the window a production line is run from: the set-up form on one side, station tiles,
 * shift totals and the start and stop buttons on the other. The line itself runs elsewhere: the
 * window redraws itself from ProductionBoard when the board signals a change, and asks for starts,
 * stops, holds and pauses through signals of its own. Settings go from the store through
 * ShowSettings() into the fields, and back through Settings() and SaveSettings(). remembered_
 * carries the ports and their programmers' names between the two, beforeStart_ says whether the
 * tiles stand for chosen ports or for the board's stations, and the board's LineState decides
 * which controls answer.
 */
#include "ProductionWindow.h"

#include "AppIcon.h"
#include "ConnectionField.h"
#include "FileDialog.h"
#include "FieldsPreview.h"
#include "FormLook.h"
#include "HandlerBoundary.h"
#include "MessageBoxes.h"
#include "ProductionBoard.h"
#include "RejectList.h"
#include "ShiftFile.h"
#include "ShiftKeeper.h"
#include "ShiftPlotWindow.h"
#include "StationGrid.h"
#include "StationTileWidget.h"

#include "image/MemoryImage.h"
#include "production/DatabaseLikeText.h"
#include "production/SerialCounter.h"
#include "production/setup/LineSetUp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace vetlis {

namespace {

constexpr int TotalsPixels = 22;
constexpr int ButtonPixels = 24;
// The rate moves with the clock even while no chip finishes.
constexpr int RateRefreshMs = 5000;

// At least four digits, padded with zeros: 0x7c gives "0x007c", while 0x12345 keeps its five.
// ParseAddress() reads the result back to the same number.
QString HexAddress(std::uint32_t address)
{
    return QString::asprintf("0x%04x", address);
}

// Takes hex after "0x" or "0X" and decimal otherwise, so "0x7c" and "124" both give 124. Text that
// is no number, and an address at or past ImageCapacity, gives 0; the caller gets no sign that the
// text was refused.
std::uint32_t ParseAddress(const QString& text)
{
    bool ok = false;
    // The ends are trimmed first, or a leading space would hide the "0x" and send a hex address
    // down the decimal branch.
    const QString trimmed = text.trimmed();
    const qulonglong value = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                 ? trimmed.mid(2).toULongLong(&ok, 16)
                                 : trimmed.toULongLong(&ok, 10);
    return ok && value < ImageCapacity ? static_cast<std::uint32_t>(value) : 0;
}

// The system name is added only where it differs from the label: label "USB Serial" on COM3 with
// programmer 7 reads "USB Serial (COM3) — программатор 7". A port that is remembered but unplugged
// has its system name for a label, so it reads "COM5 — нет в системе" without repeating itself.
QString PortText(const PortChoice& port, const QString& programmer)
{
    QString text = port.Label;
    if (port.Label != port.SystemName)
        text += QStringLiteral(" (%1)").arg(port.SystemName);
    if (!programmer.isEmpty())
        text += QStringLiteral(" — программатор ") + programmer;
    if (!port.Present)
        text += QStringLiteral(" — нет в системе");
    return text;
}

QLabel* TotalsLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    SetFontPixelSize(*label, TotalsPixels);
    return label;
}

// While the set-up opens; Space or the button gives it up.
QString OpeningText(const ProductionSettings& settings)
{
    // The counter is handed over only when numbering is on: a database left in the counter field
    // of an unnumbered job must not make the window say that it waits for one. The log counts
    // either way.
    return DatabaseNamed(settings.Numbered ? settings.CounterFile : QString(), settings.LogFile).isEmpty()
               ? QStringLiteral("Открываю файлы… [пробел — отмена]")
               : QStringLiteral("Жду базу данных… [пробел — отмена]");
}

QLineEdit* FileField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setMinimumWidth(160);
    return field;
}

// A counter or a log: a file, or a database whose password shows only while typed.
ConnectionField* RecordsField(QWidget* parent)
{
    auto* field = new ConnectionField(parent);
    field->setMinimumWidth(160);
    return field;
}

} // namespace

// The board and the store are held by reference and must outlive the window. When fixedPorts is
// given, those ports replace the ones found in the system: they are all ticked, the person cannot
// untick them, and their programmers are not written into the remembered ports.
ProductionWindow::ProductionWindow(ProductionBoard& board, QSettings& store,
                                   std::optional<QList<PortChoice>> fixedPorts, QWidget* parent)
    : QWidget(parent), board_(board), store_(store), fixedPorts_(std::move(fixedPorts))
{
    setWindowTitle(QStringLiteral("Ветлис — производство"));
    setWindowIcon(ApplicationIcon());

    tileGrid_ = new StationGrid(this);

    startStop_ = new QPushButton(this);
    startStop_->setObjectName(QStringLiteral("StartStop"));
    stopNow_ = new QPushButton(QStringLiteral("Стоп сразу"), this);
    stopNow_->setObjectName(QStringLiteral("StopNow"));
    stopNow_->setToolTip(QStringLiteral("Прервать запись микросхем, которые сейчас в работе"));
    for (QPushButton* button : {startStop_, stopNow_}) {
        SetFontPixelSize(*button, ButtonPixels);
        button->setMinimumHeight(48);
    }
    notices_ = new QLabel(this);
    notices_->setObjectName(QStringLiteral("Notices"));
    notices_->setWordWrap(true);
    notices_->setStyleSheet(QStringLiteral("color: #c0201a; font-weight: bold;"));
    SetFontPixelSize(*notices_, 18);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startStop_, 2);
    buttons->addWidget(stopNow_, 1);

    auto* board_column = new QVBoxLayout;
    board_column->addWidget(tileGrid_, 1);
    board_column->addWidget(MakeTotals());
    auto* factsRow = new QHBoxLayout;
    factsRow->addWidget(MakeFacts(), 1);
    showRejects_ = new QPushButton(this);
    showRejects_->setObjectName(QStringLiteral("ShowRejects"));
    // A click here leaves the keyboard focus where it was, normally on the start button.
    showRejects_->setFocusPolicy(Qt::NoFocus);
    showRejects_->hide();
    shiftBegan_ = new QLabel(this);
    shiftBegan_->setObjectName(QStringLiteral("ShiftBegan"));
    SetFontPixelSize(*shiftBegan_, 16);
    newShift_ = new QPushButton(QStringLiteral("Новая смена"), this);
    newShift_->setObjectName(QStringLiteral("NewShift"));
    newShift_->setToolTip(QStringLiteral("Обнулить итоги, график и список брака"));
    showPlot_ = new QPushButton(QStringLiteral("График"), this);
    showPlot_->setObjectName(QStringLiteral("ShowPlot"));
    showPlot_->setToolTip(QStringLiteral("Годных в час по программаторам за смену"));
    for (QPushButton* button : {newShift_, showPlot_}) {
        button->setFocusPolicy(Qt::NoFocus);
        // As wide as their words, whether or not the facts beside them show.
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    factsRow->addWidget(shiftBegan_);
    factsRow->addWidget(newShift_);
    factsRow->addWidget(showPlot_);
    factsRow->addWidget(showRejects_);
    plotWindow_ = new ShiftPlotWindow(this);
    // The plot is filled on each click before it appears, because UpdateShift() passes it by while
    // it is hidden. Show() hands it the shift; show() is Qt's own and makes it visible.
    connect(showPlot_, &QPushButton::clicked, this, [this] {
        plotWindow_->Show(board_.Shift());
        plotWindow_->show();
        plotWindow_->raise();
    });
    connect(newShift_, &QPushButton::clicked, this, [this] { AskForNewShift(); });
    connect(&board_, &ProductionBoard::ShiftUpdated, this, [this] { UpdateShift(); });
    board_column->addLayout(factsRow);
    rejectList_ = new RejectList(this);
    // The list needs no filling here: UpdateRejects() keeps it up to date even while it is hidden.
    connect(showRejects_, &QPushButton::clicked, this, [this] {
        rejectList_->show();
        rejectList_->raise();
    });
    connect(&board_, &ProductionBoard::RejectsUpdated, this, [this] { UpdateRejects(); });
    board_column->addWidget(notices_);
    board_column->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    // The set-up gets no stretch and the board column gets 1, so a wider window gives its extra
    // room to the tiles.
    layout->addWidget(MakeSetup());
    layout->addLayout(board_column, 1);

    connect(startStop_, &QPushButton::clicked, this, [this] { StartOrStop(); });
    connect(stopNow_, &QPushButton::clicked, this, [this] { emit StopNowRequested(); });
    // New stations mean a run has its own tiles. The flag has to drop before the rebuild, since
    // RebuildTiles() looks at it to choose between chosen ports and stations.
    connect(&board_, &ProductionBoard::StationsChanged, this, [this] {
        beforeStart_ = false;
        RebuildTiles();
    });
    // The facts follow each station update as well as the totals, because they show the last
    // number written.
    connect(&board_, &ProductionBoard::StationUpdated, this, [this](int station) {
        UpdateTile(station);
        UpdateFacts();
    });
    connect(&board_, &ProductionBoard::TotalsUpdated, this, [this] {
        UpdateTotals();
        UpdateFacts();
    });
    // Heard by whoever is at the other end of the floor.
    connect(&board_, &ProductionBoard::AlarmRaised, this, [] { QApplication::beep(); });
    connect(&board_, &ProductionBoard::NoticesUpdated, this,
            [this] { notices_->setText(board_.Notices().join(QLatin1Char('\n'))); });
    connect(&board_, &ProductionBoard::LineChanged, this, [this] { UpdateLine(); });
    auto* rate = new QTimer(this);
    // The shift goes with the totals, so an open plot also moves on with the clock.
    connect(rate, &QTimer::timeout, this, [this] {
        UpdateTotals();
        UpdateShift();
    });
    rate->start(RateRefreshMs);
    shiftKeeper_ = new ShiftKeeper(board_, ShiftFileBeside(store_), this);

    // The board's signals tell of changes, so the opening picture is drawn once by hand. It has to
    // come after MakeSetup(), MakeTotals() and MakeFacts(), whose widgets are written to here, and
    // after the plot window, which UpdateShift() asks whether it is visible.
    ShowSettings(LoadProductionSettings(store_));
    RebuildTiles();
    UpdateTotals();
    UpdateShift();
    UpdateLine();
    // Keys are delivered to the widget that has the focus, and a filter on the window alone would
    // not see those meant for its children. On the application it sees them all, and eventFilter()
    // sorts out the ones that belong here.
    qApp->installEventFilter(this);
    startStop_->setFocus();
}

ProductionWindow::~ProductionWindow()
{
    // The application outlives the window, so the filter is taken off before the window's own
    // state goes.
    qApp->removeEventFilter(this);
}

// Makes the whole form but fills in no settings; ShowSettings() does that afterwards. Every widget
// has a parent inside the group box, so Qt deletes them together with it. UpdateLine() locks the
// form by disabling that one box.
QWidget* ProductionWindow::MakeSetup()
{
    setup_ = new QGroupBox(QStringLiteral("Настройка"), this);
    auto* form = new QFormLayout(setup_);

    portList_ = new QListWidget(setup_);
    portList_->setObjectName(QStringLiteral("PortList"));
    portList_->setMinimumWidth(240);
    portList_->setMaximumHeight(140);
    form->addRow(QStringLiteral("Программаторы:"), portList_);
    // A tick changed between runs turns the tiles from the last run's stations back into a preview
    // of the chosen ports, until StationsChanged brings new stations. While the line is not idle
    // the stations keep their tiles.
    connect(portList_, &QListWidget::itemChanged, this, [this] {
        if (board_.Line() != LineState::Idle)
            return;
        beforeStart_ = true;
        RebuildTiles();
    });

    family_ = new QComboBox(setup_);
    family_->setObjectName(QStringLiteral("Family"));
    for (const ChipFamily& family : ChipFamilies())
        family_->addItem(QString::fromUtf8(family.Name));
    size_ = new QComboBox(setup_);
    size_->setObjectName(QStringLiteral("Size"));
    // activated comes only from the person's choice, not from setCurrentIndex(). Code that sets
    // the family therefore has to call FillSizeList() itself, as ShowSettings() and UseChip() do.
    connect(family_, &QComboBox::activated, this, [this](int index) { FillSizeList(index); });
    form->addRow(QStringLiteral("Семейство:"), family_);
    form->addRow(QStringLiteral("Объем:"), size_);

    imageFile_ = FileField(setup_);
    imageFile_->setObjectName(QStringLiteral("ImageFile"));
    auto* chooseImage = new QPushButton(QStringLiteral("Выбрать"), setup_);
    chooseImage->setObjectName(QStringLiteral("ChooseImage"));
    connect(chooseImage, &QPushButton::clicked, this, [this] { ChooseFile(*imageFile_, true); });
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(imageFile_, 1);
    imageRow->addWidget(chooseImage);
    form->addRow(QStringLiteral("Файл прошивки:"), imageRow);
    format_ = new QComboBox(setup_);
    format_->setObjectName(QStringLiteral("Format"));
    // The order matters: ShowSettings() sets index 0 for Intel HEX and 1 for anything else,
    // Settings() turns the index back into a format, and ChooseFile() matches it to the dialog's
    // filters.
    format_->addItems({QStringLiteral("Intel HEX"), QStringLiteral("Plain binary")});
    form->addRow(QStringLiteral("Формат файла:"), format_);

    numbered_ = new QGroupBox(QStringLiteral("Серийный номер в каждую микросхему"), setup_);
    numbered_->setObjectName(QStringLiteral("Numbered"));
    numbered_->setCheckable(true);
    // The set-up's rows keep their height on a tall screen; the room is left below them.
    numbered_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* serial = new QFormLayout(numbered_);
    serialAddress_ = new QLineEdit(numbered_);
    serialAddress_->setObjectName(QStringLiteral("SerialAddress"));
    serial->addRow(QStringLiteral("Адрес:"), serialAddress_);
    serialWidth_ = new QSpinBox(numbered_);
    serialWidth_->setObjectName(QStringLiteral("SerialWidth"));
    // The range starts with the limit of the first encoding, which is the one the byte order list
    // selects when it is filled below. That filling happens before its handler is connected, so
    // the limit has to be right from here.
    serialWidth_->setRange(1, LongestNumberField(NumberEncoding::LittleEndian));
    serialWidth_->setSuffix(QStringLiteral(" байт"));
    serial->addRow(QStringLiteral("Длина:"), serialWidth_);
    byteOrder_ = new QComboBox(numbered_);
    byteOrder_->setObjectName(QStringLiteral("ByteOrder"));
    // By the encodings' order: le, be, dec, hex.
    byteOrder_->addItems({QStringLiteral("младший байт первым"), QStringLiteral("старший байт первым"),
                          QStringLiteral("цифры 0–9 (ASCII)"), QStringLiteral("цифры 0–9, A–F (ASCII)")});
    // Unlike the preview's handler further down, this one listens to currentIndexChanged, so the
    // width's limit also follows an encoding set by ShowSettings(). An index of -1, when nothing
    // is selected, counts as the first encoding. Lowering the maximum cuts a longer width down to
    // it.
    connect(byteOrder_, &QComboBox::currentIndexChanged, this, [this](int index) {
        serialWidth_->setMaximum(LongestNumberField(static_cast<NumberEncoding>(std::max(index, 0))));
    });
    serial->addRow(QStringLiteral("Порядок байтов:"), byteOrder_);
    firstSerial_ = new QLineEdit(numbered_);
    firstSerial_->setObjectName(QStringLiteral("FirstSerial"));
    firstSerial_->setToolTip(QStringLiteral("Номер первой микросхемы, пока файла счётчика ещё нет"));
    serial->addRow(QStringLiteral("Первый номер:"), firstSerial_);
    serialStep_ = new QLineEdit(numbered_);
    serialStep_->setObjectName(QStringLiteral("SerialStep"));
    serial->addRow(QStringLiteral("Шаг:"), serialStep_);
    lastSerial_ = new QLineEdit(numbered_);
    lastSerial_->setObjectName(QStringLiteral("LastSerial"));
    lastSerial_->setPlaceholderText(QStringLiteral("без предела"));
    lastSerial_->setToolTip(QStringLiteral("Линия встаёт, когда номера до этого кончились (например, блок MAC-адресов)"));
    serial->addRow(QStringLiteral("Последний номер:"), lastSerial_);
    // Further fields in the command line's own spelling, so that a set-up
    // tried with vetlis-cli produce is typed here as it stands.
    moreFields_ = new QListWidget(numbered_);
    moreFields_->setObjectName(QStringLiteral("MoreFields"));
    // Room for about four rows and the frame: with a font 16 pixels high, 4 * 16 + 8 = 72 pixels.
    // A longer list scrolls.
    moreFields_->setMaximumHeight(4 * moreFields_->fontMetrics().height() + 8);
    // The set-up column keeps its width; long fields are read in the row's tooltip.
    moreFields_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    serial->addRow(QStringLiteral("Другие поля:"), moreFields_);
    newField_ = new QLineEdit(numbered_);
    newField_->setObjectName(QStringLiteral("NewField"));
    newField_->setPlaceholderText(QStringLiteral("--checksum 0x7f:sum8:0-0x7e"));
    newField_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    newField_->setToolTip(QStringLiteral("Как у vetlis-cli produce: --serial АДРЕС:ДЛИНА:ПЕРВЫЙ[:le|be|dec|hex] "
                                         "[--step N] [--last M], --records АДРЕС:ФАЙЛ, --checksum АДРЕС:ВИД:ОТ-ДО[:be]"));
    connect(newField_, &QLineEdit::returnPressed, this, [this] { AddField(); });
    auto* addField = new QPushButton(QStringLiteral("Добавить"), numbered_);
    addField->setObjectName(QStringLiteral("AddField"));
    connect(addField, &QPushButton::clicked, this, [this] { AddField(); });
    auto* removeField = new QPushButton(QStringLiteral("Убрать"), numbered_);
    removeField->setObjectName(QStringLiteral("RemoveField"));
    // Deleting a list item also takes it out of its list. With no row selected currentItem() is
    // null, and deleting null does nothing.
    connect(removeField, &QPushButton::clicked, this, [this] {
        delete moreFields_->currentItem();
        UpdateFieldsPreview();
    });
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(newField_, 1);
    fieldRow->addWidget(addField);
    fieldRow->addWidget(removeField);
    serial->addRow(fieldRow);
    fieldsPreview_ = new QLabel(numbered_);
    fieldsPreview_->setObjectName(QStringLiteral("FieldsPreview"));
    fieldsPreview_->setWordWrap(true);
    fieldsPreview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fieldsPreview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    serial->addRow(fieldsPreview_);
    // The preview waits until a field is left or Enter is pressed, so a half-typed address is not
    // previewed. setText() does not set this signal off, which is why ShowSettings() refreshes the
    // preview itself at its end.
    for (QLineEdit* field : {serialAddress_, firstSerial_, serialStep_, lastSerial_})
        connect(field, &QLineEdit::editingFinished, this, [this] { UpdateFieldsPreview(); });
    connect(serialWidth_, &QSpinBox::valueChanged, this, [this] { UpdateFieldsPreview(); });
    connect(byteOrder_, &QComboBox::activated, this, [this] { UpdateFieldsPreview(); });
    counterFile_ = RecordsField(numbered_);
    counterFile_->setObjectName(QStringLiteral("CounterFile"));
    auto* chooseCounter = new QPushButton(QStringLiteral("Выбрать"), numbered_);
    chooseCounter->setObjectName(QStringLiteral("ChooseCounter"));
    connect(chooseCounter, &QPushButton::clicked, this, [this] { ChooseFile(*counterFile_, false); });
    auto* counterRow = new QHBoxLayout;
    counterRow->addWidget(counterFile_, 1);
    counterRow->addWidget(chooseCounter);
    serial->addRow(QStringLiteral("Файл счётчика:"), counterRow);
    // The first number counts only until the counter file is made.
    numberingHint_ = new QLabel(numbered_);
    numberingHint_->setObjectName(QStringLiteral("NumberingContinues"));
    numberingHint_->setWordWrap(true);
    numberingHint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    serial->addRow(numberingHint_);
    connect(counterFile_, &QLineEdit::editingFinished, this, [this] {
        UpdateNumberingHint();
        UpdateFieldsPreview();
    });
    form->addRow(numbered_);

    logFile_ = RecordsField(setup_);
    logFile_->setObjectName(QStringLiteral("LogFile"));
    auto* chooseLog = new QPushButton(QStringLiteral("Выбрать"), setup_);
    chooseLog->setObjectName(QStringLiteral("ChooseLog"));
    connect(chooseLog, &QPushButton::clicked, this, [this] { ChooseFile(*logFile_, false); });
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(logFile_, 1);
    logRow->addWidget(chooseLog);
    form->addRow(QStringLiteral("Журнал:"), logRow);

    // One database keeps the numbers and chips of several products, each under its own name.
    counterName_ = new QLineEdit(setup_);
    counterName_->setObjectName(QStringLiteral("CounterName"));
    counterName_->setToolTip(QStringLiteral("Имя, под которым база данных ведёт номера и микросхемы этого изделия; "
                                            "у каждого изделия своё"));
    form->addRow(QStringLiteral("Нумерация в базе:"), counterName_);
    // textChanged, not editingFinished: the name's row must also follow text that was put in by
    // ShowSettings() or by the file dialog. The casts give the loop one common type for the two
    // fields.
    for (QLineEdit* field : {static_cast<QLineEdit*>(counterFile_), static_cast<QLineEdit*>(logFile_)})
        connect(field, &QLineEdit::textChanged, this, [this] { UpdateCounterNameRow(); });
    connect(numbered_, &QGroupBox::toggled, this, [this] {
        UpdateCounterNameRow();
        UpdateFieldsPreview();
    });
    connect(imageFile_, &QLineEdit::editingFinished, this, [this] { UpdateFieldsPreview(); });

    pauseAfterRejects_ = new QSpinBox(setup_);
    pauseAfterRejects_->setObjectName(QStringLiteral("PauseAfterRejects"));
    pauseAfterRejects_->setRange(0, LargestRejectsInARow);
    // Qt shows this text in place of the minimum, so 0 reads as "не ставить" and not as a number
    // of rejects.
    pauseAfterRejects_->setSpecialValueText(QStringLiteral("не ставить"));
    pauseAfterRejects_->setToolTip(QStringLiteral("Станция встаёт на паузу, когда столько микросхем подряд ушло в брак"));
    form->addRow(QStringLiteral("Пауза после\nбрака подряд:"), pauseAfterRejects_);
    return setup_;
}

// What the run writes and where its numbers stand, to be checked against the job's papers.
QWidget* ProductionWindow::MakeFacts()
{
    facts_ = new QLabel(this);
    facts_->setObjectName(QStringLiteral("RunFacts"));
    facts_->setWordWrap(true);
    // The tiles decide the column's width; the facts wrap within it.
    facts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    facts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetFontPixelSize(*facts_, 16);
    facts_->hide();
    return facts_;
}

// The run's facts and the last number written are two separate optionals, so either can show
// without the other. With neither, the label is hidden and takes no room in its row.
void ProductionWindow::UpdateFacts()
{
    QStringList lines;
    if (const std::optional<RunFacts>& facts = board_.Facts()) {
        lines.append(QStringLiteral("Прошивка: ") + facts->ImageName);
        // Eight hex digits with leading zeros, then upper case: 0x1a2b3c reads "CRC-32: 001A2B3C".
        // The label is in capitals already, so toUpper() changes only the digits.
        lines.append(QStringLiteral("CRC-32: %1").arg(facts->ImageCrc, 8, 16, QLatin1Char('0')).toUpper());
    }
    // The number never stands on a line of its own when the facts wrap.
    if (const auto last = board_.LastWritten())
        lines.append(QStringLiteral("Последний записан: №\u00a0%1").arg(*last));
    facts_->setText(lines.join(QStringLiteral("   ")));
    facts_->setVisible(!lines.isEmpty());
}

// The button is there only while the shift has rejects. The list is handed the rejects even when
// there are none, so that an open one empties too.
void ProductionWindow::UpdateRejects()
{
    const auto count = board_.Rejects().size();
    showRejects_->setText(QStringLiteral("Список брака (%1)").arg(count));
    showRejects_->setVisible(count > 0);
    rejectList_->Show(board_.Rejects());
}

void ProductionWindow::UpdateShift()
{
    shiftBegan_->setText(QStringLiteral("Смена с ") + board_.Shift().Began().toString(QStringLiteral("dd.MM HH:mm")));
    // A hidden plot is left as it is; the button that opens it fills it anew.
    if (plotWindow_->isVisible())
        plotWindow_->Show(board_.Shift());
}

// Only between runs: a run's chips belong to one shift.
void ProductionWindow::AskForNewShift()
{
    if (board_.Line() != LineState::Idle)
        return;
    // The question names the totals that will be lost, so they are read before the board starts
    // anew.
    const ShiftTally& shift = board_.Shift();
    const ShiftCounts totals = shift.Totals();
    const QString question =
        QStringLiteral("Начать новую смену? Итоги смены с %1 (годных: %2, брак: %3, прервано: %4), её график "
                       "и список брака обнулятся.")
            .arg(shift.Began().toString(QStringLiteral("dd.MM HH:mm")))
            .arg(totals.Passed)
            .arg(totals.Failed)
            .arg(totals.Interrupted);
    if (ShowRussianBox(question, BoxKind::Question) != BoxAnswer::Yes)
        return;
    // The order counts: the board is emptied first and the new shift saved after it; the other way
    // round the file would keep the old totals.
    board_.NewShift(QDateTime::currentDateTime());
    shiftKeeper_->SaveNow();
}

// The name counts only where a database keeps the records; a file has one product's numbers.
void ProductionWindow::UpdateCounterNameRow()
{
    // Only the three settings that bear on the choice are filled in, and UsesDatabase() decides,
    // so the rule is not written out a second time here. The row is greyed, not cleared: a name
    // typed earlier is still there when a database comes back.
    ProductionSettings records;
    records.Numbered = numbered_->isChecked();
    records.CounterFile = counterFile_->Typed().trimmed();
    records.LogFile = logFile_->Typed().trimmed();
    counterName_->setEnabled(UsesDatabase(records));
}

// Reads the whole form through Settings(), so it may run only once every set-up widget exists.
// With numbering off the text is emptied and the label hidden, which also removes an error that
// AddField() left in it.
void ProductionWindow::UpdateFieldsPreview()
{
    const ProductionSettings settings = Settings();
    fieldsPreview_->setText(settings.Numbered ? FieldsPreviewText(settings) : QString());
    fieldsPreview_->setVisible(settings.Numbered);
}

void ProductionWindow::AddFieldRow(const QString& text)
{
    // Given the list as its parent, the item adds itself to the end and belongs to the list from
    // then on.
    auto* item = new QListWidgetItem(text, moreFields_);
    item->setToolTip(text);
}

// A field that will not do is said at once, and stays in the box to be mended.
void ProductionWindow::AddField()
{
    const QString text = newField_->text().trimmed();
    if (text.isEmpty())
        return;
    // The parsed request serves only to find errors and is dropped afterwards: the row keeps the
    // text as typed, and Settings() passes it on in that form. ApplyText() answers with an empty
    // string when the field will do.
    FieldRequest check;
    if (const QString error = check.ApplyText(text); !error.isEmpty()) {
        // The error borrows the preview's label, so the next UpdateFieldsPreview() replaces it.
        fieldsPreview_->setText(QStringLiteral("Поле не подходит: %1.").arg(error));
        return;
    }
    AddFieldRow(text);
    newField_->clear();
    UpdateFieldsPreview();
}

void ProductionWindow::UpdateNumberingHint()
{
    const QString counter = counterFile_->text().trimmed();
    // A database is asked only off the window's thread, once the line starts.
    const std::optional<std::uint64_t> next =
        LooksLikeDatabase(counter) ? std::nullopt : NextNumberInCounterFile(counter);
    // No hint for a database, nor for a counter file that yields no next number; the label then
    // gives up its row.
    numberingHint_->setText(next ? QStringLiteral("Счётчик продолжит с № %1").arg(*next) : QString());
    numberingHint_->setVisible(next.has_value());
}

QWidget* ProductionWindow::MakeTotals()
{
    auto* totals = new QWidget(this);
    auto* row = new QHBoxLayout(totals);
    passed_ = TotalsLabel(totals);
    failed_ = TotalsLabel(totals);
    perHour_ = TotalsLabel(totals);
    nextSerial_ = TotalsLabel(totals);
    passed_->setObjectName(QStringLiteral("Passed"));
    failed_->setObjectName(QStringLiteral("Failed"));
    interrupted_ = TotalsLabel(totals);
    interrupted_->setObjectName(QStringLiteral("Interrupted"));
    interrupted_->setToolTip(QStringLiteral("Микросхемы, прерванные кнопкой «Стоп сразу»: не дописаны, их номера израсходованы"));
    perHour_->setObjectName(QStringLiteral("PerHour"));
    nextSerial_->setObjectName(QStringLiteral("NextSerial"));
    row->setSpacing(20);
    for (QLabel* label : {passed_, failed_, interrupted_, perHour_, nextSerial_})
        row->addWidget(label);
    row->addStretch(1);
    return totals;
}

// Puts settings into the widgets; Settings() is the way back. The order matters in places: the
// ports are remembered before tiles are drawn from them, a family's sizes are listed before one is
// picked, and the preview is worked out after the fields it reads.
void ProductionWindow::ShowSettings(const ProductionSettings& settings)
{
    remembered_ = settings.Ports;
    FillPortList(settings.Ports);
    family_->setCurrentIndex(settings.Chip.FamilyIndex);
    FillSizeList(settings.Chip.FamilyIndex);
    size_->setCurrentIndex(settings.Chip.SizeIndex);
    imageFile_->setText(settings.ImageFile);
    format_->setCurrentIndex(settings.Format == ImageFormat::IntelHex ? 0 : 1);
    numbered_->setChecked(settings.Numbered);
    serialAddress_->setText(HexAddress(settings.SerialAddress));
    // The width is set on both sides of the byte order because the spin box cuts a value to its
    // present maximum. Say the old order allows 8 bytes and the new one 16: a width of 12 becomes
    // 8 here, the new order raises the limit, and the second call brings 12 back.
    serialWidth_->setValue(settings.SerialWidth);
    byteOrder_->setCurrentIndex(static_cast<int>(settings.SerialEncoding));
    serialWidth_->setValue(settings.SerialWidth);
    firstSerial_->setText(QString::number(settings.FirstSerial));
    serialStep_->setText(QString::number(settings.SerialStep));
    lastSerial_->setText(settings.LastSerial ? QString::number(*settings.LastSerial) : QString());
    moreFields_->clear();
    for (const QString& field : settings.MoreFields)
        AddFieldRow(field);
    counterFile_->setText(settings.CounterFile);
    UpdateNumberingHint();
    logFile_->setText(settings.LogFile);
    counterName_->setText(settings.CounterName);
    UpdateCounterNameRow();
    pauseAfterRejects_->setValue(settings.PauseAfterRejects);
    UpdateFieldsPreview();
    // FillPortList() silences the list while it fills it, so the preview tiles have to be redrawn
    // by hand. A run's tiles come from its stations and are left alone.
    if (beforeStart_)
        RebuildTiles();
}

// Reads the form back into settings and changes nothing. An entry that cannot be read falls back
// to a usable value instead of stopping the caller, so the result may differ from what a field
// shows.
ProductionSettings ProductionWindow::Settings() const
{
    ProductionSettings settings;
    // Fixed ports are not put among the settings: the remembered ones are passed through
    // unchanged, so that saving does not replace the person's own ports with them.
    if (fixedPorts_) {
        settings.Ports = remembered_;
    } else {
        // Ticked rows only. The row's text is for reading, so the system name comes from the
        // item's data and the programmer's name from remembered_; a port ticked for the first time
        // has no programmer yet.
        for (int i = 0; i < portList_->count(); ++i) {
            const QListWidgetItem* item = portList_->item(i);
            if (item->checkState() != Qt::Checked)
                continue;
            const QString name = item->data(Qt::UserRole).toString();
            const auto known = std::find_if(remembered_.begin(), remembered_.end(),
                                            [&](const LinePort& port) { return port.SystemName == name; });
            settings.Ports.append({name, known != remembered_.end() ? known->Programmer : QString()});
        }
    }
    settings.Chip = {family_->currentIndex(), size_->currentIndex()};
    settings.ImageFile = imageFile_->text().trimmed();
    settings.Format = FormatFromListIndex(format_->currentIndex());
    settings.Numbered = numbered_->isChecked();
    settings.SerialAddress = ParseAddress(serialAddress_->text());
    settings.SerialWidth = serialWidth_->value();
    settings.SerialEncoding = static_cast<NumberEncoding>(std::max(byteOrder_->currentIndex(), 0));
    bool ok = false;
    const qulonglong first = firstSerial_->text().trimmed().toULongLong(&ok);
    // Empty or unreadable text gives the first number of default settings.
    settings.FirstSerial = ok ? first : ProductionSettings{}.FirstSerial;
    const qulonglong step = serialStep_->text().trimmed().toULongLong(&ok);
    // A step of 0 would give every chip the same number, so 0 becomes 1, as does text that is no
    // number.
    settings.SerialStep = ok && step >= 1 ? step : 1;
    const qulonglong last = lastSerial_->text().trimmed().toULongLong(&ok);
    // An empty field means no last number, as its placeholder says; text that is no number reads
    // the same way.
    settings.LastSerial = ok ? std::optional<std::uint64_t>(last) : std::nullopt;
    for (int i = 0; i < moreFields_->count(); ++i)
        settings.MoreFields.append(moreFields_->item(i)->text());
    // Both fields are read through Typed(), because the text they show can leave out a database's
    // password.
    settings.CounterFile = counterFile_->Typed().trimmed();
    settings.LogFile = logFile_->Typed().trimmed();
    // An empty name leaves the default one that the settings were made with.
    if (const QString name = counterName_->text().trimmed(); !name.isEmpty())
        settings.CounterName = name;
    settings.PauseAfterRejects = pauseAfterRejects_->value();
    return settings;
}

// For settings that hold for this window only: once keepSaved_ is set, SaveSettings() leaves the
// store untouched, and nothing here clears it again. The next window opens with what was saved
// before.
void ProductionWindow::StartWith(const ProductionSettings& settings)
{
    keepSaved_ = true;
    ShowSettings(settings);
}

// Changes the chip and leaves the rest of the form alone. The size is set last, because refilling
// the list loses the earlier choice.
void ProductionWindow::UseChip(const ChipChoice& chip)
{
    family_->setCurrentIndex(chip.FamilyIndex);
    FillSizeList(chip.FamilyIndex);
    size_->setCurrentIndex(chip.SizeIndex);
}

// What the preview tiles are drawn from: the fixed ports as given, or the ticked rows. A row keeps
// its system name under UserRole and its label under UserRole + 1, and both are needed to make the
// port again.
QList<PortChoice> ProductionWindow::ChosenPorts() const
{
    if (fixedPorts_)
        return *fixedPorts_;
    QList<PortChoice> chosen;
    for (int i = 0; i < portList_->count(); ++i) {
        const QListWidgetItem* item = portList_->item(i);
        if (item->checkState() == Qt::Checked)
            chosen.append({item->data(Qt::UserRole + 1).toString(), item->data(Qt::UserRole).toString()});
    }
    return chosen;
}

void ProductionWindow::FillPortList(const QList<LinePort>& remembered)
{
    // Filled, not ticked by the person: the tiles of a run stay as they are.
    const QSignalBlocker filling(portList_);
    // The old rows go with their ticks; the new ticks come from the remembered ports alone.
    portList_->clear();
    QList<PortChoice> ports = fixedPorts_ ? *fixedPorts_ : AvailablePorts();
    // A programmer used last time stays on the list while its adapter is unplugged.
    for (const LinePort& port : remembered) {
        const bool listed = std::any_of(ports.begin(), ports.end(),
                                        [&](const PortChoice& p) { return p.SystemName == port.SystemName; });
        // An unplugged port has only its system name to show, so that serves as the label too, and
        // false marks it as absent. With fixed ports nothing is added, or the person's own ports
        // would mix with them.
        if (!listed && !fixedPorts_)
            ports.append({port.SystemName, port.SystemName, false});
    }
    for (const PortChoice& port : ports) {
        const auto known = std::find_if(remembered.begin(), remembered.end(),
                                        [&](const LinePort& p) { return p.SystemName == port.SystemName; });
        auto* item = new QListWidgetItem(PortText(port, known != remembered.end() ? known->Programmer : QString()),
                                         portList_);
        item->setData(Qt::UserRole, port.SystemName);
        item->setData(Qt::UserRole + 1, port.Label);
        item->setToolTip(port.Description);
        // Fixed ports are all ticked, others only when remembered. Taking the checkable flag away
        // below leaves the tick in view but stops the person from changing it.
        item->setCheckState(fixedPorts_ || known != remembered.end() ? Qt::Checked : Qt::Unchecked);
        if (fixedPorts_)
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
}

// Adding to an empty combo box selects its first entry, so the first size stands chosen after
// this. A caller that wants another size sets it afterwards.
void ProductionWindow::FillSizeList(int familyIndex)
{
    size_->clear();
    for (const ChipEntry& entry : ChipSizes(familyIndex))
        size_->addItem(QString::fromUtf8(entry.Name));
}

// The main window's file dialog: it opens only in an ordinary folder, and takes
// a name that does not exist yet (a new counter or log).
void ProductionWindow::ChooseFile(QLineEdit& field, bool image)
{
    AtHandlerBoundary([&] {
        FileDialog dialog;
        dialog.FileName = field.text().trimmed();
        if (image) {
            // The dialog counts its filters from 1 and the format list from 0: "Plain binary",
            // index 1, is filter 2. The way back below takes the 1 off again, so a filter changed
            // in the dialog also changes the format.
            dialog.FilterIndex = format_->currentIndex() + 1;
        } else {
            dialog.Filter = QStringLiteral("*");
            dialog.FilterIndex = 1;
        }
        if (dialog.Choose(this)) {
            field.setText(dialog.FileName);
            if (image)
                format_->setCurrentIndex(dialog.FilterIndex - 1);
        }
    });
}

// Throws the old tiles away and makes new ones, either for the chosen ports or for the board's
// stations. For stations, a tile's place in tiles_ is its station number, which UpdateTile() and
// the click handlers rely on.
void ProductionWindow::RebuildTiles()
{
    for (StationTileWidget* tile : tiles_)
        delete tile;
    tiles_.clear();
    if (beforeStart_)
        return ShowChosenProgrammers();
    const int count = static_cast<int>(board_.Stations().size());
    for (int station = 0; station < count; ++station) {
        auto* tile = new StationTileWidget(tileGrid_->Board());
        // The station number is copied into the handler. It stays right for as long as the tile
        // lives, since new stations bring new tiles.
        connect(tile, &StationTileWidget::ActionClicked, this,
                [this, station](TileAction action) { ActOnTile(station, action); });
        tiles_.push_back(tile);
    }
    tileGrid_->SetTiles({tiles_.begin(), tiles_.end()});
    // Filled in a second pass, once tiles_ is complete: UpdateTile() finds its widget there by
    // number.
    for (int station = 0; station < count; ++station)
        UpdateTile(station);
}

// Before the line starts, and once another programmer is chosen, a tile for
// each programmer that will run: the supervisor sees the line as it will be.
void ProductionWindow::ShowChosenProgrammers()
{
    // Runs from RebuildTiles(), which has just emptied tiles_. The tiles' clicks are not
    // connected, as there is no station yet for an action to reach.
    for (const PortChoice& port : ChosenPorts()) {
        StationTile tile;
        tile.Port = port.Label;
        const auto known = std::find_if(remembered_.begin(), remembered_.end(),
                                        [&](const LinePort& p) { return p.SystemName == port.SystemName; });
        // The name is the one that answered on this port earlier; a port with none remembered
        // keeps the tile's default.
        if (known != remembered_.end())
            tile.Programmer = known->Programmer;
        auto* widget = new StationTileWidget(tileGrid_->Board());
        widget->Show(BeforeStart(tile));
        tiles_.push_back(widget);
    }
    tileGrid_->SetTiles({tiles_.begin(), tiles_.end()});
}

void ProductionWindow::UpdateTile(int station)
{
    // Before the start the tiles stand for ports, in the list's order, and a station's number
    // could pick the wrong one. An update from the last run's stations is therefore dropped.
    if (beforeStart_)
        return;
    if (station < 0 || station >= static_cast<int>(tiles_.size()))
        return;
    tiles_[static_cast<std::size_t>(station)]->Show(board_.View(station));
    RememberProgrammer(station);
}

// Pausing, resuming and accepting a programmer concern the running line and go out as signals.
// Acknowledging goes straight to the board.
void ProductionWindow::ActOnTile(int station, TileAction action)
{
    switch (action) {
    case TileAction::None: break;
    case TileAction::Pause: emit StationPauseRequested(station, true); break;
    case TileAction::Resume: emit StationPauseRequested(station, false); break;
    case TileAction::Acknowledge: board_.Acknowledge(station); break;
    case TileAction::AcceptProgrammer: emit ProgrammerAccepted(station); break;
    }
}

// The programmer that answered on a port is named beside it in the set-up
// from now on, this run and the next.
void ProductionWindow::RememberProgrammer(int station)
{
    // The number is not checked here; UpdateTile() has compared it with the tiles, which are made
    // one for each station.
    const StationTile& tile = board_.Stations()[static_cast<std::size_t>(station)];
    // Nothing to remember until a programmer has given its name, and fixed ports are not among the
    // remembered ones.
    if (tile.Programmer.isEmpty() || fixedPorts_)
        return;
    for (LinePort& port : remembered_) {
        if (port.SystemName == tile.SystemName && port.Programmer != tile.Programmer) {
            port.Programmer = tile.Programmer;
            FillPortList(remembered_);
            SaveSettings();
        }
    }
}

void ProductionWindow::UpdateTotals()
{
    const ProductionTotals& totals = board_.Totals();
    // The counts belong to the shift and may span several runs; the next number comes from the
    // board's totals.
    const ShiftCounts shift = board_.Shift().Totals();
    passed_->setText(QStringLiteral("Годных: %1").arg(shift.Passed));
    failed_->setText(QStringLiteral("Брак: %1").arg(shift.Failed));
    interrupted_->setText(QStringLiteral("Прервано: %1").arg(shift.Interrupted));
    const auto rate = board_.ChipsPerHour();
    // A dash, not 0, where the board has no rate to give: 0 would read as a line that makes
    // nothing.
    perHour_->setText(QStringLiteral("В час: %1").arg(rate ? QString::number(*rate) : QStringLiteral("—")));
    // Hidden, not left standing, when there is no next number, so that an old one is not taken for
    // the present one.
    nextSerial_->setVisible(totals.NextSerial.has_value());
    if (totals.NextSerial)
        nextSerial_->setText(QStringLiteral("Следующий №: %1").arg(*totals.NextSerial));
}

// Sets every control to the line's state. The form is open only while the line is idle, so during
// a run Settings() still gives what the run was started with; OpeningText() counts on that.
void ProductionWindow::UpdateLine()
{
    const LineState line = board_.Line();
    setup_->setEnabled(line == LineState::Idle);
    startStop_->setText(line == LineState::Idle      ? QStringLiteral("Пуск [пробел]")
                        : line == LineState::Opening ? OpeningText(Settings())
                        : line == LineState::Running ? QStringLiteral("Стоп [пробел]")
                                                     : QStringLiteral("Останавливается…"));
    // While the line stops, "Стоп сразу" is the one button of the two that still works, for
    // whoever will not wait for the chips in hand. While it opens it is the other way round, and
    // the start button cancels.
    startStop_->setEnabled(line != LineState::Stopping);
    stopNow_->setEnabled(line == LineState::Running || line == LineState::Stopping);
    newShift_->setEnabled(line == LineState::Idle);
    // A run moves the counter on, so the hint is read again once the line is idle.
    if (line == LineState::Idle)
        UpdateNumberingHint();
    // The second half of closeEvent(): the close put off there happens now. A zero timer runs it
    // from the event loop, after the handlers of this change have returned, and closeEvent() then
    // finds the line idle.
    if (line == LineState::Idle && closeWhenIdle_)
        QTimer::singleShot(0, this, &QWidget::close);
    // The set-up comes and goes with the line: the focus goes back to the
    // button the line is run with, never into a field where Space is typed.
    (startStop_->isEnabled() ? startStop_ : stopNow_)->setFocus();
}

// Shared by the button and by Space. Space comes here past the button, even when the button is
// disabled, so each state has to be handled, Stopping included, where nothing is done.
void ProductionWindow::StartOrStop()
{
    switch (board_.Line()) {
    case LineState::Idle:
        // Saved before the request goes out, so the settings are in the store, and remembered_ is
        // up to date, when the line starts to open.
        SaveSettings();
        emit StartRequested();
        break;
    case LineState::Opening:
    case LineState::Running:
        // During Opening the same request gives the set-up up; the button's text then says so.
        emit StopRequested();
        break;
    case LineState::Stopping:
        break;
    }
}

void ProductionWindow::SaveSettings()
{
    ProductionSettings settings = Settings();
    // From here on the remembered ports are the ticked ones, so a port that was unticked also
    // loses its programmer's name. The list is updated even when keepSaved_ bars writing to the
    // store.
    remembered_ = settings.Ports;
    if (!keepSaved_)
        SaveProductionSettings(store_, settings);
}

// Space starts and stops from anywhere in the window, except in a text field,
// where it is typed. Nowhere else does it do what it would: tick a port, open
// a file dialog, press the button that has the focus. A held key starts or
// stops once.
bool ProductionWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // Both event types let through above carry a QKeyEvent, which the cast relies on. Space with
    // Shift, Ctrl or another modifier is left to the widget.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
        return false;
    // An application filter is also shown keys meant for objects that are not widgets and for
    // other windows, a dialog among them. Those pass through untouched.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    // A read-only field types nothing, so Space works there as it does elsewhere in the window.
    if (const auto* field = qobject_cast<QLineEdit*>(widget); field && !field->isReadOnly())
        return false;
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        StartOrStop();
    // Repeats and releases are swallowed too, though they start nothing: a button clicks when
    // Space is released, so letting the release through could press the one that has the focus.
    return true;
}

// An idle line lets the window close at once, after the settings and the shift are saved.
// Otherwise the close is refused, the line is asked to stop, and UpdateLine() closes the window
// when the line comes to rest, which leads back here by the idle way.
void ProductionWindow::closeEvent(QCloseEvent* event)
{
    if (board_.Line() == LineState::Idle) {
        SaveSettings();
        shiftKeeper_->SaveNow();
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    // Already waiting for the line to stop: a second try at closing neither asks again nor sends
    // another stop.
    if (closeWhenIdle_)
        return;
    // The chips in the sockets are finished and recorded first, as Stop does;
    // while the person decides, no new chip starts. The stop goes out before the
    // hold is let go, so no chip starts in between.
    bool closing = true;
    // With no chip in progress there is nothing to lose, so the line is stopped without a
    // question.
    if (board_.ChipsInProgress()) {
        emit HoldRequested(true);
        closing = ShowRussianBox(QStringLiteral("Микросхемы ещё в работе. Дописать их, остановить линию и закрыть окно?"),
                               BoxKind::Question)
                == BoxAnswer::Yes;
    }
    if (closing) {
        closeWhenIdle_ = true;
        // The line may have moved on while the question was open, so its state is read again; one
        // that is already stopping is not asked twice.
        if (board_.Line() == LineState::Running || board_.Line() == LineState::Opening)
            emit StopRequested();
    }
    // Sent whatever the answer was: after a "no" the line must go on taking chips.
    emit HoldRequested(false);
}

} // namespace vetlis
