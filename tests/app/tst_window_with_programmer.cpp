// The main window driving the emulated programmer on a real pseudo-terminal:
// what the person sees of identify, write, compare and read, and how the window
// holds still while an operation runs.
#include "MainWindowFixture.h"

#include "chip/Messages.h"
#include "chip/Operations.h"
#include "emulator/Emulator.h"
#include "tests/support/FastClock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// Serves both as the entry the fixture puts in the port list and as the text Ready() looks up, so
// the two have to stay equal.
const QString EmulatorLabel = QStringLiteral("emulated");

// A short write counts as failure as well as a file that can't be opened. The file is closed when
// the function returns, so the window can then read it complete.
bool WriteFileBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives empty bytes, which fail the size and content checks of the
// callers, since those expect a filled file.
QByteArray FileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives repeatable contents in which a shifted or swapped block shows up. The product alone would
// repeat every 256 bytes; mixing in i >> 3 makes byte 0 come out as 0x00 but byte 256 as 0x20. The
// whole sequence repeats only after 2048 bytes.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13) ^ (i >> 3));
    return bytes;
}

// Copies the vector, so the result outlives it and can be compared with file contents or kept past
// a hook.
QByteArray Bytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The window with the emulated programmer offered in its port list and chosen.
struct WindowWithProgrammer {
    explicit WindowWithProgrammer(const emu::Options& options = {}, const LinkTimings& timings = {})
        : programmer(options),
          window({{EmulatorLabel, QString::fromStdString(programmer.portPath())}}, timings)
    {
    }

    // Has to succeed before a test touches the controls. If the label is missing, findText gives
    // -1 and the final comparison of the current text reports it as false.
    bool Ready()
    {
        if (!window.ShowActive())
            return false;
        QComboBox* ports = window.List("portList");
        Choose(ports, ports->findText(EmulatorLabel));
        return ports->currentText() == EmulatorLabel;
    }

    // Keep this above window: the window's constructor needs the port path, and destruction in
    // reverse order takes the window down while the emulator still exists.
    emu::Emulator programmer;
    MainWindowFixture window;
};

// A snapshot taken inside the message box hook, as the state at that moment is gone once the
// operation returns. writeCompareRead fills it by position, so the order of the fields matters.
// The -1 defaults can't be mistaken for real progress.
struct SeenWhileShown {
    bool busy = false;
    QList<bool> buttons;
    int progress = -1;
    int progressMaximum = -1;
    bool portOpen = false;
};

} // namespace

class WindowWithProgrammerTest : public QObject {
    Q_OBJECT
private slots:
    void identify_data();
    void identify();
    void writeCompareRead();
    void readIntoANewFile();
    void listsHeldDuringAWrite();
    void eventLoopAnswersDuringAPacedRead();
    void mismatchShownAfterTheDeselect();
    void closingTheWindowMidWrite_data();
    void closingTheWindowMidWrite();
};

// QTest runs identify() once for each row. The column names and types here must match the QFETCH
// lines there.
void WindowWithProgrammerTest::identify_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<BoxKind>("type");

    QTest::newRow("programmer answers")
        << false << QStringLiteral("Ветлис\n\nВерсия: 2.b\n\nСерийный номер: 00 1c a5 07")
        << BoxKind::Information;
    QTest::newRow("programmer silent") << true << MsgNoLink << BoxKind::Error;
}

void WindowWithProgrammerTest::identify()
{
    QFETCH(bool, silent);
    QFETCH(QString, text);
    QFETCH(BoxKind, type);

    emu::Options options;
    options.Fault.Silent = silent;
    // The silent programmer's retries run out on the fast clock.
    WindowWithProgrammer bench(options, FastLinkTimings());
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QTemporaryDir files;
    const QString loaded = files.filePath(QStringLiteral("loaded.bin"));
    QVERIFY(WriteFileBytes(loaded, Pattern(64)));
    f.ChooseFile(loaded);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));

    SeenWhileShown seen;
    std::size_t requestsWhileShown = 0;
    f.boxes.WhileShown = [&](const MessageBoxRequest&) {
        seen.busy = f.state->busy.Busy;
        seen.buttons = f.OperationButtonsEnabled();
        seen.portOpen = f.state->port.IsOpen();
        requestsWhileShown = bench.programmer.requests().size();
        // The person clicks around while the answer is shown: every operation
        // and the file choice turn the clicks away.
        for (const char* button : {"writeButton", "compareButton", "readButton", "identifyButton", "chooseFileButton"})
            QTest::mouseClick(f.Button(button), Qt::LeftButton);
    };
    f.RunOperation("identifyButton");

    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text, text);
    QCOMPARE(f.boxes.Boxes.first().Kind, type);
    QCOMPARE(f.dialog.Requests.size(), 1);
    QVERIFY(seen.busy);
    QCOMPARE(seen.buttons, (QList<bool>{true, true, true, true}));
    QVERIFY(!f.state->busy.Busy);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    QVERIFY(!f.state->port.IsOpen());
    QCOMPARE(f.FileNameLine()->text(), loaded);
    // The answer, or the no-link message after the one wait, is shown with the
    // port open; the closing request goes once the box is closed.
    QVERIFY(seen.portOpen);
    const auto requests = bench.programmer.requests();
    QCOMPARE(requestsWhileShown, std::size_t(1));
    QCOMPARE(requests.size(), std::size_t(2));
    QCOMPARE(int(requests.front()[1]), 0x02);
    QCOMPARE(int(requests.back()[1]), 0x01);
}

// Takes one file through all three operations in a row, each relying on the one before: the
// compare passes because the write filled the chip, and the read brings the same bytes back.
void WindowWithProgrammerTest::writeCompareRead()
{
    WindowWithProgrammer bench;
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("image.bin"));
    // 300 is not a multiple of the 32-byte block, so the image ends inside a block: nine full ones
    // and 12 bytes more.
    const QByteArray image = Pattern(300);
    QVERIFY(WriteFileBytes(name, image));
    f.ChooseFile(name);

    QList<SeenWhileShown> seen;
    // Adds one snapshot per box, questions included, so the indexes in seen match those in Boxes.
    f.boxes.WhileShown = [&](const MessageBoxRequest&) {
        seen.append({f.state->busy.Busy, f.OperationButtonsEnabled(), f.Progress()->value(),
                     f.Progress()->maximum(), f.state->port.IsOpen()});
    };

    f.RunOperation("writeButton");
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
    // Only the first 300 bytes are compared, because the emulated chip holds more than the image.
    QCOMPARE(Bytes(bench.programmer.contents()).left(image.size()), image);

    f.RunOperation("compareButton");
    QCOMPARE(f.boxes.Boxes.size(), 2);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);

    // The file already exists, so the read first asks about overwriting. Without Yes as the answer
    // it would not go on to replace the file.
    f.boxes.AnswerToQuestions = BoxAnswer::Yes;
    f.RunOperation("readButton");
    QCOMPARE(f.boxes.Boxes.size(), 4);
    QCOMPARE(f.boxes.Boxes.at(2).Text, MsgOverwrite);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
    const QByteArray saved = FileBytes(name);
    // The read saves the whole chip, not just the 300 bytes written earlier, so the file grows to
    // 8192.
    QCOMPARE(saved.size(), 8192);
    QCOMPARE(saved.left(image.size()), image);

    // Boxes 0, 1 and 3 report the results of write, compare and read. Index 2 is the overwrite
    // question, which comes before the read has a result, so it is left out.
    for (int i : {0, 1, 3}) {
        const SeenWhileShown& result = seen.at(i);
        QVERIFY(result.busy);
        QCOMPARE(result.buttons, (QList<bool>{false, false, false, false}));
        QVERIFY(!result.portOpen);
        QVERIFY(result.progressMaximum > 0);
        QCOMPARE(result.progress, result.progressMaximum);
    }
    QCOMPARE(seen.at(3).progressMaximum, 8192);
    QVERIFY(!f.state->busy.Busy);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    // The bar stays full while the result is shown and goes back to zero once the operation is
    // over.
    QCOMPARE(f.Progress()->value(), 0);
    QCOMPARE(f.FileNameLine()->text(), name);
}

void WindowWithProgrammerTest::readIntoANewFile()
{
    WindowWithProgrammer bench;
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    const QByteArray chip = Pattern(8192);
    bench.programmer.setContents(std::vector<std::uint8_t>(chip.cbegin(), chip.cend()));
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("read.bin"));
    Choose(f.List("formatList"), 1);
    // The name points to a file that doesn't exist yet. The middle two buttons therefore stay off
    // until the read below has produced an image.
    f.ChooseFile(name);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, false, false, true}));

    f.RunOperation("readButton");

    // A single box also shows that no overwrite question was asked for a new file.
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text, MsgDone);
    QCOMPARE(FileBytes(name), chip);
    QVERIFY(!f.state->file.FileIsNew);
    QCOMPARE(f.state->image.ImageEnd, 8192u);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));

    // The image read is now the one a compare checks.
    f.RunOperation("compareButton");
    QCOMPARE(f.boxes.Boxes.size(), 2);
    QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
}

// While a paced write runs, the lists are out of reach: an arrow key sent to
// whatever has the focus, or to the lists themselves, changes nothing, and the
// window shows the chip that was written.
void WindowWithProgrammerTest::listsHeldDuringAWrite()
{
    emu::Options options;
    options.Paced = true; // a write of the whole chip lasts about two seconds
    WindowWithProgrammer bench(options);
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("full.bin"));
    const QByteArray image = Pattern(8192);
    QVERIFY(WriteFileBytes(name, image));
    f.ChooseFile(name);
    const QStringList lists{QStringLiteral("portList"), QStringLiteral("familyList"), QStringLiteral("sizeList"),
                            QStringLiteral("formatList")};
    // The texts are noted before the write and compared with those after it, so a change made by
    // any key or click in between is caught.
    QStringList before;
    for (const QString& list : lists)
        before.append(f.List(list.toLatin1().constData())->currentText());

    f.Button("writeButton")->setFocus();
    QTest::keyClick(f.Button("writeButton"), Qt::Key_Space);
    QVERIFY(f.form.OperationRunning());
    // Lets events run long enough for the operation to get under way, yet well inside the two
    // seconds it takes, so the keys below arrive in the middle of the write.
    QTest::qWait(300);
    QVERIFY2(f.form.OperationRunning(), "the write still runs");
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(!qobject_cast<QComboBox*>(focused));
    // Down on a button passes the focus on, and never to a list.
    QTest::keyClick(focused, Qt::Key_Down);
    QVERIFY(!qobject_cast<QComboBox*>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    for (const QString& list : lists) {
        QComboBox* combo = f.List(list.toLatin1().constData());
        QVERIFY(!combo->isEnabled());
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::mouseClick(combo, Qt::LeftButton);
    }
    QVERIFY(f.WaitUntilIdle());

    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text, MsgDone);
    QCOMPARE(Bytes(bench.programmer.contents()), image);
    QStringList after;
    for (const QString& list : lists) {
        QVERIFY(f.List(list.toLatin1().constData())->isEnabled());
        after.append(f.List(list.toLatin1().constData())->currentText());
    }
    QCOMPARE(after, before);
    // The lists could look unchanged while the state behind them moved, so the chosen family is
    // checked too. The braces widen the index to int, as QCOMPARE wants both sides of one type.
    QCOMPARE(int{f.state->chip.FamilyIndex}, 0);
}

// The operation runs on its own thread: a paced read of the whole chip leaves
// the window's event loop free, each posted event answered within 50 ms.
void WindowWithProgrammerTest::eventLoopAnswersDuringAPacedRead()
{
    emu::Options options;
    options.Paced = true;
    WindowWithProgrammer bench(options);
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QTemporaryDir files;
    f.ChooseFile(files.filePath(QStringLiteral("read.bin")));

    QTest::mouseClick(f.Button("readButton"), Qt::LeftButton);
    qint64 longest = 0;
    int answered = 0;
    QElapsedTimer clock;
    while (f.form.OperationRunning()) {
        clock.start();
        bool done = false;
        // A zero timer fires on the next pass of the event loop, so the time until done is set
        // measures how long the window was unresponsive.
        QTimer::singleShot(0, &f.form, [&done] { done = true; });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        longest = std::max(longest, clock.elapsed());
        ++answered;
        QTest::qWait(5);
    }
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text, MsgDone);
    // Guards against an empty proof: if the read ended at once, the loop would hardly run and the
    // longest wait would be small for no good reason.
    QVERIFY2(answered > 20, qPrintable(QStringLiteral("%1 events answered").arg(answered)));
    QVERIFY2(longest < 50, qPrintable(QStringLiteral("an event waited %1 ms").arg(longest)));
}

// The mismatch is told once the chip is deselected and the port closed: the
// last request the programmer had when the box came up is the deselect.
void WindowWithProgrammerTest::mismatchShownAfterTheDeselect()
{
    WindowWithProgrammer bench;
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("image.bin"));
    const QByteArray image = Pattern(300);
    QVERIFY(WriteFileBytes(name, image));
    f.ChooseFile(name);
    QByteArray chip = image;
    // Flips every bit of one byte, so it is certain to differ: the pattern has 0x31 at 200 and the
    // chip gets 0xce. The cast is needed because ~ yields an int.
    chip[200] = static_cast<char>(~chip[200]);
    bench.programmer.setContents(std::vector<std::uint8_t>(chip.cbegin(), chip.cend()));

    QByteArray lastRequest;
    // Starts as true, the opposite of what is expected, so the test fails if the hook never runs.
    bool portOpen = true;
    f.boxes.WhileShown = [&](const MessageBoxRequest&) {
        lastRequest = Bytes(bench.programmer.requests().back());
        portOpen = f.state->port.IsOpen();
    };
    f.RunOperation("compareButton");

    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text,
             MismatchMessage(200, static_cast<std::uint8_t>(image[200]), static_cast<std::uint8_t>(chip[200])));
    // The length is given because the bytes include zeros; without it the array would end after
    // the first two.
    QCOMPARE(lastRequest.left(4), QByteArray("\x3c\x10\x00\x00", 4));
    QVERIFY(!portOpen);
}

// Run inside the application's own event loop, as in the program. Closing asks
// first: a yes and the window stays while the write stops at its next block, then
// closes, and with it the loop ends; a no and the write goes on to its "OK!".
void WindowWithProgrammerTest::closingTheWindowMidWrite_data()
{
    QTest::addColumn<BoxAnswer>("answer");
    QTest::addColumn<bool>("endsWhileAsked");
    QTest::newRow("stopped") << BoxAnswer::Yes << false;
    QTest::newRow("let finish") << BoxAnswer::No << false;
    // The write ends while the person reads the question: it says so, and a yes
    // closes the window at once.
    QTest::newRow("ended while asked, then closed") << BoxAnswer::Yes << true;
}

void WindowWithProgrammerTest::closingTheWindowMidWrite()
{
    QFETCH(BoxAnswer, answer);
    QFETCH(bool, endsWhileAsked);
    emu::Options options;
    options.Paced = true;
    WindowWithProgrammer bench(options);
    MainWindowFixture& f = bench.window;
    QVERIFY(bench.Ready());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("full.bin"));
    const QByteArray image = Pattern(8192);
    QVERIFY(WriteFileBytes(name, image));
    f.ChooseFile(name);
    f.boxes.AnswerToQuestions = answer;
    QString askedOnceEnded;
    if (endsWhileAsked)
        f.boxes.WhileShown = [&](const MessageBoxRequest& request) {
            if (request.Kind != BoxKind::Question)
                return;
            QVERIFY(QTest::qWaitFor([&] { return !f.form.OperationRunning(); }, 30000));
            askedOnceEnded = request.TextNow ? request.TextNow() : request.Text;
        };

    bool closedAtOnce = true;
    bool busyAtClose = false;
    bool shownAfterClose = false;
    QTimer::singleShot(0, &f.form, [&] { QTest::mouseClick(f.Button("writeButton"), Qt::LeftButton); });
    QTimer::singleShot(300, &f.form, [&] {
        busyAtClose = f.state->busy.Busy;
        closedAtOnce = f.form.close();
        shownAfterClose = f.form.isVisible();
    });
    // Left to finish, the window is closed once the write has ended.
    QTimer closeWhenDone;
    connect(&closeWhenDone, &QTimer::timeout, &f.form, [&] {
        if (!closedAtOnce && !f.form.OperationRunning())
            f.form.close();
    });
    if (answer == BoxAnswer::No)
        closeWhenDone.start(50);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(30000);
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(busyAtClose);
    QCOMPARE(closedAtOnce, endsWhileAsked);
    QCOMPARE(shownAfterClose, !endsWhileAsked);
    QVERIFY(!f.form.isVisible());
    QVERIFY(!f.state->busy.Busy);
    QVERIFY(!f.state->port.IsOpen());
    QVERIFY(f.boxes.Boxes.size() >= 1);
    QCOMPARE(f.boxes.Boxes.first().Kind, BoxKind::Question);
    QVERIFY(f.boxes.Boxes.first().Text.startsWith(QStringLiteral("Запись не закончена")));
    const auto requests = bench.programmer.requests();
    QCOMPARE(Bytes(requests.back()).left(4), QByteArray("\x3c\x10\x00\x00", 4));
    const QByteArray chip = Bytes(bench.programmer.contents());
    if (answer == BoxAnswer::No || endsWhileAsked) {
        QCOMPARE(f.boxes.Boxes.size(), 2);
        QCOMPARE(f.boxes.Boxes.last().Text, MsgDone);
        QCOMPARE(chip.left(image.size()), image);
        if (endsWhileAsked)
            QCOMPARE(askedOnceEnded, QStringLiteral("Операция закончена. Закрыть окно?"));
        return;
    }
    QCOMPARE(f.boxes.Boxes.size(), 1);
    const int written = 32 * static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                                             [](const auto& r) { return r[1] == 0x21; }));
    QVERIFY(written > 0 && written < image.size());
    QCOMPARE(chip.left(written), image.left(written));
    QCOMPARE(chip.mid(written), QByteArray(image.size() - written, '\xff'));
}

// Supplies main() with the application object the widgets and exec() need. The moc include after
// it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(WindowWithProgrammerTest)
#include "tst_window_with_programmer.moc"
