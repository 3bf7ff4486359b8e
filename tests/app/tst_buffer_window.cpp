// The buffer window end to end with the emulated programmer in the process:
// read, edit, write, compare, blank check, erase and stop, as the person
// drives them, and what the programmer was asked for.
#include "MessageRecorder.h"

#include "app/AppState.h"
#include "app/BufferWindow.h"
#include "app/DemoProgrammer.h"
#include "app/HexText.h"
#include "app/HexView.h"
#include "emulator/InProcessProgrammer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace vetlis;
using namespace vetlis::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t ChipBytes = 4096; // a 24C32: 128 pages of 32 bytes
constexpr std::uint32_t PageBytes = 32;

// The shift by three keeps neighbouring 256-byte blocks apart: byte 0 is 0x00 and byte 256 is
// 0x20, though 256 * 13 ends in a zero byte. The whole repeats after 2048 bytes, so in a 4096-byte
// chip the two halves are equal, and a mix-up of exactly that distance would not show.
Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 3));
    return bytes;
}

// Unpaced by default, so that most tests do not wait for the line. The tests that must catch a
// read halfway pass true.
emu::Options ChipOptions(bool paced = false)
{
    emu::Options options;
    options.Family = 1;
    options.Size = ChipBytes;
    options.PageSize = PageBytes;
    options.Paced = paced;
    return options;
}

// Answers the next input dialog with text, as a person typing it and pressing Enter.
void AnswerNextDialog(const QString& text)
{
    // Queue the answer before the key that opens the dialog, since the click does not return until
    // the dialog is answered. The timer fires in the event loop and queues itself again while no
    // input dialog is on top. An answer no dialog takes therefore stays pending and would go to a
    // later one.
    QTimer::singleShot(0, [text] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            AnswerNextDialog(text);
            return;
        }
        dialog->setTextValue(text);
        dialog->accept();
    });
}

// The window on its own state, the emulated programmer behind its one port.
struct BufferFixture {
    explicit BufferFixture(const emu::Options& options = ChipOptions())
        : programmer(options), state(std::make_unique<AppState>())
    {
        // The state gets a plain pointer to the fixture's own programmer. It is set before the
        // window is built on that state and offers the demo port as its one choice.
        state->demo = &programmer;
        window = std::make_unique<BufferWindow>(*state, [] {
            return QList<PortChoice>{{QStringLiteral("COM1 (эмулятор)"), DemoPortName}};
        });
        window->SetChip(*FindChip("24", "32"));
        window->show();
    }
    ~BufferFixture()
    {
        // Nothing of a test's edits asks at the close.
        window->Document().MarkSaved();
    }

    // Triggers the action, then runs the event loop until no operation is left or 20 seconds have
    // passed. True means that nothing is running any more, not that the operation succeeded: an
    // action that is disabled or refused starts nothing and gives true at once. The tests check
    // the chip, the buffer and the boxes for the outcome.
    bool Run(const char* action)
    {
        window->Action(QString::fromLatin1(action))->trigger();
        return QTest::qWaitFor([&] { return !window->OperationRunning(); }, 20000);
    }

    // The WriteBlock requests the programmer was sent from request first on.
    int PagesWrittenSince(std::size_t first) const
    {
        const auto requests = programmer.requests();
        const std::uint8_t write = ChipFamilies()[0].WriteCommand;
        int pages = 0;
        for (std::size_t i = first; i < requests.size(); ++i)
            pages += requests[i].size() > 1 && requests[i][1] == write ? 1 : 0;
        return pages;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window goes while the recorder, the state and the programmer it works with still exist.
    emu::InProcessProgrammer programmer;
    std::unique_ptr<AppState> state;
    MessageRecorder boxes;
    std::unique_ptr<BufferWindow> window;
};

// Copies the first size bytes, which must not be more than the buffer holds. The buffer can hold
// more than the chip, so comparing all of it with the chip's contents would fail on length alone.
Bytes BufferBytes(BufferWindow& window, std::uint32_t size)
{
    const auto bytes = window.Document().Bytes();
    return Bytes(bytes.begin(), bytes.begin() + size);
}

} // namespace

class BufferWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ReadEditAndWriteOnePage();
    void WriteEveryPageWhenAsked();
    void CompareListsExactlyTheChangedRange();
    void BlankCheckAndErase();
    void StopEndsAReadAndTheListsAreHeldMeanwhile();
    void ClosingOverUnsavedEditsAsks();
    void ClosingDuringAReadStopsItFirst();
    void DroppedFileOpensWithItsFormatAndIsRemembered();
    void KeyboardAlone();
    void SaveKeepsTheWholeFileAndAReadForgetsItsName();
    void PartNamesTypedIntoTheSizeList_data();
    void PartNamesTypedIntoTheSizeList();
    void FindForwardAndBackAndGoTo();
    void GapsKeptFromTheChipAreNotWrittenOver();

private:
    QTemporaryDir settings_;
};

void BufferWindowTest::initTestCase()
{
    // Recent files and the window's geometry go to a folder of the test's own.
    QVERIFY(settings_.isValid());
    // The path applies to QSettings objects made after this call, so it is set here, before the
    // first fixture builds a window.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
}

void BufferWindowTest::ReadEditAndWriteOnePage()
{
    BufferFixture f;
    const Bytes chip = Pattern(ChipBytes);
    f.programmer.setContents(chip);
    QVERIFY(f.Run("read"));
    QCOMPARE(BufferBytes(*f.window, ChipBytes), chip);
    QVERIFY(!f.window->Document().HasUnsavedEdits());
    QVERIFY(f.boxes.Boxes.isEmpty());

    // One byte typed in the view, in the middle of page 0x40.
    f.window->View().GoTo(0x812);
    f.window->View().setFocus();
    // Two keys make one byte, the high digit first. The pattern has 0xE8 at this address, so 0x5A
    // is a real change.
    QTest::keyClicks(&f.window->View(), QStringLiteral("5a"));
    QVERIFY(f.window->Document().IsEdited(0x812));
    // Taken after the read, so that the count below covers the write's requests alone.
    const std::size_t before = f.programmer.requests().size();
    QVERIFY(f.Run("write"));

    Bytes expected = chip;
    expected[0x812] = 0x5A;
    QCOMPARE(f.programmer.contents(), expected);
    QVERIFY(!f.window->Document().IsEdited(0x812));
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.front().Text, QStringLiteral("OK!"));
    // 0x812 / 32 is page 0x40, at offset 0x12 in it. One edited byte costs one page write; the
    // other 127 pages are left alone because the "everyPage" action is off.
    QCOMPARE(f.PagesWrittenSince(before), 1);
}

// Nothing is edited between the read and the write, so the contents cannot tell whether a page was
// written. The proof is the count: 4096 / 32 = 128 page requests.
void BufferWindowTest::WriteEveryPageWhenAsked()
{
    BufferFixture f;
    f.programmer.setContents(Pattern(ChipBytes));
    QVERIFY(f.Run("read"));
    f.window->Action(QStringLiteral("everyPage"))->setChecked(true);
    const std::size_t before = f.programmer.requests().size();
    QVERIFY(f.Run("write"));
    QCOMPARE(f.PagesWrittenSince(before), static_cast<int>(ChipBytes / PageBytes));
    QCOMPARE(f.programmer.contents(), Pattern(ChipBytes));
}

void BufferWindowTest::CompareListsExactlyTheChangedRange()
{
    // The first comparison must find one range of five bytes, and the second none, after the
    // chip's bytes are taken into the buffer. The same list model is looked at both times, so the
    // window has to empty it rather than put a new one in its place.
    BufferFixture f;
    Bytes chip = Pattern(ChipBytes);
    f.programmer.setContents(chip);
    QVERIFY(f.Run("read"));
    // The chip changed behind the buffer's back: five bytes at 0x3F0.
    for (std::uint32_t i = 0x3F0; i < 0x3F5; ++i)
        chip[i] = static_cast<std::uint8_t>(~chip[i]);
    f.programmer.setContents(chip);
    QVERIFY(f.Run("compare"));

    // A range is a start address and a length. Inverting a byte makes it differ for certain, so
    // the five neighbours must come out as one range, not as five.
    QCOMPARE(f.window->Document().Differences(), (std::vector<ByteRange>{{0x3F0, 5}}));
    const QAbstractItemModel* list = f.window->findChild<QTreeView*>(QStringLiteral("differencesList"))->model();
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->index(0, 0).data().toString(), QStringLiteral("0x03f0"));
    QCOMPARE(list->index(0, 1).data().toString(), QStringLiteral("5"));
    // The first bytes of each side.
    QCOMPARE(list->index(0, 2).data().toString(),
             HexText(std::span<const std::uint8_t>(Pattern(ChipBytes)).subspan(0x3F0, 4)) + QStringLiteral(" …"));
    QCOMPARE(list->index(0, 3).data().toString(),
             HexText(std::span<const std::uint8_t>(chip).subspan(0x3F0, 4)) + QStringLiteral(" …"));
    QVERIFY(f.window->findChild<QLabel*>(QStringLiteral("differencesTitle"))->text().contains(QStringLiteral("5 байт")));
    // The cursor is on the first difference.
    QCOMPARE(f.window->View().CursorAddress(), 0x3F0u);
    // Nothing but the list says so: no box hides it.
    QVERIFY(f.boxes.Boxes.isEmpty());

    // The chip's bytes taken: the buffer is the chip, nothing differs.
    f.window->findChild<QPushButton*>(QStringLiteral("takeChipBytesButton"))->click();
    QCOMPARE(BufferBytes(*f.window, ChipBytes), chip);
    QCOMPARE(list->rowCount(), 0);
    QVERIFY(f.Run("compare"));
    // A comparison that finds nothing says so in a box, unlike the one above, which left its
    // result to the list.
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.front().Text, QStringLiteral("OK!"));
}

void BufferWindowTest::BlankCheckAndErase()
{
    BufferFixture f;
    Bytes chip(ChipBytes, 0xFF);
    chip[7] = 0;
    // The second range ends on the chip's last byte, 0xFFF, so a check that stops one byte early
    // reports a length of 1 there. Together the two ranges hold 1 + 2 = 3 bytes.
    chip[0xFFE] = chip[0xFFF] = 0x12;
    f.programmer.setContents(chip);
    QVERIFY(f.Run("blankCheck"));
    QCOMPARE(f.window->Document().Differences(), (std::vector<ByteRange>{{7, 1}, {0xFFE, 2}}));
    QCOMPARE(f.window->Document().DifferingBytes(), 3u);

    // Asked first; answered No, the chip keeps its bytes.
    f.boxes.AnswerToQuestions = BoxAnswer::No;
    // The question is asked and answered inside this call, so a refused erase has already ended
    // here with nothing started. The answer has to be set before the call.
    f.window->EraseChipAsked();
    QVERIFY(!f.window->OperationRunning());
    QCOMPARE(f.programmer.contents(), chip);
    f.boxes.AnswerToQuestions = BoxAnswer::Yes;
    QVERIFY(f.Run("erase"));
    QCOMPARE(f.programmer.contents(), Bytes(ChipBytes, 0xFF));
    QVERIFY(f.Run("blankCheck"));
    QVERIFY(f.window->Document().Differences().empty());
}

void BufferWindowTest::StopEndsAReadAndTheListsAreHeldMeanwhile()
{
    // Paced as a real line, a read of 4 KiB takes about 0.4 s.
    BufferFixture f(ChipOptions(true));
    f.programmer.setContents(Pattern(ChipBytes));
    // Triggered directly, not through Run, because the checks that follow need the read still in
    // progress.
    f.window->Action(QStringLiteral("read"))->trigger();
    QVERIFY(f.window->OperationRunning());
    QVERIFY(!f.window->findChild<QComboBox*>(QStringLiteral("sizeList"))->isEnabled());
    QVERIFY(!f.window->findChild<QComboBox*>(QStringLiteral("portList"))->isEnabled());
    QVERIFY(!f.window->Action(QStringLiteral("write"))->isEnabled());
    QVERIFY(f.window->Action(QStringLiteral("stop"))->isEnabled());
    // The window answers meanwhile, but the buffer the read will replace
    // takes no edit.
    QTest::qWait(50);
    f.window->View().GoTo(0x20);
    QCOMPARE(f.window->View().CursorAddress(), 0x20u);
    QTest::keyClicks(&f.window->View(), QStringLiteral("00"));
    // 0xFF rules out both ways of going wrong: the typed digits would have left 0x00, and the
    // bytes read so far, had they been put into the buffer early, 0xA4.
    QCOMPARE(f.window->Document().At(0x20), 0xFF);
    QVERIFY(!f.window->Action(QStringLiteral("paste"))->isEnabled());
    QVERIFY(!f.window->Action(QStringLiteral("fill"))->isEnabled());

    f.window->Action(QStringLiteral("stop"))->trigger();
    // The stop is a request: the operation ends a little later, once the event loop has run. The
    // lists and actions are looked at after that.
    QVERIFY(QTest::qWaitFor([&] { return !f.window->OperationRunning(); }, 5000));
    QVERIFY(f.window->findChild<QComboBox*>(QStringLiteral("sizeList"))->isEnabled());
    QVERIFY(f.window->Action(QStringLiteral("write"))->isEnabled());
    QVERIFY(f.window->Action(QStringLiteral("paste"))->isEnabled());
    // A stopped read leaves the buffer as it was.
    QCOMPARE(f.window->Document().At(0), 0xFF);
}

// The answer to the question decides what close() returns: with No the window refuses and stays
// visible, with Yes it goes although the edit was not saved.
void BufferWindowTest::ClosingOverUnsavedEditsAsks()
{
    BufferFixture f;
    f.window->Document().Type(3, 0);
    f.boxes.AnswerToQuestions = BoxAnswer::No;
    QVERIFY(!f.window->close());
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.front().Kind, BoxKind::Question);
    QVERIFY(f.window->isVisible());
    f.boxes.AnswerToQuestions = BoxAnswer::Yes;
    QVERIFY(f.window->close());
}

// Two things meet here: an operation that must end before the window can go, and an edit that must
// be asked about. The paced programmer keeps the read running long enough for the close to come in
// the middle.
void BufferWindowTest::ClosingDuringAReadStopsItFirst()
{
    BufferFixture f(ChipOptions(true));
    f.programmer.setContents(Pattern(ChipBytes));
    f.window->Document().Type(3, 0);
    // The read asks over the edit first.
    f.window->Action(QStringLiteral("read"))->trigger();
    QVERIFY(f.window->OperationRunning());
    QCOMPARE(f.boxes.Boxes.size(), 1);
    // Cleared so that the count of 1 further down can only be the question of the close, not the
    // one the read asked.
    f.boxes.Boxes.clear();

    // Closed meanwhile: the read stops, then the close asks again, over the
    // edit the stopped read left in place. Answered No, the window stays.
    f.boxes.AnswerToQuestions = BoxAnswer::No;
    // Refused at once because the read is still running. The question comes later, while the wait
    // below runs the event loop, so the answer has to be in place before this line.
    QVERIFY(!f.window->close());
    QVERIFY(QTest::qWaitFor([&] { return !f.window->OperationRunning(); }, 5000));
    QVERIFY(f.window->isVisible());
    // The chip holds 0x00 at address 0 and 0x27 at address 3. Finding 0xFF and 0 instead shows
    // that nothing of the stopped read reached the buffer and that the edit is still there.
    QCOMPARE(f.window->Document().At(0), 0xFF);
    QCOMPARE(f.window->Document().At(3), 0);
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.front().Kind, BoxKind::Question);
    // The edit then saved, the next operation's end does not close the
    // window: the close was answered.
    f.window->Document().MarkSaved();
    f.window->Action(QStringLiteral("identify"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->OperationRunning(); }));
    QVERIFY(f.window->isVisible());
}

void BufferWindowTest::DroppedFileOpensWithItsFormatAndIsRemembered()
{
    BufferFixture f;
    QTemporaryDir folder;
    // Intel HEX under a binary's name: the content decides.
    const QString path = folder.filePath(QStringLiteral("image.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(":0400100001020304E2\r\n:00000001FF\r\n");
    }
    // The events only point at this data and do not own it, so it must outlive both of them; it is
    // deleted at the end of the test.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    // A drop is preceded by an enter event that the window accepts. Both are sent by hand, as
    // there is no real drag behind them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &drop);
    QVERIFY(drop.isAccepted());
    // Waits instead of checking at once, so the file may be opened after the drop event has
    // returned. The value 1 is the first byte of the record at 0x10.
    QVERIFY(QTest::qWaitFor([&] { return f.window->Document().At(0x10) == 1; }, 2000));
    QCOMPARE(f.window->findChild<QComboBox*>(QStringLiteral("formatList"))->currentText(), QStringLiteral("Intel HEX"));
    QVERIFY(f.window->findChild<QComboBox*>(QStringLiteral("gapsList"))->isEnabled());
    QVERIFY(f.window->Document().IsGap(0x14));
    QVERIFY(f.window->windowTitle().startsWith(QStringLiteral("image.bin")));
    // The newest file comes first, under its absolute path. The names given here must match those
    // the window saves its settings under.
    QCOMPARE(QSettings(QStringLiteral("vetlis"), QStringLiteral("vetlis")).value(QStringLiteral("buffer/recentFiles")).toStringList().value(0),
             QFileInfo(path).absoluteFilePath());
    delete data;
}

// The file has data for 0x10..0x13 only. The same file is written twice, with the gaps first kept
// from the chip and then filled, so the difference between the two results comes from the list
// alone.
void BufferWindowTest::GapsKeptFromTheChipAreNotWrittenOver()
{
    BufferFixture f;
    const Bytes chip = Pattern(ChipBytes);
    f.programmer.setContents(chip);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("four.hex"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(":0400100001020304E2\r\n:00000001FF\r\n");
    }
    QVERIFY(f.window->OpenFile(path));
    auto* gaps = f.window->findChild<QComboBox*>(QStringLiteral("gapsList"));
    gaps->setCurrentIndex(1);
    // setCurrentIndex does not emit activated(), which a combo box sends for a choice made by a
    // person. It is emitted by hand, or a window listening to that signal would miss the change.
    emit gaps->activated(1);
    QVERIFY(f.Run("write"));
    // Even inside the page written, 0x00..0x1F, just four bytes may change; the other 28 must come
    // out as the chip had them.
    Bytes expected = chip;
    for (std::uint32_t i = 0; i < 4; ++i)
        expected[0x10 + i] = static_cast<std::uint8_t>(i + 1);
    QCOMPARE(f.programmer.contents(), expected);

    // Written as 0xFF, the gaps erase the rest.
    gaps->setCurrentIndex(0);
    emit gaps->activated(0);
    QVERIFY(f.Run("write"));
    Bytes erased(ChipBytes, 0xFF);
    for (std::uint32_t i = 0; i < 4; ++i)
        erased[0x10 + i] = static_cast<std::uint8_t>(i + 1);
    QCOMPARE(f.programmer.contents(), erased);
}

void BufferWindowTest::KeyboardAlone()
{
    BufferFixture f;
    f.programmer.setContents(Pattern(ChipBytes));
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QWidget* view = &f.window->View();
    view->setFocus();
    // Sends the key to whatever has the focus, not to the view. Should an operation or a dialog
    // leave the focus elsewhere, the next key goes there and the test fails, as it would for a
    // person without a mouse.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    };

    key(Qt::Key_R, Qt::ControlModifier);
    // The second condition proves that the shortcut really started a read: without it the wait
    // would end at once if nothing ran. Address 1 goes from 0xFF to 0x0D.
    QVERIFY(QTest::qWaitFor([&] { return !f.window->OperationRunning() && f.window->Document().At(1) != 0xFF; }));
    QCOMPARE(QApplication::focusWidget(), view);
    const std::uint8_t original = f.window->Document().At(0x10);
    // From address 0 one row down is 0x10, as a row has 16 bytes. The two digits typed there make
    // one undo step: a single Ctrl+Z brings back the whole byte.
    key(Qt::Key_Down);
    QTest::keyClicks(view, QStringLiteral("ee"));
    QCOMPARE(f.window->Document().At(0x10), 0xEE);
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.window->Document().At(0x10), original);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.window->Document().At(0x10), 0xEE);

    // Compared, F8 and Shift+F8 walk the differences.
    view->setFocus();
    key(Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(view, QStringLiteral("ab"));
    key(Qt::Key_K, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return !f.window->OperationRunning(); }));
    // The two edits, 0xAB at 0 and 0xEE at 0x10, are the differences from the chip. The compare
    // puts the cursor on the first, so one F8 reaches the second.
    QCOMPARE(f.window->Document().Differences().size(), 2u);
    QCOMPARE(f.window->View().CursorAddress(), 0u);
    key(Qt::Key_F8);
    QCOMPARE(f.window->View().CursorAddress(), 0x10u);
    key(Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(f.window->View().CursorAddress(), 0u);

    // Everything selected, copied as hex text.
    key(Qt::Key_A, Qt::ControlModifier);
    // Select all takes the chip's 4096 bytes, not the whole buffer.
    QCOMPARE(f.window->View().Selection(), (ByteRange{0, ChipBytes}));
    key(Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("AB ")));
}

void BufferWindowTest::SaveKeepsTheWholeFileAndAReadForgetsItsName()
{
    BufferFixture f;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("eight.bin"));
    const Bytes content = Pattern(8192);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(content.data()), static_cast<qint64>(content.size()));
    }
    // A file twice the 24C32's size, edited and saved with Ctrl+S.
    QVERIFY(f.window->OpenFile(path));
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->View().setFocus();
    // 0x1800 lies past the end of the 4096-byte chip, in the part of the file that a save cut to
    // the chip's size would lose.
    f.window->View().GoTo(0x1800);
    QTest::keyClicks(&f.window->View(), QStringLiteral("c3"));
    QVERIFY(f.window->isWindowModified());
    QTest::keyClick(&f.window->View(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!f.window->isWindowModified());
    QVERIFY(!f.window->Document().IsEdited(0x1800));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The full 8192 bytes are back, with the edit in place and the last byte, 0x1FFF, as it was.
    // The casts are needed because a QByteArray holds char, which may be signed, so 0xC3 could
    // compare as a negative number.
    QCOMPARE(bytes.size(), 8192);
    QCOMPARE(static_cast<std::uint8_t>(bytes.at(0x1800)), 0xC3);
    QCOMPARE(static_cast<std::uint8_t>(bytes.at(0x1FFF)), content[0x1FFF]);

    // Read from the chip, the buffer is no longer that file's.
    QVERIFY(f.Run("read"));
    QVERIFY(f.window->windowTitle().startsWith(QStringLiteral("без имени")));
}

void BufferWindowTest::PartNamesTypedIntoTheSizeList_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("chipSize");

    // The number in a part name counts kilobits: 256 * 1024 / 8 = 32768 bytes. A bare "8K" counts
    // bytes and stays in the family shown, while "93C46" also moves the family list.
    QTest::newRow("maker's part name") << "AT24C256" << "24 (I2C)" << 32768;
    QTest::newRow("another family") << "93C46" << "93 (MicroWire)" << 128;
    QTest::newRow("byte count in the family") << "8K" << "24 (I2C)" << 8192;
    // Not a chip: the list stays on the 24C32 it showed.
    QTest::newRow("nonsense") << "xyz" << "24 (I2C)" << 4096;
}

void BufferWindowTest::PartNamesTypedIntoTheSizeList()
{
    QFETCH(QString, typed);
    QFETCH(QString, family);
    QFETCH(int, chipSize);

    BufferFixture f;
    auto* size = f.window->findChild<QComboBox*>(QStringLiteral("sizeList"));
    size->setFocus();
    // The line already shows the current chip; with its text selected, typing replaces it. Return
    // commits the entry.
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), typed);
    QTest::keyClick(size->lineEdit(), Qt::Key_Return);
    QCOMPARE(f.window->findChild<QComboBox*>(QStringLiteral("familyList"))->currentText(), family);
    // The chip is held in two places, the shared state and the document. Both must follow the
    // list, or an operation and the view would work with different sizes.
    QCOMPARE(f.state->chip.ChipSize, static_cast<std::uint32_t>(chipSize));
    QCOMPARE(f.window->Document().ChipSize(), static_cast<std::uint32_t>(chipSize));
}

void BufferWindowTest::FindForwardAndBackAndGoTo()
{
    BufferFixture f;
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // Filled with zeros, so the searched bytes stand at the three addresses and nowhere else.
    Bytes bytes(ChipBytes, 0);
    for (const std::uint32_t at : {0x100u, 0x200u, 0x300u}) {
        bytes[at] = 'M';
        bytes[at + 1] = 'A';
        bytes[at + 2] = 'C';
    }
    f.window->Document().Load(bytes);
    f.window->View().setFocus();

    // Keys reach the shortcuts once the window is active again after a
    // dialog; offscreen there is no window manager to give it back.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::keyClick(&f.window->View(), key, modifiers);
    };
    // Text in quotes is searched for as characters; without quotes the entry is read as hex bytes,
    // as further down.
    AnswerNextDialog(QStringLiteral("\"MAC\""));
    press(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(f.window->View().Selection(), (ByteRange{0x100, 3}));
    press(Qt::Key_F3);
    QCOMPARE(f.window->View().Selection(), (ByteRange{0x200, 3}));
    press(Qt::Key_F3);
    press(Qt::Key_F3);
    // None after the last: it stays found where it was.
    QCOMPARE(f.window->View().Selection(), (ByteRange{0x300, 3}));
    press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(f.window->View().Selection(), (ByteRange{0x200, 3}));

    // Hex bytes, from the cursor on.
    AnswerNextDialog(QStringLiteral("41 43"));
    press(Qt::Key_F, Qt::ControlModifier);
    // The search goes on from the match at 0x200: "AC" is found at 0x201, inside that same "MAC",
    // and not at 0x101, where a search from the start of the buffer would land.
    QCOMPARE(f.window->View().Selection(), (ByteRange{0x201, 2}));

    AnswerNextDialog(QStringLiteral("0x0FF0"));
    press(Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(f.window->View().CursorAddress(), 0xFF0u);
    // Going to an address drops the selection the last search left.
    QCOMPARE(f.window->View().Selection().Length, 0u);
}

QTEST_MAIN(BufferWindowTest)
#include "tst_buffer_window.moc"
