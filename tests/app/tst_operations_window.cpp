// The operation buttons of the main window: what the guard turns away, and how
// the window comes back when an operation ends, through an error too.
#include "MainWindowFixture.h"

#include "app/ErrorBox.h"
#include "chip/Messages.h"
#include "link/ComPort.h"

#include "PtyPair.h"

#include <QFile>
#include <QTest>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// A file that cannot be opened gives the same empty result as an empty file. The tests compare it
// with contents that are not empty, so a lost file still fails them.
QByteArray FileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An existing file is cut to nothing before the write. True means that every byte was accepted;
// the file is closed on return, so the window can read it right after.
bool WriteFileBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Clicks the operation buttons with no chip attached and checks the boxes, the buttons, the busy
// flag and the file afterwards. Most operations are aimed at a port that does not exist: one that
// gets past the guard and the overwrite question ends in an error box, and a missing box proves
// that it was stopped earlier. The last two tests skip the buttons and call the window through
// OperationUi.
class OperationsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void refusedClicksDoNothing_data();
    void refusedClicksDoNothing();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void heldPortIsBusy_data();
    void heldPortIsBusy();
    void readDeclined();
    void fileChoiceRefusedWhileBusy();
    void progressBarShowsTheOperation();
    void operationMessages();
};

void OperationsWindowTest::refusedClicksDoNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("fileReady");
    QTest::addColumn<bool>("fileIsNew");
    QTest::addColumn<bool>("busy");

    // Writing and comparing need a file that is ready and not merely named as a new target.
    // Reading and "i" have a busy row only, since an operation already running is what must stop
    // them here.
    QTest::newRow("Записать, no file") << "writeButton" << false << false << false;
    QTest::newRow("Записать, new target") << "writeButton" << true << true << false;
    QTest::newRow("Записать, busy") << "writeButton" << true << false << true;
    QTest::newRow("Сравнить, no file") << "compareButton" << false << false << false;
    QTest::newRow("Сравнить, new target") << "compareButton" << true << true << false;
    QTest::newRow("Сравнить, busy") << "compareButton" << true << false << true;
    QTest::newRow("Прочитать, busy") << "readButton" << true << false << true;
    QTest::newRow("i, busy") << "identifyButton" << false << false << true;
}

void OperationsWindowTest::refusedClicksDoNothing()
{
    QFETCH(QString, button);
    QFETCH(bool, fileReady);
    QFETCH(bool, fileIsNew);
    QFETCH(bool, busy);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    // Were the guard to let the click through, the operation would stop at once
    // on a port that does not exist and show that.
    Choose(f.List("portList"), f.MissingPortItem());
    // The state is set directly, because some of these combinations are hard to reach by clicking
    // and hold only for a moment.
    f.state->file.FileReady = fileReady;
    f.state->file.FileIsNew = fileIsNew;
    f.state->busy.Busy = busy;
    // A recognisable value: an operation that started and reset or reloaded the image would change
    // it.
    f.state->image.ImageEnd = 1000;
    // The buttons can be enabled in these states: during "i", or from a file
    // chosen earlier.
    f.SetOperationButtonsEnabled({true, true, true, true});

    QTest::mouseClick(f.Button(button.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(f.WaitUntilIdle());

    QVERIFY(f.boxes.Boxes.isEmpty());
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    // A refused click must leave the flag as it was. Clearing it would let a second operation
    // start beside the one still running.
    QCOMPARE(f.state->busy.Busy, busy);
    QCOMPARE(f.state->file.FileReady, fileReady);
    QCOMPARE(f.state->file.FileIsNew, fileIsNew);
    QCOMPARE(f.state->image.ImageEnd, 1000u);
    QVERIFY(!f.state->port.IsOpen());
}

void OperationsWindowTest::portThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<bool>>("buttonsBefore");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QList<bool>>("buttonsAfter");

    // The flags start with "i" and end with the read button. A new file therefore allows those two
    // only, as there is nothing in it yet to write or compare.
    const QList<bool> all{true, true, true, true};
    const QList<bool> start{true, false, false, false};
    const QList<bool> readOnly{true, false, false, true};
    QTest::newRow("Записать") << "loaded" << "writeButton" << all << false << all;
    QTest::newRow("Сравнить") << "loaded" << "compareButton" << all << false << all;
    QTest::newRow("Прочитать over a loaded file") << "loaded" << "readButton" << all << true << all;
    QTest::newRow("Прочитать into a new file") << "new" << "readButton" << readOnly << false << readOnly;
    QTest::newRow("i before any file") << "none" << "identifyButton" << start << false << start;
}

void OperationsWindowTest::portThatCannotBeOpened()
{
    QFETCH(QString, file);
    QFETCH(QString, button);
    QFETCH(QList<bool>, buttonsBefore);
    QFETCH(bool, asked);
    QFETCH(QList<bool>, buttonsAfter);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    // For "new" this path is chosen without creating the file, and for "none" it is not used at
    // all.
    const QString name = files.filePath(QStringLiteral("chip.bin"));
    const QByteArray contents(200, '\x42');
    if (file == "loaded")
        QVERIFY(WriteFileBytes(name, contents));
    if (file != "none")
        f.ChooseFile(name);
    QCOMPARE(f.OperationButtonsEnabled(), buttonsBefore);
    Choose(f.List("portList"), f.MissingPortItem());

    bool busyWhileAsked = false;
    // The flag is sampled while the question is on the screen: the operation must already count as
    // running then, or another could be started behind the box.
    f.boxes.WhileShown = [&](const MessageBoxRequest& box) {
        if (box.Kind == BoxKind::Question)
            busyWhileAsked = f.state->busy.Busy;
    };
    QTest::mouseClick(f.Button(button.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(f.WaitUntilIdle());

    // The question, where there is one, is answered so that the read goes on, and the error about
    // the port follows as the second box.
    QCOMPARE(f.boxes.Boxes.size(), asked ? 2 : 1);
    if (asked) {
        QCOMPARE(f.boxes.Boxes.first().Text, MsgOverwrite);
        QVERIFY(busyWhileAsked);
    }
    const MessageBoxRequest& error = f.boxes.Boxes.last();
    QCOMPARE(error.Kind, BoxKind::Error);
    QCOMPARE(error.Caption, ApplicationTitle());
    // Only the start and the closing full stop are compared, which leaves the words between them
    // free.
    const QString shown = QStringLiteral("Порт ttyGone (%1) не найден").arg(f.MissingPortName());
    QVERIFY2(error.Text.startsWith(shown), qPrintable(error.Text));
    QVERIFY(error.Text.endsWith(QLatin1Char('.')));

    QVERIFY(!f.state->busy.Busy);
    QCOMPARE(f.OperationButtonsEnabled(), buttonsAfter);
    QVERIFY(!f.state->port.IsOpen());
    QCOMPARE(f.Progress()->value(), 0);
    // The person agreed to overwrite, but the port failed before any data came, so the old
    // contents must still be there.
    if (file == "loaded")
        QCOMPARE(FileBytes(name), contents);

    // The window works on: the next click runs the operation again.
    QTest::mouseClick(f.Button(button.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(f.WaitUntilIdle());
    // The count runs on from the first click: 2 + 2 boxes with the question, 1 + 1 without. A busy
    // flag left set would refuse the click and leave the count where it was.
    QCOMPARE(f.boxes.Boxes.size(), asked ? 4 : 2);
    QVERIFY(!f.state->busy.Busy);
}

void OperationsWindowTest::heldPortIsBusy_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("open in another holder's hands") << true;
    QTest::newRow("claimed by a job between two of its requests") << false;
}

void OperationsWindowTest::heldPortIsBusy()
{
    // A port another holder has open, or claimed for a job of its own, is
    // busy, named as the person chose it, with the holder and no word of
    // permissions, even for root.
    QFETCH(bool, open);
    PtyPair pty;
    ComPort holder;
    holder.SetPortName(pty.terminalPath());
    // The claim alone must make the port busy for others; only one of the two rows opens it as
    // well.
    holder.BeginJob(ComPort::Keep::Claim);
    if (open)
        holder.Open();
    MainWindowFixture f({PortChoice(QStringLiteral("ttyHeld"), pty.terminalPath())});
    QVERIFY(f.ShowActive());
    // The entry is looked up by its label, so the test does not depend on where the fixture places
    // the extra port.
    Choose(f.List("portList"), f.List("portList")->findText(QStringLiteral("ttyHeld")));

    f.RunOperation("identifyButton");

    QCOMPARE(f.boxes.Boxes.size(), 1);
    const MessageBoxRequest& error = f.boxes.Boxes.first();
    QCOMPARE(error.Kind, BoxKind::Error);
    // The holder lives in this same process, so the message must name this program and its own
    // process number. The path and the name are filled in by one arg() call, so a percent sign in
    // the path cannot be taken for a place marker.
    const QString shown = QStringLiteral("Порт ttyHeld (%1) занят другой программой: %2 (процесс %3)")
                              .arg(pty.terminalPath(), QCoreApplication::applicationName())
                              .arg(QCoreApplication::applicationPid());
    QVERIFY2(error.Text.startsWith(shown), qPrintable(error.Text));
    // dialout is the group that commonly owns serial ports on Linux; advice to join it would
    // mislead here, where the port is merely in use.
    QVERIFY2(!error.Text.contains(QStringLiteral("dialout")), qPrintable(error.Text));
    QVERIFY(!f.state->port.IsOpen());
    QVERIFY(!f.state->busy.Busy);
    // The failed attempt must not close or open the port on the holder's side.
    QCOMPARE(holder.IsOpen(), open);
    holder.EndJob();
}

void OperationsWindowTest::readDeclined()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("keep.bin"));
    const QByteArray contents("do not overwrite me");
    QVERIFY(WriteFileBytes(name, contents));
    f.ChooseFile(name);
    Choose(f.List("portList"), f.MissingPortItem());

    bool busyWhileAsked = false;
    QList<bool> buttonsWhileAsked;
    // Set before the click, because the question is answered while the operation is still running.
    f.boxes.AnswerToQuestions = BoxAnswer::No;
    f.boxes.WhileShown = [&](const MessageBoxRequest&) {
        busyWhileAsked = f.state->busy.Busy;
        buttonsWhileAsked = f.OperationButtonsEnabled();
    };
    f.RunOperation("readButton");

    // The chosen port does not exist, so a read that went on after the No would have added an
    // error box as the second one.
    QCOMPARE(f.boxes.Boxes.size(), 1);
    const MessageBoxRequest& question = f.boxes.Boxes.first();
    QCOMPARE(question.Text, MsgOverwrite);
    QCOMPARE(question.Kind, BoxKind::Question);
    QCOMPARE(question.Caption, QStringLiteral("Confirm"));
    QVERIFY(busyWhileAsked);
    // All four buttons are off as long as the question is open, and the refusal must bring back
    // the state from before the click.
    QCOMPARE(buttonsWhileAsked, (QList<bool>{false, false, false, false}));

    QVERIFY(!f.state->busy.Busy);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    QCOMPARE(FileBytes(name), contents);
    QVERIFY(!f.state->port.IsOpen());
}

void OperationsWindowTest::fileChoiceRefusedWhileBusy()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("never.bin"));
    // Set by hand to stand for a running operation; the buttons therefore keep their start state
    // in the check below.
    f.state->busy.Busy = true;

    f.ChooseFile(name);

    QVERIFY2(f.dialog.Requests.isEmpty(), "no file dialog while an operation runs");
    // A refused choice must leave no trace on the disk either, not even an empty file under the
    // new name.
    QVERIFY(!QFile::exists(name));
    QVERIFY(f.FileNameLine()->text().isEmpty());
    QVERIFY(!f.state->file.FileReady);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, false, false, false}));
    QVERIFY(f.boxes.Boxes.isEmpty());
}

void OperationsWindowTest::progressBarShowsTheOperation()
{
    MainWindowFixture f;
    OperationUi& ui = f.form;
    QProgressBar* bar = f.Progress();

    // A write of 8192 bytes: the last position lies one past the maximum.
    ui.SetProgress(0);
    ui.SetProgressRange(8191);
    QCOMPARE(bar->maximum(), 8191);
    ui.SetProgress(4096);
    QCOMPARE(bar->value(), 4096);
    // QProgressBar ignores a value outside its range, so passing 8192 on unchanged would leave the
    // bar at 4096. The window has to limit it to 8191 for the bar to end up full.
    ui.SetProgress(8192);
    QCOMPARE(bar->value(), bar->maximum());

    // A write of a single byte must not turn the bar into a busy indicator.
    ui.SetProgress(0);
    // The last position of a single byte is 0, and a bar whose minimum and maximum are both 0
    // shows endless motion. The window has to keep a wider range, and position 1, one past the
    // end, must still fill it.
    ui.SetProgressRange(0);
    QVERIFY(bar->maximum() > bar->minimum());
    ui.SetProgress(1);
    QCOMPARE(bar->value(), bar->maximum());
    ui.SetProgress(0);
    QCOMPARE(bar->value(), 0);
}

void OperationsWindowTest::operationMessages()
{
    MainWindowFixture f;
    OperationUi& ui = f.form;

    ui.ShowMessage(MsgNoLink, MessageType::Error);
    ui.ShowMessage(MsgDone, MessageType::Information);
    f.boxes.AnswerToQuestions = BoxAnswer::Yes;
    QVERIFY(ui.Ask(MsgOverwrite));
    f.boxes.AnswerToQuestions = BoxAnswer::No;
    QVERIFY(!ui.Ask(MsgOverwrite));
    // Only an explicit Yes may lead to overwriting, so closing the box counts the same as No.
    f.boxes.AnswerToQuestions = BoxAnswer::None;
    QVERIFY2(!ui.Ask(MsgOverwrite), "a question closed without Yes declines");

    // Two messages and three questions, recorded in the order they were shown; the positions below
    // rely on that.
    QCOMPARE(f.boxes.Boxes.size(), 5);
    QCOMPARE(f.boxes.Boxes.at(0).Kind, BoxKind::Error);
    // A message from an operation has a caption by its type, unlike the port error above, which
    // carries the application title.
    QCOMPARE(f.boxes.Boxes.at(0).Caption, QStringLiteral("Error"));
    QCOMPARE(f.boxes.Boxes.at(0).Text, MsgNoLink);
    QCOMPARE(f.boxes.Boxes.at(1).Kind, BoxKind::Information);
    QCOMPARE(f.boxes.Boxes.at(1).Caption, QStringLiteral("Information"));
    QCOMPARE(f.boxes.Boxes.at(1).Text, QStringLiteral("OK!"));
    QCOMPARE(f.boxes.Boxes.at(2).Kind, BoxKind::Question);
}

QTEST_MAIN(OperationsWindowTest)
#include "tst_operations_window.moc"
