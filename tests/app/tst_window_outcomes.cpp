// Every way a write, compare or read can end, seen through the main window with
// the emulated programmer on a real pseudo-terminal: the one result box, the
// guard and the buttons afterwards, and what became of the file, the image and
// the chip.
#include "MainWindowFixture.h"

#include "chip/Messages.h"
#include "chip/Operations.h"
#include "emulator/Emulator.h"
#include "tests/support/FastClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

#include <unistd.h>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// The window's port list shows these texts, and ChoosePort finds a programmer by them, so the two
// must stay different.
const QString ProgrammerLabel = QStringLiteral("emulated");
const QString SpareLabel = QStringLiteral("spare");
// The flags come in the order of OperationButtonsEnabled(): "i" first, "Прочитать" last, writing
// and comparing between them.
const QList<bool> AllEnabled{true, true, true, true};
// A new target still waiting for its read: "i" and "Прочитать" only.
const QList<bool> ReadOnly{true, false, false, true};

constexpr std::uint32_t DefaultChipSize = 8192; // "24 (I2C)" "64", as the window starts
// Deliberately not a multiple of the 32-byte block: 300 bytes make nine full blocks and one of 12,
// so a write or compare of this file ends on a partial block.
constexpr int LoadedSize = 300;
constexpr int MismatchAddress = 0x10;
// Differs from the erased value 0xff, so a byte left alone can be told from one that was erased.
constexpr std::uint8_t Fill = 0x5A;

bool WriteFileBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    // A short write counts as failure. The file is closed when the function returns, so the window
    // that opens it next finds the bytes in place.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray FileBytes(const QString& name)
{
    QFile file(name);
    // The marker keeps a missing file apart from an empty one, a difference that matters for a new
    // target whose read failed.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file of a folder, hidden ones too (a temporary file left behind shows).
QMap<QString, QByteArray> FolderContents(const QString& folder)
{
    // A QMap is sorted by key, so the key lists of two snapshots can be compared directly,
    // whatever order the folder was listed in.
    QMap<QString, QByteArray> contents;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        contents.insert(name, FileBytes(QDir(folder).filePath(name)));
    return contents;
}

// Bytes no neighbour repeats within a block, so a block taken from the wrong
// reply shows.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    // The product alone would repeat every 256 bytes. Mixing in i >> 3 changes that: byte 0 with
    // seed 0 is 0, while byte 256 is 3328 ^ 32, whose low byte is 32. The mixed pattern comes
    // round again after 2048 bytes.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + seed) ^ (i >> 3));
    return bytes;
}

// The file a person loads; its byte at MismatchAddress is the erased value.
QByteArray LoadedBytes()
{
    QByteArray bytes = Pattern(LoadedSize, 0);
    // The pattern would give 0xd2 here (208 ^ 2). Setting 0xff fixes the "expected" half of the
    // mismatch message that the compare row spells out.
    bytes[MismatchAddress] = '\xff';
    return bytes;
}

QByteArray ChipBytes(std::uint32_t size)
{
    // Another seed than the loaded file's makes the two differ at every position they share, so a
    // read that left the old image in place cannot pass for a good one.
    return Pattern(static_cast<int>(size), 101);
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::vector<std::uint8_t> Vector(const QByteArray& bytes)
{
    // Each char is converted to an unsigned byte, so '\xff' arrives as 255 even where char is
    // signed.
    return std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend());
}

QByteArray ImageBytes(const MainWindowFixture& f)
{
    // Takes the whole buffer, not just the part up to ImageEnd, so a stray change beyond the
    // loaded bytes shows up in the comparisons too.
    const auto& image = f.state->image.Image;
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
}

// The window with two emulated programmers in its port list, the first chosen,
// its link on the fast clock. The spare stands in for the programmer a person
// plugs in after the first one went away.
struct Bench {
    // Members are built in the order they are declared, not the order written here. The window is
    // declared last because it needs the port paths of both emulators, and it is destroyed first,
    // while they and the folder still exist.
    explicit Bench(const emu::Options& options = {})
        : programmer(options),
          spare(emu::Options{}),
          window({{ProgrammerLabel, QString::fromStdString(programmer.portPath())},
                  {SpareLabel, QString::fromStdString(spare.portPath())}},
                 FastLinkTimings())
    {
    }

    bool Ready()
    {
        // The port is chosen only once the window is shown and active; a failure of the first step
        // skips the second.
        return window.ShowActive() && ChoosePort(ProgrammerLabel);
    }

    bool ChoosePort(const QString& label)
    {
        QComboBox* ports = window.List("portList");
        Choose(ports, ports->findText(label));
        // Comparing the shown text catches a label that is not in the list, for which findText
        // gives -1.
        return ports->currentText() == label;
    }

    QString File(const char* name) const { return files.filePath(QString::fromLatin1(name)); }

    // Writes a file and chooses it; false when it did not load.
    bool LoadFile(const QString& name, const QByteArray& bytes)
    {
        if (!WriteFileBytes(name, bytes))
            return false;
        window.ChooseFile(name);
        // An existing file must come out as ready and not new, even when it is empty. A name that
        // was refused, or taken as a new target, gives false.
        return window.state->file.FileReady && !window.state->file.FileIsNew &&
               window.FileNameLine()->text() == name;
    }

    // Returns once the operation has ended and its result box has been answered, so callers can
    // check the outcome straight away. A failed QVERIFY marks the test as failed but leaves only
    // this helper, not the test that called it.
    void Click(const QString& button)
    {
        QTest::mouseClick(window.Button(button.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(window.WaitUntilIdle());
    }

    // The block requests of the window's chosen chip that reached a programmer.
    int BlockRequests(const emu::Emulator& device, std::uint8_t command) const
    {
        int count = 0;
        // The command is the second byte of a request. The size test comes first so that a shorter
        // request is skipped without reading past its end, and the true or false result adds 1 or
        // 0.
        for (const auto& request : device.requests())
            count += request.size() > 1 && request[1] == command;
        return count;
    }

    // Keep both emulators above the window, because its constructor asks them for their port
    // paths.
    emu::Emulator programmer;
    emu::Emulator spare;
    QTemporaryDir files;
    MainWindowFixture window;
};

// The window as the person sees it while a box is up.
struct SeenWhileShown {
    bool busy = false;
    QList<bool> buttons;
    bool portOpen = false;
    // A bar at rest reads 0, so -1 marks a value that was not recorded.
    int progress = -1;
    int progressMaximum = -1;
};

void RecordWhileShown(MainWindowFixture& f, QList<SeenWhileShown>& seen)
{
    // The window's state is taken at the moment a box appears, before it is dismissed. Both
    // captures are references, so the list must live as long as boxes can still come up. After a
    // read over an existing file it holds two entries, the question first, which is why the tests
    // look at the last one.
    f.boxes.WhileShown = [&f, &seen](const MessageBoxRequest&) {
        seen.append({f.state->busy.Busy, f.OperationButtonsEnabled(), f.state->port.IsOpen(),
                     f.Progress()->value(), f.Progress()->maximum()});
    };
}

QString CaptionOf(BoxKind type)
{
    return type == BoxKind::Error ? QStringLiteral("Error") : QStringLiteral("Information");
}

bool IsRead(const QString& button)
{
    return button == QLatin1String("readButton");
}

// The last value describes the chip's contents, not the programmer's behaviour. ChipBefore() acts
// on it, and PutInto() has nothing to do for it.
enum class ProgrammerCondition { Answers, EmptySocket, OtherFamily, WriteProtected, Silent, DiffersAt0x10 };

// Called after the contents are set. The chip changes keep the size at 8192 bytes, and
// everyOutcome expects the contents to come through them unaltered.
void PutInto(emu::Emulator& programmer, ProgrammerCondition condition)
{
    switch (condition) {
    case ProgrammerCondition::Answers:
    case ProgrammerCondition::DiffersAt0x10: break;
    case ProgrammerCondition::EmptySocket: programmer.setChip(0, DefaultChipSize, 32); break;
    // A 25-family chip of the size chosen for the 24 family.
    case ProgrammerCondition::OtherFamily: programmer.setChip(2, DefaultChipSize, 32); break;
    case ProgrammerCondition::WriteProtected: programmer.setWriteProtected(true); break;
    case ProgrammerCondition::Silent: {
        // Only this one fault is switched on; the others keep their defaults.
        emu::Faults silent;
        silent.Silent = true;
        programmer.setFaults(silent);
        break;
    }
    }
}

// What the chip holds before the operation: erased for a write, the loaded file
// for a compare, a pattern of its own for a read.
QByteArray ChipBefore(const QString& button, ProgrammerCondition condition)
{
    if (button == QLatin1String("writeButton"))
        return QByteArray(DefaultChipSize, '\xff');
    if (IsRead(button))
        return ChipBytes(DefaultChipSize);
    // The 300 loaded bytes are followed by 7892 erased ones to fill the 8192 of the chip. The
    // button "i" ends up here as well, being neither a write nor a read.
    QByteArray chip = LoadedBytes() + QByteArray(DefaultChipSize - LoadedSize, '\xff');
    // The file has 0xff at this address, so the compare has to report exactly "expected 0xff,
    // received 0x00".
    if (condition == ProgrammerCondition::DiffersAt0x10)
        chip[MismatchAddress] = '\0';
    return chip;
}

} // namespace

// Lets the enum be stored in a test column. The macro has to stand outside any namespace and ahead
// of the first addColumn that uses the type.
Q_DECLARE_METATYPE(ProgrammerCondition)

class WindowOutcomesTest : public QObject {
    Q_OBJECT
private slots:
    void everyOutcome_data();
    void everyOutcome();
    void focusReturnsToTheButton_data();
    void focusReturnsToTheButton();
    void retriedExchangeEndsWell_data();
    void retriedExchangeEndsWell();
    void pulledCable_data();
    void pulledCable();
    void imageEndBoundsWriteAndCompare_data();
    void imageEndBoundsWriteAndCompare();
    void readOntoAFullDisk_data();
    void readOntoAFullDisk();
};

void WindowOutcomesTest::everyOutcome_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("newTarget");
    QTest::addColumn<ProgrammerCondition>("programmer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<BoxKind>("type");

    // Built from the fixtures: address 0x10, 0xff from LoadedBytes() and 0x00 from ChipBefore().
    // Change one of those and this text must follow.
    const QString mismatch = QStringLiteral("Несовпадение по адресу 0x0010, ожидалось: 0xff, получено: 0x00");
    const QString write = QStringLiteral("writeButton");
    const QString compare = QStringLiteral("compareButton");
    const QString read = QStringLiteral("readButton");

    QTest::newRow("Записать: done") << write << false << ProgrammerCondition::Answers << MsgDone << BoxKind::Information;
    QTest::newRow("Записать: empty socket") << write << false << ProgrammerCondition::EmptySocket << MsgNoChip << BoxKind::Error;
    QTest::newRow("Записать: other family") << write << false << ProgrammerCondition::OtherFamily << MsgNoChip << BoxKind::Error;
    QTest::newRow("Записать: write-protected chip")
        << write << false << ProgrammerCondition::WriteProtected << MsgWriteError << BoxKind::Error;
    QTest::newRow("Записать: silent programmer") << write << false << ProgrammerCondition::Silent << MsgNoLink << BoxKind::Error;

    QTest::newRow("Сравнить: equal") << compare << false << ProgrammerCondition::Answers << MsgDone << BoxKind::Information;
    QTest::newRow("Сравнить: mismatch") << compare << false << ProgrammerCondition::DiffersAt0x10 << mismatch << BoxKind::Error;
    QTest::newRow("Сравнить: empty socket") << compare << false << ProgrammerCondition::EmptySocket << MsgNoChip << BoxKind::Error;
    QTest::newRow("Сравнить: other family") << compare << false << ProgrammerCondition::OtherFamily << MsgNoChip << BoxKind::Error;
    QTest::newRow("Сравнить: silent programmer") << compare << false << ProgrammerCondition::Silent << MsgNoLink << BoxKind::Error;

    // Reading is tried both ways because the paths differ: over an existing file the window asks
    // first, and a new target stays marked as new until a read succeeds.
    for (const bool newTarget : {false, true}) {
        const char* target = newTarget ? "into a new file" : "over the loaded file";
        QTest::addRow("Прочитать %s: done", target)
            << read << newTarget << ProgrammerCondition::Answers << MsgDone << BoxKind::Information;
        QTest::addRow("Прочитать %s: empty socket", target)
            << read << newTarget << ProgrammerCondition::EmptySocket << MsgNoChip << BoxKind::Error;
        QTest::addRow("Прочитать %s: other family", target)
            << read << newTarget << ProgrammerCondition::OtherFamily << MsgNoChip << BoxKind::Error;
        QTest::addRow("Прочитать %s: silent programmer", target)
            << read << newTarget << ProgrammerCondition::Silent << MsgNoLink << BoxKind::Error;
    }
}

void WindowOutcomesTest::everyOutcome()
{
    QFETCH(QString, button);
    QFETCH(bool, newTarget);
    QFETCH(ProgrammerCondition, programmer);
    QFETCH(QString, message);
    QFETCH(BoxKind, type);

    Bench bench;
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    const QString loaded = bench.File("image.bin");
    // Done for a new target too, so that the image holds 300 known bytes and a failed read can be
    // seen to leave them alone.
    QVERIFY(bench.LoadFile(loaded, LoadedBytes()));
    QString target = loaded;
    if (newTarget) {
        target = bench.File("new.bin");
        f.ChooseFile(target);
        QVERIFY(f.state->file.FileIsNew);
    }
    const QByteArray chipBefore = ChipBefore(button, programmer);
    bench.programmer.setContents(Vector(chipBefore));
    PutInto(bench.programmer, programmer);

    const QByteArray imageBefore = ImageBytes(f);
    // Taken after the target was chosen, so whatever choosing a new name does to the folder
    // already belongs to the "before" picture.
    const QMap<QString, QByteArray> filesBefore = FolderContents(bench.files.path());
    QList<SeenWhileShown> seen;
    RecordWhileShown(f, seen);
    bench.Click(button);

    // Only a read over an existing file brings the overwrite question, so two boxes are expected
    // there and one everywhere else.
    const bool asked = IsRead(button) && !newTarget;
    QCOMPARE(f.boxes.Boxes.size(), asked ? 2 : 1);
    if (asked)
        QCOMPARE(f.boxes.Boxes.first().Text, MsgOverwrite);
    const MessageBoxRequest& result = f.boxes.Boxes.last();
    QCOMPARE(result.Text, message);
    QCOMPARE(result.Kind, type);
    QCOMPARE(result.Caption, CaptionOf(type));

    // The guard holds while the result is up, a mismatch included, and the
    // chip has been deselected by then.
    QVERIFY(seen.last().busy);
    QCOMPARE(seen.last().buttons, (QList<bool>{false, false, false, false}));
    QVERIFY(!seen.last().portOpen);

    const bool readDone = IsRead(button) && message == MsgDone;
    QVERIFY(!f.state->busy.Busy);
    // A failed read into a new file leaves it waiting, with writing and comparing still off. A
    // good read turns the target into an ordinary loaded file.
    QCOMPARE(f.OperationButtonsEnabled(), newTarget && !readDone ? ReadOnly : AllEnabled);
    QCOMPARE(f.Progress()->value(), 0);
    QVERIFY(!f.state->port.IsOpen());

    QVERIFY(f.state->file.FileReady);
    QCOMPARE(f.state->file.FileIsNew, newTarget && !readDone);
    QCOMPARE(f.FileNameLine()->text(), target);
    if (readDone) {
        // The chip's 8192 bytes replace the start of the image and the rest of the buffer stays as
        // it was. ImageEnd moves from 300 to 8192, and a later write would cover that much.
        QCOMPARE(ImageBytes(f).left(DefaultChipSize), chipBefore);
        QCOMPARE(ImageBytes(f).mid(DefaultChipSize), imageBefore.mid(DefaultChipSize));
        QCOMPARE(f.state->image.ImageEnd, DefaultChipSize);
    } else {
        QCOMPARE(ImageBytes(f), imageBefore);
        QCOMPARE(f.state->image.ImageEnd, std::uint32_t{LoadedSize});
    }

    // The expected folder is the old one with at most one entry changed. Comparing the names first
    // exposes a leftover temporary file; the loop then compares the contents one by one.
    QMap<QString, QByteArray> filesAfter = filesBefore;
    if (readDone)
        filesAfter[QFileInfo(target).fileName()] = chipBefore;
    QCOMPARE(FolderContents(bench.files.path()).keys(), filesAfter.keys());
    for (auto file = filesAfter.cbegin(); file != filesAfter.cend(); ++file)
        QCOMPARE(FileBytes(bench.files.filePath(file.key())), file.value());

    QByteArray chipAfter = chipBefore;
    // After a good write the first 300 bytes are the file's and the remaining 7892 are still
    // erased. In the other cases, a refused write included, the chip must be untouched.
    if (button == QLatin1String("writeButton") && message == MsgDone)
        chipAfter.replace(0, LoadedSize, LoadedBytes());
    QCOMPARE(Bytes(bench.programmer.contents()), chipAfter);
}

void WindowOutcomesTest::focusReturnsToTheButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("newTarget");
    QTest::addColumn<ProgrammerCondition>("programmer");
    // False means the button was clicked with the mouse. Those rows expect the same focus and the
    // same visible frame as the ones pressed with Space.
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("Записать: done") << "writeButton" << false << ProgrammerCondition::Answers << true;
    QTest::newRow("Записать: done, clicked") << "writeButton" << false << ProgrammerCondition::Answers << false;
    QTest::newRow("Записать: silent programmer") << "writeButton" << false << ProgrammerCondition::Silent << true;
    QTest::newRow("Сравнить: mismatch") << "compareButton" << false << ProgrammerCondition::DiffersAt0x10 << true;
    QTest::newRow("Прочитать: done, clicked") << "readButton" << false << ProgrammerCondition::Answers << false;
    QTest::newRow("Прочитать: new file, empty socket") << "readButton" << true << ProgrammerCondition::EmptySocket << true;
    QTest::newRow("i: done") << "identifyButton" << false << ProgrammerCondition::Answers << true;
}

void WindowOutcomesTest::focusReturnsToTheButton()
{
    // A person at the bench presses the button with Space, reads the result,
    // and goes on with the keyboard: the next key must not land in a list.
    QFETCH(QString, button);
    QFETCH(bool, newTarget);
    QFETCH(ProgrammerCondition, programmer);
    QFETCH(bool, keyboard);

    Bench bench;
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QVERIFY(bench.LoadFile(bench.File("image.bin"), LoadedBytes()));
    if (newTarget)
        f.ChooseFile(bench.File("new.bin"));
    bench.programmer.setContents(Vector(ChipBefore(button, programmer)));
    PutInto(bench.programmer, programmer);
    // Remembered so that the Down key at the end can be shown to have changed neither list.
    const QString family = f.List("familyList")->currentText();
    const QString size = f.List("sizeList")->currentText();

    QPushButton* pressed = f.Button(button.toLatin1().constData());
    if (keyboard) {
        pressed->setFocus();
        // A push button fires when Space is released; keyClick sends both the press and the
        // release.
        QTest::keyClick(pressed, Qt::Key_Space);
    } else {
        QTest::mouseClick(pressed, Qt::LeftButton);
    }
    QVERIFY(f.WaitUntilIdle());
    QVERIFY(!f.boxes.Boxes.isEmpty());
    QVERIFY(!f.state->busy.Busy);

    // Qt moves the focus on when the widget holding it is disabled, and the buttons are disabled
    // during an operation. The window therefore has to hand the focus back after enabling them.
    QCOMPARE(QApplication::focusWidget(), pressed);
    QVERIFY2(f.form.testAttribute(Qt::WA_KeyboardFocusChange), "the focus frame is drawn");
    // Down goes to whichever widget has the focus. In a drop-down list it would select the next
    // entry and so change the chip without anyone noticing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(f.List("familyList")->currentText(), family);
    QCOMPARE(f.List("sizeList")->currentText(), size);
}

void WindowOutcomesTest::retriedExchangeEndsWell_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("dropReply");
    QTest::addColumn<int>("lateReply");
    // Blocks are 32 bytes long: the 300 bytes of the file take ten requests, the last one partial,
    // and a read of 8192 bytes takes 256.
    QTest::addColumn<int>("blocks");

    // Replies are counted from the SelectChip, so reply 4 answers the third block.
    QTest::newRow("Записать, one reply dropped") << "writeButton" << 4 << 0 << 10;
    QTest::newRow("Сравнить, one reply dropped") << "compareButton" << 4 << 0 << 10;
    QTest::newRow("Прочитать, one reply dropped") << "readButton" << 4 << 0 << 256;
    QTest::newRow("Сравнить, one reply late") << "compareButton" << 0 << 4 << 10;
    QTest::newRow("Прочитать, one reply late") << "readButton" << 0 << 4 << 256;
}

void WindowOutcomesTest::retriedExchangeEndsWell()
{
    QFETCH(QString, button);
    QFETCH(int, dropReply);
    QFETCH(int, lateReply);
    QFETCH(int, blocks);

    Bench bench;
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QVERIFY(bench.LoadFile(bench.File("image.bin"), LoadedBytes()));
    const QString target = bench.File("read.bin");
    // The target does not exist yet, so no overwrite question appears and one box is right for all
    // three operations.
    if (IsRead(button))
        f.ChooseFile(target);
    const QByteArray chipBefore = ChipBefore(button, ProgrammerCondition::Answers);
    bench.programmer.setContents(Vector(chipBefore));
    emu::Faults fault;
    fault.DropReply = dropReply;
    fault.LateReply = lateReply;
    // The link's timeouts run on the fast clock, so the delay has to be scaled with them to stay
    // in the same proportion.
    fault.LateBy = OnFastClock(fault.LateBy);
    bench.programmer.setFaults(fault);

    bench.Click(button);

    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text, MsgDone);
    // Proves that the fault really struck. Without this, a run with no disturbance would pass the
    // checks on the result.
    QCOMPARE(bench.programmer.counters().FaultsInjected, 1);
    // The block that went unanswered in time is asked for again, and only once,
    // after the chip has been selected again to bring the line back in step.
    const auto requests = bench.programmer.requests();
    // Replies count from 1 and the request list from 0, so reply 4 belongs to requests[3], the
    // third block. The select must then come again as requests[4] and the same block as
    // requests[5], which is why the list needs more than five entries.
    const std::size_t faulted = static_cast<std::size_t>(std::max(dropReply, lateReply)) - 1;
    QVERIFY(requests.size() > faulted + 2);
    QCOMPARE(requests[faulted + 1], requests.front());
    QCOMPARE(requests[faulted + 2], requests[faulted]);
    const std::uint8_t command = button == QLatin1String("writeButton") ? f.state->chip.WriteCommand
                                                                    : f.state->chip.ReadCommand;
    // One more than the plain count, since the unanswered request and its repeat both reached the
    // programmer: 11 for the file, 257 for a whole read.
    QCOMPARE(bench.BlockRequests(bench.programmer, command), blocks + 1);

    QVERIFY(!f.state->busy.Busy);
    QCOMPARE(f.OperationButtonsEnabled(), AllEnabled);
    if (button == QLatin1String("writeButton"))
        QCOMPARE(Bytes(bench.programmer.contents()).left(LoadedSize), LoadedBytes());
    if (IsRead(button)) {
        QCOMPARE(ImageBytes(f).left(DefaultChipSize), chipBefore);
        QCOMPARE(FileBytes(target), chipBefore);
        QVERIFY(!f.state->file.FileIsNew);
    }
}

void WindowOutcomesTest::pulledCable_data()
{
    QTest::addColumn<QString>("button");

    QTest::newRow("Записать") << "writeButton";
    QTest::newRow("Сравнить") << "compareButton";
    QTest::newRow("Прочитать into a new file") << "readButton";
}

void WindowOutcomesTest::pulledCable()
{
    QFETCH(QString, button);

    emu::Options options;
    // The fourth reply is the third block's, because the select takes the first. The operation is
    // thus well under way, with 96 bytes done, when the terminal closes.
    options.Fault.CloseAfter = 4; // after the third block
    Bench bench(options);
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QVERIFY(bench.LoadFile(bench.File("image.bin"), LoadedBytes()));
    const QString target = bench.File("read.bin");
    if (IsRead(button))
        f.ChooseFile(target);
    const QByteArray chip = ChipBefore(button, ProgrammerCondition::Answers);
    bench.programmer.setContents(Vector(chip));
    // The spare gets the same contents, so the second run can be judged just as the first would
    // have been: erased for the write, equal to the file for the compare.
    bench.spare.setContents(Vector(chip));
    const QByteArray imageBefore = ImageBytes(f);

    QElapsedTimer clock;
    clock.start();
    bench.Click(button);
    const qint64 elapsed = clock.elapsed();

    // Confirms that the terminal did close, so the "no link" message has the intended cause.
    QVERIFY(bench.programmer.terminalClosed());
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text, MsgNoLink);
    QCOMPARE(f.boxes.Boxes.first().Kind, BoxKind::Error);
    // Four attempts of a second each, the drains and the deselect stay well
    // below this; a retry loop that did not give up would not.
    QVERIFY2(elapsed < OnFastClock(std::chrono::seconds(10)).count(), qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QVERIFY(!f.state->busy.Busy);
    QVERIFY(!f.state->port.IsOpen());
    QCOMPARE(f.Progress()->value(), 0);
    QCOMPARE(f.OperationButtonsEnabled(), IsRead(button) ? ReadOnly : AllEnabled);
    // Three blocks had arrived before the cable went, yet the image must show none of them: a read
    // takes effect as a whole or not at all.
    QCOMPARE(ImageBytes(f), imageBefore);
    if (IsRead(button)) {
        QVERIFY(f.state->file.FileIsNew);
        // The new target must exist and be empty; had it vanished, FileBytes() would return its
        // marker instead.
        QCOMPARE(FileBytes(target), QByteArray());
    }

    // The person plugs in another programmer and runs the operation again.
    QVERIFY(bench.ChoosePort(SpareLabel));
    bench.Click(button);
    QCOMPARE(f.boxes.Boxes.size(), 2);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
    QVERIFY(!f.state->busy.Busy);
    QCOMPARE(f.OperationButtonsEnabled(), AllEnabled);
    if (button == QLatin1String("writeButton"))
        QCOMPARE(Bytes(bench.spare.contents()).left(LoadedSize), LoadedBytes());
    if (IsRead(button))
        QCOMPARE(FileBytes(target), chip);
}

void WindowOutcomesTest::imageEndBoundsWriteAndCompare_data()
{
    QTest::addColumn<int>("fileSize");
    // An index whose entries double from 128 bytes: 0 is 128, 1 is 256, 2 is 512.
    QTest::addColumn<int>("sizeItem"); // in the 24 family's size list
    QTest::addColumn<int>("chipSize");
    QTest::addColumn<int>("pageSize");
    // The smaller of the file and the chip: 1000 bytes on a 128-byte chip cover 128, and 100 bytes
    // on a 256-byte chip cover 100.
    QTest::addColumn<int>("covered");

    QTest::newRow("100 bytes on a 256-byte chip") << 100 << 1 << 256 << 8 << 100;
    QTest::newRow("1000 bytes on a 128-byte chip") << 1000 << 0 << 128 << 8 << 128;
    QTest::newRow("exactly the chip") << 256 << 1 << 256 << 8 << 256;
    QTest::newRow("an empty file") << 0 << 1 << 256 << 8 << 0;
}

void WindowOutcomesTest::imageEndBoundsWriteAndCompare()
{
    QFETCH(int, fileSize);
    QFETCH(int, sizeItem);
    QFETCH(int, chipSize);
    QFETCH(int, pageSize);
    QFETCH(int, covered);

    Bench bench;
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    Choose(f.List("sizeList"), sizeItem);
    QCOMPARE(f.state->chip.ChipSize, std::uint32_t(chipSize));
    // The emulated chip is made to match the size chosen in the window, and only then filled,
    // because the contents are as long as that new chip.
    bench.programmer.setChip(1, chipSize, pageSize);
    bench.programmer.setContents(Vector(QByteArray(chipSize, char(Fill))));
    const QByteArray file = Pattern(fileSize, 7);
    QVERIFY(bench.LoadFile(bench.File("image.bin"), file));
    QList<SeenWhileShown> seen;
    RecordWhileShown(f, seen);

    bench.Click("writeButton");

    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
    // Exactly the loaded bytes, bounded by the chip: what lies after them keeps
    // what the chip had.
    QByteArray expectedChip = QByteArray(chipSize, char(Fill)).replace(0, covered, file.left(covered));
    QCOMPARE(Bytes(bench.programmer.contents()), expectedChip);
    // The write itself lowers the image end when the file is longer than the chip, from 1000 to
    // 128 in the second row.
    QCOMPARE(f.state->image.ImageEnd, std::uint32_t(covered));
    // The bar runs over the bytes written and ends full.
    if (covered > 0) {
        QCOMPARE(seen.last().progressMaximum, covered);
        QCOMPARE(seen.last().progress, covered);
    }

    // Passes although the chip's tail differs from the image, because comparing stops at the same
    // bound as writing.
    bench.Click("compareButton");
    QCOMPARE(f.boxes.Boxes.size(), 2);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
    QCOMPARE(f.state->image.ImageEnd, std::uint32_t(covered));

    // A larger chip later on: the image end stays where the bound put it, so a
    // write covers no more than before.
    bench.programmer.setChip(1, 512, 16);
    Choose(f.List("sizeList"), 2);
    QCOMPARE(f.state->chip.ChipSize, 512u);
    bench.Click("writeButton");
    QCOMPARE(f.boxes.Boxes.size(), 3);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
    // The enlarged chip keeps its old bytes and is erased beyond them. If the 1000-byte file were
    // written again up to 512, its bytes from 128 onwards would stand here in place of 0xff.
    expectedChip += QByteArray(512 - chipSize, '\xff');
    QCOMPARE(Bytes(bench.programmer.contents()), expectedChip);
    QCOMPARE(f.state->image.ImageEnd, std::uint32_t(covered));
}

void WindowOutcomesTest::readOntoAFullDisk_data()
{
    QTest::addColumn<bool>("newTarget");

    QTest::newRow("over the loaded file") << false;
    QTest::newRow("into a new file") << true;
}

void WindowOutcomesTest::readOntoAFullDisk()
{
    QFETCH(bool, newTarget);

    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    Bench bench;
    const QString disk = bench.File("small");
    QVERIFY(QDir().mkpath(disk));
    // Mounted over a folder inside the bench's temporary one, so filling it up does not touch the
    // machine's own disk.
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk}) != 0)
        QSKIP("a tmpfs cannot be mounted here");
    // Lazily: a new target is held open by the window until it goes.
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {"-l", disk}); });

    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    // A 32 KiB chip does not fit beside the 40000 bytes already on the disk.
    constexpr int ChipSize = 32768;
    Choose(f.List("sizeList"), 8);
    QCOMPARE(f.state->chip.ChipSize, std::uint32_t(ChipSize));
    bench.programmer.setChip(1, ChipSize, 32);
    bench.programmer.setContents(Vector(ChipBytes(ChipSize)));
    const QString existing = disk + QStringLiteral("/image.bin");
    // Longer than the chip and all one letter, so both a shortened file and one overwritten with
    // chip bytes would be noticed.
    QVERIFY(bench.LoadFile(existing, QByteArray(40000, 'k')));
    QString target = existing;
    if (newTarget) {
        target = disk + QStringLiteral("/new.bin");
        f.ChooseFile(target);
        QVERIFY(f.state->file.FileIsNew);
    }
    const QByteArray imageBefore = ImageBytes(f);
    const QMap<QString, QByteArray> diskBefore = FolderContents(disk);

    bench.Click("readButton");

    QCOMPARE(f.boxes.Boxes.size(), newTarget ? 1 : 2);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgCannotWrite);
    QCOMPARE(f.boxes.Boxes.last().Kind, BoxKind::Error);
    QCOMPARE(FolderContents(disk).keys(), diskBefore.keys());
    // The old file must outlast a failed save. Emptying it first to make room would lose what the
    // person had.
    QCOMPARE(FileBytes(existing), QByteArray(40000, 'k'));
    // For a new target this is the state it had right after being chosen, so a partly saved read
    // may not stay behind in it.
    QCOMPARE(FileBytes(target), diskBefore.value(QFileInfo(target).fileName()));
    QCOMPARE(ImageBytes(f), imageBefore);
    // The chip was read without trouble and only the saving failed, yet the image and its end keep
    // their old values, so the window and the file on disk still agree.
    QCOMPARE(f.state->image.ImageEnd, 40000u);
    QCOMPARE(f.state->file.FileIsNew, newTarget);
    QCOMPARE(f.FileNameLine()->text(), target);
    QVERIFY(!f.state->busy.Busy);
    QVERIFY(!f.state->port.IsOpen());
    QCOMPARE(f.Progress()->value(), 0);
    QCOMPARE(f.OperationButtonsEnabled(), newTarget ? ReadOnly : AllEnabled);
}

QTEST_MAIN(WindowOutcomesTest)
#include "tst_window_outcomes.moc"
