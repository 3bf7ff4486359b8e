/*
 * Joins the document, the hex view, the list of differences and the chip operations in one window.
 * User choices arrive as actions and list signals; edits go to the document, whose signals bring
 * back checksums, the modified mark and the differences. An operation starts in Run(), which locks
 * the choices, sets running_ and hands a job to the operation thread; the job talks to the user
 * through a RelayedUi, and OperationFinished() applies the result and unlocks. running_ stays set
 * for that whole span and keeps a second job from starting.
 */
#include "BufferWindow.h"

#include "AppIcon.h"
#include "AppState.h"
#include "BufferFiles.h"
#include "DemoProgrammer.h"
#include "DifferencesModel.h"
#include "ErrorBox.h"
#include "HandlerBoundary.h"
#include "HexText.h"
#include "HexView.h"
#include "MessageBoxes.h"
#include "ui_BufferWindow.h"

#include "chip/Messages.h"
#include "chip/PartNames.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <limits>

namespace vetlis {

namespace {

constexpr int RecentFilesKept = 8;
constexpr int IntelHexItem = 0;
constexpr int GapsKeptItem = 1;
const QString FileFilter = QStringLiteral("Intel HEX (*.hex *.ihx);;Plain binary (*.bin);;Все файлы (*)");

QSettings Store()
{
    return QSettings(QStringLiteral("vetlis"), QStringLiteral("vetlis"));
}

QString HexAddress(std::uint32_t address)
{
    return QStringLiteral("0x%1").arg(address, 4, 16, QLatin1Char('0'));
}

} // namespace

// ports_ is filled by calling findPorts_, so findPorts_ must be declared before it: members are
// initialised in the order of their declaration. The document is created here too, before the body
// attaches the hex view and the model to it.
BufferWindow::BufferWindow(AppState& state, PortFinder findPorts, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::BufferWindow>()), state_(state),
      findPorts_(std::move(findPorts)), ports_(findPorts_()), document_(std::make_unique<BufferDocument>())
{
    ui->setupUi(this);
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    ui->hexView->SetDocument(document_.get());
    // The hex view as wide as its columns; the list of differences gets the rest.
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 1);
    ui->splitter->setSizes({ui->hexView->sizeHint().width(), width() - ui->hexView->sizeHint().width()});
    differences_ = new DifferencesModel(*document_, this);
    ui->differencesList->setModel(differences_);
    ui->differencesList->header()->setStretchLastSection(true);

    for (const ChipFamily& family : ChipFamilies())
        ui->familyList->addItem(QString::fromUtf8(family.Name));
    for (const PortChoice& port : ports_)
        ui->portList->addItem(port.Label);
    ui->formatList->setCurrentIndex(IntelHexItem);

    checksumsLabel_ = new QLabel(this);
    checksumsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_ = new QProgressBar(this);
    progress_->setFixedWidth(160);
    progress_->setTextVisible(false);
    progress_->hide();
    statusBar()->addPermanentWidget(checksumsLabel_);
    statusBar()->addPermanentWidget(progress_);

    MakeActions();
    ConnectLists();
    // The families are listed by now, and the document's signals are connected to the window only
    // below, so this first choice does not reach those handlers; ShowChecksums() further down
    // shows its result.
    SetChip({0, 6});

    connect(document_.get(), &BufferDocument::BytesChanged, this, [this] {
        ShowChecksums();
        setWindowModified(document_->HasUnsavedEdits());
    });
    connect(document_.get(), &BufferDocument::Reset, this, [this] {
        ShowChecksums();
        setWindowModified(document_->HasUnsavedEdits());
    });
    connect(document_.get(), &BufferDocument::DifferencesChanged, this, [this] { ShowDifferences(); });
    connect(ui->hexView, &HexView::SelectionChanged, this, [this] { ShowChecksums(); });
    connect(ui->hexView, &HexView::CursorMoved, this, [this](std::uint32_t address) {
        statusBar()->showMessage(tr("Адрес %1").arg(HexAddress(address)));
    });
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(ui->differencesList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // While an operation runs the button stays off; HoldChoices() turns it on
                // afterwards if a range is chosen.
                ui->takeChipBytesButton->setEnabled(current.isValid() && !running_);
                // The cursor goes to the range, unselected, so that its marks stay in sight.
                if (current.isValid())
                    ui->hexView->GoTo(ChosenDifference().Address);
            });
    connect(ui->differencesList, &QTreeView::activated, this, [this] { ui->hexView->setFocus(); });
    connect(ui->takeChipBytesButton, &QPushButton::clicked, this, [this] { TakeChipBytes(); });

    ShowFileName();
    ShowChecksums();
    // The size of the form, or what the screen has room for at its scale.
    if (!restoreGeometry(Store().value(QStringLiteral("buffer/geometry")).toByteArray()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            resize(size().boundedTo(screen->availableSize() * 9 / 10));
    ui->hexView->setFocus();
    operations_ = std::make_unique<OperationThread>(state_.port);
    connect(operations_.get(), &OperationThread::Finished, this,
            [this](const QString& error) { OperationFinished(error); });
}

// Order matters here. A running job still uses this window through *running_, so it is asked to
// stop first and events are processed until OperationFinished() has cleared running_. Then what
// looks at the document is detached, since members are destroyed before the child widgets, which
// QWidget's destructor deletes.
BufferWindow::~BufferWindow()
{
    if (running_)
        running_->RequestStop();
    while (running_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The widgets go after the document, which is a member: they must not
    // look at it meanwhile.
    ui->differencesList->setModel(nullptr);
    delete differences_;
    ui->hexView->SetDocument(nullptr);
    disconnect(document_.get(), nullptr, this, nullptr);
}

HexView& BufferWindow::View()
{
    return *ui->hexView;
}

// Builds one action owned by the window. The name becomes the object name by which Action() finds
// it, and run is moved into the connection, where AtHandlerBoundary() gets it. Putting the action
// in a menu or a toolbar is left to the caller.
QAction* BufferWindow::MakeAction(const char* name, const QString& text, const QKeySequence& keys,
                                  std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { AtHandlerBoundary(run); });
    return action;
}

QAction* BufferWindow::Action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

// Besides filling the menus, this sorts actions into the groups HoldChoices() switches:
// editActions_ change the buffer, operationActions_ start a job, and stopAction_ works the other
// way round.
void BufferWindow::MakeActions()
{
    QMenu* file = menuBar()->addMenu(tr("&Файл"));
    editActions_.append(MakeAction("open", tr("&Открыть..."), QKeySequence::Open, [this] { OpenClicked(); }));
    file->addAction(editActions_.back());
    recentMenu_ = file->addMenu(tr("&Недавние файлы"));
    file->addAction(MakeAction("save", tr("&Сохранить"), QKeySequence::Save, [this] { Save(); }));
    file->addAction(MakeAction("saveAs", tr("Сохранить &как..."), QKeySequence::SaveAs, [this] { SaveAs(); }));
    file->addSeparator();
    file->addAction(MakeAction("close", tr("&Закрыть"), QKeySequence::Quit, [this] { close(); }));
    FillRecentMenu();

    QMenu* edit = menuBar()->addMenu(tr("&Правка"));
    // QUndoStack keeps the text and enabled state of these two in step with its history; the
    // pointers are kept so that HoldChoices() can override that during an operation.
    QAction* undo = undoAction_ = document_->UndoStack().createUndoAction(this, tr("&Отменить"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = redoAction_ = document_->UndoStack().createRedoAction(this, tr("&Повторить"));
    // The system's own redo keys, and Ctrl+Shift+Z wherever they are others.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo->setShortcuts(redoKeys);
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    edit->addAction(MakeAction("copy", tr("&Копировать"), QKeySequence::Copy, [this] { ui->hexView->Copy(); }));
    editActions_.append(MakeAction("paste", tr("&Вставить"), QKeySequence::Paste, [this] {
        if (!ui->hexView->Paste())
            statusBar()->showMessage(tr("В буфере обмена нет байтов для вставки"));
    }));
    edit->addAction(editActions_.back());
    edit->addAction(MakeAction("selectAll", tr("Выделить &всё"), QKeySequence::SelectAll,
                               [this] { ui->hexView->Select({0, document_->ChipSize()}); }));
    editActions_.append(MakeAction("fill", tr("&Заполнить выделенное..."), QKeySequence(Qt::CTRL | Qt::Key_L),
                                   [this] { FillSelection(); }));
    edit->addAction(editActions_.back());
    edit->addSeparator();
    edit->addAction(MakeAction("goTo", tr("&Перейти к адресу..."), QKeySequence(Qt::CTRL | Qt::Key_G), [this] { GoToAddress(); }));
    // This entry asks for a pattern each time; the next two reuse the last one and ask only when
    // there is none.
    edit->addAction(MakeAction("find", tr("&Найти..."), QKeySequence::Find,
                               [this] { Find(BufferDocument::Direction::Forward, true); }));
    edit->addAction(MakeAction("findNext", tr("Найти &далее"), QKeySequence(Qt::Key_F3),
                               [this] { Find(BufferDocument::Direction::Forward, false); }));
    edit->addAction(MakeAction("findPrevious", tr("Найти &назад"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                               [this] { Find(BufferDocument::Direction::Backward, false); }));

    QMenu* chip = menuBar()->addMenu(tr("&Микросхема"));
    // Adds one operation to the menu, the toolbar and operationActions_ at once. It captures
    // locals by reference and so must not outlive this function.
    const auto operation = [&](const char* name, const QString& text, const QKeySequence& keys,
                               std::function<void()> run) {
        QAction* action = MakeAction(name, text, keys, std::move(run));
        chip->addAction(action);
        ui->toolBar->addAction(action);
        operationActions_.append(action);
        return action;
    };
    operation("identify", tr("&Опознать программатор"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] { Identify(); });
    operation("read", tr("&Прочитать"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] { ReadChipIntoBuffer(); });
    // Not Ctrl+W, which closes windows elsewhere: a slip must not write a chip.
    operation("write", tr("&Записать"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] { WriteBuffer(); });
    operation("compare", tr("&Сравнить"), QKeySequence(Qt::CTRL | Qt::Key_K), [this] { CompareWithChip(); });
    operation("erase", tr("С&тереть"), QKeySequence(), [this] { EraseChipAsked(); });
    operation("blankCheck", tr("Проверить &чистоту"), QKeySequence(Qt::CTRL | Qt::Key_B), [this] { BlankCheck(); });
    chip->addSeparator();
    ui->toolBar->addSeparator();
    stopAction_ = MakeAction("stop", tr("С&топ"), QKeySequence(Qt::Key_Escape), [this] { Stop(); });
    stopAction_->setEnabled(false);
    chip->addAction(stopAction_);
    ui->toolBar->addAction(stopAction_);
    chip->addSeparator();
    everyPageAction_ = new QAction(tr("Записывать &все страницы"), this);
    everyPageAction_->setObjectName(QStringLiteral("everyPage"));
    everyPageAction_->setCheckable(true);
    chip->addAction(everyPageAction_);

    QMenu* view = menuBar()->addMenu(tr("&Вид"));
    view->addAction(MakeAction("nextDifference", tr("&Следующее различие"), QKeySequence(Qt::Key_F8),
                               [this] { NextDifference(true); }));
    view->addAction(MakeAction("previousDifference", tr("&Предыдущее различие"), QKeySequence(Qt::SHIFT | Qt::Key_F8),
                               [this] { NextDifference(false); }));
    view->addSeparator();
    auto* pages = new QActionGroup(this);
    QAction* latin1 = MakeAction("latin1", tr("Текст в &Latin-1"), QKeySequence(),
                                 [this] { ui->hexView->SetCodePage(CodePage::Latin1); });
    QAction* cyrillic = MakeAction("windows1251", tr("Текст в &Windows-1251"), QKeySequence(),
                                   [this] { ui->hexView->SetCodePage(CodePage::Windows1251); });
    for (QAction* page : {latin1, cyrillic}) {
        page->setCheckable(true);
        pages->addAction(page);
        view->addAction(page);
    }
    // setChecked() sends toggled but not triggered, so the view is told its code page separately.
    // The handler that stores the choice is connected afterwards, so restoring it writes nothing.
    const bool cyrillicKept = Store().value(QStringLiteral("buffer/codePage")).toString() == QLatin1String("1251");
    (cyrillicKept ? cyrillic : latin1)->setChecked(true);
    ui->hexView->SetCodePage(cyrillicKept ? CodePage::Windows1251 : CodePage::Latin1);
    // The group is exclusive, so watching one action is enough: choosing Latin-1 switches this one
    // off and stores latin1.
    connect(cyrillic, &QAction::toggled, this, [](bool on) {
        Store().setValue(QStringLiteral("buffer/codePage"), on ? QStringLiteral("1251") : QStringLiteral("latin1"));
    });
}

void BufferWindow::ConnectLists()
{
    // activated comes from a choice by the user, not from setCurrentIndex(), so SetChip() can move
    // these lists without running the handlers.
    connect(ui->familyList, &QComboBox::activated, this, [this] {
        SelectFamily(state_.chip, ui->familyList->currentIndex());
        FillSizeList();
        document_->SetChipSize(state_.chip.ChipSize);
    });
    connect(ui->sizeList, &QComboBox::activated, this, [this] {
        SelectSize(state_.chip, ui->familyList->currentIndex(), ui->sizeList->currentIndex());
        document_->SetChipSize(state_.chip.ChipSize);
    });
    connect(ui->sizeList->lineEdit(), &QLineEdit::editingFinished, this, [this] { SizeTyped(); });
    connect(ui->portList, &PortComboBox::AboutToOpen, this, [this] { RefreshPortList(); });
    connect(ui->formatList, &QComboBox::activated, this, [this] { FormatChosen(); });
    connect(ui->gapsList, &QComboBox::activated, this,
            [this](int index) { document_->SetGapsKeptFromChip(index == GapsKeptItem); });
}

// Sets the lists, state_.chip and the document's chip size together. The family goes first,
// because FillSizeList() reads it from the list and resets the size to the first entry; only then
// can SizeIndex be set.
void BufferWindow::SetChip(ChipChoice chip)
{
    ui->familyList->setCurrentIndex(chip.FamilyIndex);
    SelectFamily(state_.chip, chip.FamilyIndex);
    FillSizeList();
    ui->sizeList->setCurrentIndex(chip.SizeIndex);
    SelectSize(state_.chip, chip.FamilyIndex, chip.SizeIndex);
    document_->SetChipSize(state_.chip.ChipSize);
}

void BufferWindow::FillSizeList()
{
    ui->sizeList->clear();
    for (const ChipEntry& entry : ChipSizes(ui->familyList->currentIndex()))
        ui->sizeList->addItem(QString::fromUtf8(entry.Name));
    ui->sizeList->setCurrentIndex(0);
}

void BufferWindow::SizeTyped()
{
    const QString typed = ui->sizeList->currentText().trimmed();
    const int family = ui->familyList->currentIndex();
    // editingFinished also comes when the field merely loses focus. If the text is the chosen
    // entry's and that entry's size is in force, there is nothing to do; without this test, each
    // pass through the field would set the chip anew.
    if (typed == ui->sizeList->itemText(ui->sizeList->currentIndex()) &&
        ChipSizes(family)[static_cast<std::size_t>(ui->sizeList->currentIndex())].Size == state_.chip.ChipSize)
        return;
    // A part name may name another family: the lists follow it.
    SizeResolution size = ResolveSize(typed, family);
    if (!size.Chip)
        size = ResolveSize(typed, std::nullopt);
    if (!size.Chip) {
        statusBar()->showMessage(tr("Нет такой микросхемы: «%1»").arg(typed));
        ui->sizeList->setEditText(ui->sizeList->itemText(ui->sizeList->currentIndex()));
        return;
    }
    SetChip(*size.Chip);
    statusBar()->showMessage(tr("Микросхема %1, %2 байт").arg(PartName(*size.Chip)).arg(state_.chip.ChipSize));
}

void BufferWindow::RefreshPortList()
{
    // Read before ports_ is replaced, as the row only has meaning against the old list. The port
    // is found again by its system name; if it is gone, the first entry is chosen.
    const QString chosen = ChosenPortName();
    ports_ = findPorts_();
    ui->portList->clear();
    int index = 0;
    for (qsizetype i = 0; i < ports_.size(); ++i) {
        ui->portList->addItem(ports_.at(i).Label);
        if (ports_.at(i).SystemName == chosen)
            index = static_cast<int>(i);
    }
    ui->portList->setCurrentIndex(index);
}

QString BufferWindow::ChosenPortName() const
{
    return ports_.value(ui->portList->currentIndex()).SystemName;
}

QString BufferWindow::ChosenPortLabel() const
{
    return ports_.value(ui->portList->currentIndex()).Label;
}

// Files.

bool BufferWindow::MayDiscardEdits()
{
    // Asked before the buffer is replaced from a file or the chip, and before closing. It changes
    // nothing itself: a Yes only lets the caller go on.
    if (!document_->HasUnsavedEdits())
        return true;
    return ShowBox(tr("В буфере есть изменения, которые не записаны и не сохранены. Отказаться от них?"),
                   BoxKind::Question) == BoxAnswer::Yes;
}

void BufferWindow::OpenClicked()
{
    const QString start = fileName_.isEmpty() ? Store().value(QStringLiteral("buffer/folder")).toString() : fileName_;
    const QString path = QFileDialog::getOpenFileName(this, tr("Открыть файл"), start, FileFilter);
    if (!path.isEmpty())
        OpenFile(path);
}

// Opens a file into the buffer in an order that loses nothing on failure: the running operation
// and the unsaved edits are checked, the file is read into a separate OpenedFile, and only when
// that has no error does Load() replace the document. Returns false if one of these steps ends it.
bool BufferWindow::OpenFile(const QString& path)
{
    if (running_ || !MayDiscardEdits())
        return false;
    // The format comes from the content unless the person chose one after opening.
    const OpenedFile opened = OpenImageFile(path, std::nullopt);
    if (!opened.Error.isEmpty()) {
        ShowBox(opened.Error, BoxKind::Error);
        return false;
    }
    document_->Load(opened.Bytes, opened.Gaps.get());
    fileName_ = path;
    // Kept for Save(), which must not cut data beyond the chip's size.
    fileDataEnd_ = opened.DataEnd;
    // setCurrentIndex() does not send activated, so FormatChosen() does not read the file a second
    // time.
    ui->formatList->setCurrentIndex(opened.Format == ImageFormat::IntelHex ? IntelHexItem : 1);
    ui->gapsList->setEnabled(document_->HasGaps());
    RememberRecent(path);
    ShowFileName();
    statusBar()->showMessage(opened.Truncated ? tr("Файл длиннее 64 КиБ: в буфере его первые 65536 байт")
                                              : tr("Открыт %1").arg(QFileInfo(path).fileName()));
    return true;
}

void BufferWindow::FormatChosen()
{
    // The chosen format is the one the file is read and saved in: the open
    // file is read again in it.
    if (fileName_.isEmpty() || !MayDiscardEdits())
        return;
    const ImageFormat format = FormatFromListIndex(ui->formatList->currentIndex());
    const OpenedFile opened = OpenImageFile(fileName_, format);
    if (!opened.Error.isEmpty()) {
        ShowBox(opened.Error, BoxKind::Error);
        return;
    }
    document_->Load(opened.Bytes, opened.Gaps.get());
    fileDataEnd_ = opened.DataEnd;
    ui->gapsList->setEnabled(document_->HasGaps());
}

bool BufferWindow::Save()
{
    if (fileName_.isEmpty())
        return SaveAs();
    // Data past the chip's size stay in the file: with a chip of 256 bytes and a file reaching
    // 300, 300 bytes are saved; with a file reaching 100, 256 are.
    const std::uint32_t count = std::max(document_->ChipSize(), fileDataEnd_);
    if (!SaveBufferFile(fileName_, FormatFromListIndex(ui->formatList->currentIndex()), *document_, count)) {
        ShowBox(MsgCannotWrite, BoxKind::Error);
        return false;
    }
    // Edits beyond count did not reach the file and stay marked, so the window may still count as
    // modified.
    document_->MarkWritten(count);
    fileDataEnd_ = count;
    setWindowModified(document_->HasUnsavedEdits());
    statusBar()->showMessage(tr("Сохранено %1 байт в %2").arg(count).arg(QFileInfo(fileName_).fileName()));
    return true;
}

bool BufferWindow::SaveAs()
{
    const bool hex = ui->formatList->currentIndex() == IntelHexItem;
    QString filter = hex ? QStringLiteral("Intel HEX (*.hex *.ihx)") : QStringLiteral("Plain binary (*.bin)");
    const QString path = QFileDialog::getSaveFileName(this, tr("Сохранить буфер"), fileName_, FileFilter, &filter);
    if (path.isEmpty())
        return false;
    // Save() writes to fileName_, so the new name has to be set first; with an empty one it would
    // call SaveAs() again.
    fileName_ = path;
    RememberRecent(path);
    ShowFileName();
    return Save();
}

void BufferWindow::RememberRecent(const QString& path)
{
    QSettings store = Store();
    QStringList recent = store.value(QStringLiteral("buffer/recentFiles")).toStringList();
    // The absolute path lets the same file, opened by different relative names, take one entry;
    // removing it before prepending moves it to the top.
    const QString full = QFileInfo(path).absoluteFilePath();
    recent.removeAll(full);
    recent.prepend(full);
    while (recent.size() > RecentFilesKept)
        recent.removeLast();
    store.setValue(QStringLiteral("buffer/recentFiles"), recent);
    store.setValue(QStringLiteral("buffer/folder"), QFileInfo(path).absolutePath());
    FillRecentMenu();
}

void BufferWindow::FillRecentMenu()
{
    recentMenu_->clear();
    const QStringList recent = Store().value(QStringLiteral("buffer/recentFiles")).toStringList();
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const QString path = recent.at(i);
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
        connect(action, &QAction::triggered, this, [this, path] { AtHandlerBoundary([&] { OpenFile(path); }); });
    }
    recentMenu_->setEnabled(!recent.isEmpty());
}

void BufferWindow::ShowFileName()
{
    const QString name = fileName_.isEmpty() ? tr("без имени") : QFileInfo(fileName_).fileName();
    // Qt replaces [*] by the modified mark while setWindowModified(true) is in force and hides it
    // otherwise.
    setWindowTitle(tr("%1[*] — Ветлис — буфер").arg(name));
}

void BufferWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void BufferWindow::dropEvent(QDropEvent* event)
{
    const QString path = event->mimeData()->urls().value(0).toLocalFile();
    event->acceptProposedAction();
    // The drop's own event must end before a question box may open.
    QMetaObject::invokeMethod(this, [this, path] { AtHandlerBoundary([&] { OpenFile(path); }); },
                              Qt::QueuedConnection);
}

void BufferWindow::closeEvent(QCloseEvent* event)
{
    if (running_) {
        // Stopped, the chip deselected, then the window closes.
        running_->RequestStop();
        // OperationFinished() reads this flag and calls close() again, which then finds running_
        // empty.
        closeWhenIdle_ = true;
        event->ignore();
        return;
    }
    if (!MayDiscardEdits()) {
        event->ignore();
        return;
    }
    Store().setValue(QStringLiteral("buffer/geometry"), saveGeometry());
    QMainWindow::closeEvent(event);
}

// Editing.

void BufferWindow::GoToAddress()
{
    bool ok = false;
    const QString typed = QInputDialog::getText(this, tr("Перейти к адресу"), tr("Адрес (hex):"), QLineEdit::Normal,
                                                QString::number(ui->hexView->CursorAddress(), 16), &ok);
    if (!ok)
        return;
    const std::optional<std::uint32_t> address = ParseAddress(typed);
    // Addresses past the chip's size are accepted too, as the buffer has them: 0xFFFF is the last,
    // 0x10000 is refused.
    if (!address || *address >= BufferDocument::Capacity) {
        statusBar()->showMessage(tr("Нет такого адреса: «%1»").arg(typed));
        return;
    }
    ui->hexView->GoTo(*address);
}

// Finds a pattern and selects the match, which then serves as the starting point of the next
// search. A new pattern comes from the dialog, as hex bytes or as quoted text encoded in the code
// page shown, and is kept in findPattern_ for later calls; an unreadable one leaves the former
// pattern as it was.
void BufferWindow::Find(BufferDocument::Direction direction, bool askPattern)
{
    if (askPattern || findPattern_.isEmpty()) {
        bool ok = false;
        const QString typed = QInputDialog::getText(
            this, tr("Найти"), tr("Байты в hex (01 A2 FF) или текст в кавычках (\"MAC\"):"), QLineEdit::Normal,
            QString(), &ok);
        if (!ok || typed.isEmpty())
            return;
        std::optional<QByteArray> pattern;
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (typed.size() >= 2 && typed.startsWith(QLatin1Char('"')) && typed.endsWith(QLatin1Char('"')))
            pattern = EncodeText(typed.mid(1, typed.size() - 2), ui->hexView->CodePageShown());
        else
            pattern = ParseHexText(typed);
        if (!pattern || pattern->isEmpty()) {
            statusBar()->showMessage(tr("Это не байты: «%1»").arg(typed));
            return;
        }
        findPattern_ = *pattern;
    }
    // From the match shown (or the cursor): the same place again only when the
    // pattern is new.
    const ByteRange selection = ui->hexView->Selection();
    const std::uint32_t origin = selection.Length > 0 ? selection.Address : ui->hexView->CursorAddress();
    const std::span<const std::uint8_t> pattern(reinterpret_cast<const std::uint8_t*>(findPattern_.constData()),
                                                static_cast<std::size_t>(findPattern_.size()));
    // With a match selected at 0x10, the next search starts from 0x11 and the previous one from
    // 0x0F. At address 0 nothing lies before, and the test of origin keeps origin - 1 from
    // wrapping to 0xFFFFFFFF.
    std::optional<std::uint32_t> found;
    if (direction == BufferDocument::Direction::Forward)
        found = document_->Find(pattern, askPattern ? origin : origin + 1, direction);
    else if (origin > 0)
        found = document_->Find(pattern, origin - 1, direction);
    if (!found) {
        statusBar()->showMessage(tr("Не найдено"));
        return;
    }
    ui->hexView->Select({*found, static_cast<std::uint32_t>(pattern.size())});
    statusBar()->showMessage(tr("Найдено по адресу %1").arg(HexAddress(*found)));
}

void BufferWindow::FillSelection()
{
    const ByteRange selection = ui->hexView->Selection();
    if (selection.Length == 0) {
        statusBar()->showMessage(tr("Выделите байты, которые заполнить"));
        return;
    }
    bool ok = false;
    const QString typed = QInputDialog::getText(this, tr("Заполнить"), tr("Байт (hex):"), QLineEdit::Normal,
                                                QStringLiteral("FF"), &ok);
    if (!ok)
        return;
    const std::optional<QByteArray> value = ParseHexText(typed);
    // Exactly one byte is wanted, so 01 A2 is refused rather than used as a repeating pattern.
    if (!value || value->size() != 1) {
        statusBar()->showMessage(tr("Нужен один байт, например FF"));
        return;
    }
    document_->Fill(selection, static_cast<std::uint8_t>(value->at(0)));
}

void BufferWindow::NextDifference(bool forward)
{
    const auto& ranges = document_->Differences();
    const ByteRange selection = ui->hexView->Selection();
    const std::uint32_t origin = selection.Length > 0 ? selection.Address : ui->hexView->CursorAddress();
    const ByteRange* range = forward ? RangeAfter(ranges, origin) : RangeBefore(ranges, origin);
    if (!range) {
        statusBar()->showMessage(forward ? tr("Дальше различий нет") : tr("Раньше различий нет"));
        return;
    }
    // range points into ranges itself, so the pointer difference is its position there, which
    // SelectDifference() uses both as the row of the model and as the index into Differences().
    // The two must stay in the same order.
    SelectDifference(static_cast<int>(range - ranges.data()));
}

void BufferWindow::SelectDifference(int index)
{
    ui->differencesList->setCurrentIndex(differences_->index(index, 0));
    // Needed even though a change of the current row moves the cursor too: if the row was current
    // already, no such signal comes.
    ui->hexView->GoTo(document_->Differences().at(static_cast<std::size_t>(index)).Address);
}

// Reads the range from the current row as a list of address and length. Without a current row the
// list is empty and an empty range comes back, which TakeChipBytes() and HoldChoices() take as
// nothing chosen.
ByteRange BufferWindow::ChosenDifference() const
{
    const QVariantList range = ui->differencesList->currentIndex().data(DifferencesModel::RangeRole).toList();
    if (range.size() != 2)
        return {};
    return {range.at(0).toUInt(), range.at(1).toUInt()};
}

void BufferWindow::TakeChipBytes()
{
    const ByteRange range = ChosenDifference();
    if (range.Length == 0 || running_)
        return;
    // The copy goes through the undo stack. After a compare the document then finds the
    // differences anew, so the range taken drops out of the list; after a blank check the list
    // stays, as it concerns the chip alone.
    document_->TakeChipBytes(range);
}

void BufferWindow::ShowDifferences()
{
    for (int column = 0; column < DifferencesModel::ChipColumn; ++column)
        ui->differencesList->resizeColumnToContents(column);
    ui->takeChipBytesButton->setEnabled(false);

    const auto count = static_cast<qsizetype>(document_->Differences().size());
    switch (document_->ComparisonShown()) {
    case BufferDocument::Comparison::None:
        ui->differencesTitle->setText(tr("Различия: сравнения не было"));
        break;
    case BufferDocument::Comparison::Compare:
        ui->differencesTitle->setText(count == 0 ? tr("Микросхема совпадает с буфером")
                                                 : tr("Различаются %1 байт в %2 местах")
                                                       .arg(document_->DifferingBytes()).arg(count));
        break;
    case BufferDocument::Comparison::BlankCheck:
        ui->differencesTitle->setText(count == 0 ? tr("Микросхема чистая: все байты 0xFF")
                                                 : tr("Не 0xFF: %1 байт в %2 местах")
                                                       .arg(document_->DifferingBytes()).arg(count));
        break;
    }
}

void BufferWindow::ShowChecksums()
{
    const ByteRange selection = ui->hexView->Selection();
    const bool selected = selection.Length > 0;
    // Without a selection the sums cover the chip's bytes alone, not the rest of the 64 KiB
    // buffer, so they change with the chosen size.
    const ByteRange range = selected ? selection : ByteRange{0, document_->ChipSize()};
    const Checksums sums = document_->ChecksumsOf(range);
    checksumsLabel_->setText(tr("%1 %2 байт: CRC-32 %3  CRC-16/MODBUS %4  сумма %5  дополнение %6")
                                 .arg(selected ? tr("Выделено") : tr("Микросхема"))
                                 .arg(range.Length)
                                 .arg(sums.Crc32, 8, 16, QLatin1Char('0'))
                                 .arg(sums.Crc16Modbus, 4, 16, QLatin1Char('0'))
                                 .arg(sums.Sum8, 2, 16, QLatin1Char('0'))
                                 .arg(sums.Sum8Complement, 2, 16, QLatin1Char('0')));
}

// Operations.

WriteMode BufferWindow::PagesToWrite() const
{
    return everyPageAction_->isChecked() ? WriteMode::EveryPage : WriteMode::ChangedPages;
}

void BufferWindow::Identify()
{
    Run([](Programmer& programmer, const ChipParameters&, OperationUi& voice) {
        return IdentifyProgrammer(programmer, voice);
    });
}

// Reads the chip into an image of its own and calls read with its first ImageEnd bytes, only if
// the outcome is Done, so a stopped or failed read leaves the document alone. Reading, comparing
// and the blank check share it. The span is good only during the call.
void BufferWindow::ReadWholeChip(std::function<void(std::span<const std::uint8_t> chipBytes)> read)
{
    // Shared by the job and the completion handler, because this method returns without waiting
    // for either.
    auto contents = std::make_shared<MemoryImage>();
    Run([contents](Programmer& programmer, const ChipParameters& chip,
                   OperationUi& voice) { return ReadChipContents(programmer, chip, *contents, voice); },
        [contents, read = std::move(read)](Outcome outcome) {
            if (outcome == Outcome::Done)
                read(std::span<const std::uint8_t>(contents->Image).first(contents->ImageEnd));
        });
}

void BufferWindow::ReadChipIntoBuffer()
{
    // Tested here as well as in Run(), so that the question is not put for a read that could not
    // start.
    if (running_ || !MayDiscardEdits())
        return;
    ReadWholeChip([this](std::span<const std::uint8_t> chipBytes) {
        document_->Load(chipBytes);
        // The chip's bytes are no file's: a save asks for a name rather
        // than replace the file opened before.
        fileName_.clear();
        fileDataEnd_ = 0;
        ShowFileName();
        ui->gapsList->setEnabled(false);
        statusBar()->showMessage(tr("Прочитано %1 байт").arg(chipBytes.size()));
    });
}

void BufferWindow::WriteBuffer()
{
    auto image = std::make_shared<MemoryImage>(document_->Image());
    // Stays empty unless gaps are to keep the chip's bytes; then it has one flag per chip address.
    std::vector<bool> gaps;
    if (document_->GapsKeptFromChip() && document_->HasGaps())
        for (std::uint32_t i = 0; i < document_->ChipSize(); ++i)
            gaps.push_back(document_->IsGap(i));
    const WriteMode pages = PagesToWrite();
    Run([image, gaps = std::move(gaps), pages](Programmer& programmer, const ChipParameters& chip,
                                               OperationUi& voice) {
            return WriteKeepingGaps(programmer, chip, *image, gaps, pages, voice);
        },
        [this, end = image->ImageEnd](Outcome outcome) {
            if (outcome != Outcome::Done)
                return;
            // end is the chip size at the start. Bytes past it did not reach the chip, so edits
            // there stay marked.
            document_->MarkWritten(end);
            // The chip holds the buffer now: what a compare found is past.
            document_->ClearComparison();
        });
}

void BufferWindow::CompareWithChip()
{
    ReadWholeChip([this](std::span<const std::uint8_t> chipBytes) {
        document_->SetChipContents(chipBytes, BufferDocument::Comparison::Compare);
        // This still runs inside the completion handler, with running_ set: the button for taking
        // bytes stays off here, and HoldChoices(false) switches it on once a row is chosen.
        if (document_->Differences().empty())
            ShowBox(MsgDone, BoxKind::Information);
        else
            SelectDifference(0);
    });
}

void BufferWindow::EraseChipAsked()
{
    if (running_)
        return;
    if (ShowBox(tr("Стереть микросхему? Все её %1 байт станут 0xFF.").arg(state_.chip.ChipSize), BoxKind::Question) !=
        BoxAnswer::Yes)
        return;
    const WriteMode pages = PagesToWrite();
    Run([pages](Programmer& programmer, const ChipParameters& chip, OperationUi& voice) {
            return EraseChip(programmer, chip, pages, voice);
        },
        [this](Outcome outcome) {
            if (outcome == Outcome::Done)
                document_->ClearComparison();
        });
}

void BufferWindow::BlankCheck()
{
    ReadWholeChip([this](std::span<const std::uint8_t> chipBytes) {
        document_->SetChipContents(chipBytes, BufferDocument::Comparison::BlankCheck);
    });
}

void BufferWindow::Stop()
{
    if (running_)
        running_->RequestStop();
}

// Starts one job at a time; a call while running_ or the shared busy flag is set returns without a
// word, and done is not called. What the job and done_ need is in place before Start(): the
// choices are locked, the port is named, and running_ and outcome_ exist. done runs later, from
// OperationFinished().
void BufferWindow::Run(Job job, std::function<void(Outcome)> done)
{
    if (running_ || state_.busy.Busy)
        return;
    state_.busy.Busy = true;
    HoldChoices(true);
    progress_->setValue(0);
    progress_->show();
    done_ = std::move(done);
    state_.port.SetPortName(ChosenPortName(), ChosenPortLabel());
    running_ = std::make_unique<RelayedUi>(*this, *this);
    // Holds NoLink until the job has returned its own outcome. Shared, as the job writes it and
    // OperationFinished() reads it.
    outcome_ = std::make_shared<Outcome>(Outcome::NoLink);
    // The demo answers only when its entry is the chosen port; with no demo the serial programmer
    // is used whatever the port.
    Programmer& programmer = state_.demo && ChosenPortName() == DemoPortName ? *state_.demo : state_.programmer;
    // The chip parameters are captured by value, so the job keeps those it started with.
    // programmer and *running_ are captured by reference: state_ and running_ must last until the
    // job ends.
    operations_->Start([job = std::move(job), &programmer, chip = state_.chip, &voice = *running_,
                        outcome = outcome_] { *outcome = job(programmer, chip, voice); });
}

// Ends what Run() began. done_ goes first, while running_ still bars a new job, even if done_
// opens a box; it is skipped when error is set, since the outcome is then not to be relied on.
// Only after that are running_ and the busy flag cleared and the choices unlocked, before an error
// box or close() follows.
void BufferWindow::OperationFinished(const QString& error)
{
    if (done_ && error.isEmpty())
        AtHandlerBoundary([&] { done_(*outcome_); });
    done_ = nullptr;
    running_.reset();
    state_.busy.Busy = false;
    HoldChoices(false);
    progress_->hide();
    if (!error.isEmpty())
        ShowException(error);
    // Asked once: a No to the unsaved edits keeps the window for good.
    if (std::exchange(closeWhenIdle_, false))
        close();
}

// Called with true by Run() and with false by OperationFinished(). Unlocking does not simply
// enable everything: the gaps list, recent files, undo, redo and the button for taking bytes each
// come back only if there is something for them to act on.
void BufferWindow::HoldChoices(bool held)
{
    // The cast gives the braced list one element type, as portList is of a class derived from
    // QComboBox.
    for (QComboBox* list : {static_cast<QComboBox*>(ui->portList), ui->familyList, ui->sizeList, ui->formatList})
        list->setEnabled(!held);
    ui->gapsList->setEnabled(!held && document_->HasGaps());
    for (QAction* action : operationActions_)
        action->setEnabled(!held);
    // The buffer stays in sight, but unchanged: a read replaces it at its end,
    // and a write marks as written what it took at its start.
    ui->hexView->SetReadOnly(held);
    for (QAction* action : editActions_)
        action->setEnabled(!held);
    recentMenu_->setEnabled(!held && !recentMenu_->isEmpty());
    undoAction_->setEnabled(!held && document_->UndoStack().canUndo());
    redoAction_->setEnabled(!held && document_->UndoStack().canRedo());
    everyPageAction_->setEnabled(!held);
    stopAction_->setEnabled(held);
    ui->takeChipBytesButton->setEnabled(!held && ChosenDifference().Length > 0);
}

void BufferWindow::ShowMessage(const QString& text, MessageType type)
{
    ShowBox(text, type == MessageType::Error ? BoxKind::Error : BoxKind::Information);
}

bool BufferWindow::Ask(const QString& question)
{
    return ShowBox(question, BoxKind::Question) == BoxAnswer::Yes;
}

void BufferWindow::SetProgressRange(std::uint32_t maximum)
{
    // A maximum of 0 would turn the bar into Qt's busy indicator, so at least 1 is set; the upper
    // limit keeps the cast to int from overflowing.
    progress_->setMaximum(static_cast<int>(std::clamp<std::uint32_t>(maximum, 1, std::numeric_limits<int>::max())));
}

void BufferWindow::SetProgress(std::uint32_t position)
{
    // QProgressBar ignores values above its maximum, so a position past the end is cut to it and
    // shows a full bar.
    progress_->setValue(static_cast<int>(std::min(position, static_cast<std::uint32_t>(progress_->maximum()))));
}

void BufferWindow::ShowInterrupted(const Interruption& done)
{
    statusBar()->showMessage(tr("Остановлено: обработано %1 байт").arg(done.Bytes));
}

} // namespace vetlis
