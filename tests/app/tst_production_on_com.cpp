// The production window under wine with three paced programmers on COM1..COM3
// and the machine kept busy: what the person does reaches the line at once,
// however fast the stations report. Each action is posted behind whatever the
// window has queued, as a click or a key is: the close question, Stop (Space)
// and "Стоп сразу" each take effect within a moment, and no chip starts after
// Stop. And the program ends after its line has run: its runner hands a hang at
// exit to ctest as a failure.
#include "MessageRecorder.h"

#include "app/ProductionBoard.h"
#include "app/ProductionLine.h"
#include "app/ProductionSettings.h"
#include "app/ProductionWindow.h"
#include "production/setup/RegexJit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vetlis;
using namespace vetlis::test;

namespace {

constexpr int Programmers = 3;
constexpr int Patience = 60000;
// A person feels a click that does nothing for longer than this; a busy
// machine and wine's serial layer are given the rest.
constexpr qint64 AtOnceMs = 1500;

// How long until the window has acted on what was posted to it.
template <typename Done>
qint64 MsUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    if (!QTest::qWaitFor(done, Patience))
        return -1;
    return clock.elapsed();
}

} // namespace

class ProductionOnComTest : public QObject {
    Q_OBJECT
public:
    // As the program's own main does, before Qt compiles a pattern.
    static void initMain() { TurnOffRegexJitOnWindows(); }

private slots:
    void actionsTakeEffectAtOnce()
    {
        QTemporaryDir dir;
        QFile image(dir.filePath(QStringLiteral("image.bin")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(8192, '\x5a'));
        image.close();

        ProductionSettings settings;
        QList<PortChoice> ports;
        for (int i = 1; i <= Programmers; ++i) {
            ports.append({QStringLiteral("COM%1").arg(i), QStringLiteral("COM%1").arg(i)});
            settings.Ports.append({QStringLiteral("COM%1").arg(i), QString()});
        }
        settings.Chip = {0, 6};   // "24 (I2C)", "64"
        settings.ImageFile = image.fileName();
        settings.Format = ImageFormat::PlainBinary;
        settings.Numbered = true;
        settings.SerialAddress = 0x10;
        settings.FirstSerial = 1000;
        settings.CounterFile = dir.filePath(QStringLiteral("counter"));
        settings.LogFile = dir.filePath(QStringLiteral("log.csv"));
        QSettings store(dir.filePath(QStringLiteral("vetlis.ini")), QSettings::IniFormat);
        SaveProductionSettings(store, settings);

        MessageRecorder boxes;
        boxes.AnswerToQuestions = BoxAnswer::No;
        ProductionBoard board;
        ProductionWindow window(board, store, ports);
        ProductionLine line(window, board);
        window.resize(1280, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.StartOrStop();
        const auto allWriting = [&] {
            if (board.Stations().size() != Programmers)
                return false;
            for (const StationTile& tile : board.Stations())
                if (tile.State.Now != StationState::Phase::Writing)
                    return false;
            return true;
        };
        QVERIFY2(QTest::qWaitFor(allWriting, Patience), "the three programmers never wrote at once");

        // The close question, answered "no": the line goes on.
        QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);
        const qint64 asked = MsUntil([&] { return !boxes.Boxes.isEmpty(); });
        qInfo("the close question came %lld ms after the close", asked);
        QVERIFY(asked >= 0 && asked <= AtOnceMs);
        QCOMPARE(board.Line(), LineState::Running);

        // Stop: the line stops starting chips at once.
        QTRY_VERIFY_WITH_TIMEOUT(board.ChipsInProgress(), Patience);
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        const qint64 stopped = MsUntil([&] { return board.Line() == LineState::Stopping; });
        qInfo("Stop took effect %lld ms after the key", stopped);
        QVERIFY(stopped >= 0 && stopped <= AtOnceMs);
        const int startedBeforeStop = board.Totals().Passed + board.Totals().Failed + board.Totals().InProgress;

        // "Стоп сразу": the chips under way end now.
        auto* stopNow = window.findChild<QPushButton*>(QStringLiteral("StopNow"));
        QVERIFY(stopNow->isEnabled());
        QMetaObject::invokeMethod(stopNow, "click", Qt::QueuedConnection);
        const qint64 idle = MsUntil([&] { return board.Line() == LineState::Idle; });
        qInfo("\"Стоп сразу\" had the line idle %lld ms after the click", idle);
        QVERIFY(idle >= 0 && idle <= 2 * AtOnceMs);
        const ProductionTotals& totals = board.Totals();
        QVERIFY2(totals.Passed + totals.Failed + totals.Interrupted <= startedBeforeStop,
                 qPrintable(QStringLiteral("%1 chips ended, %2 had started by the stop")
                                .arg(totals.Passed + totals.Failed + totals.Interrupted)
                                .arg(startedBeforeStop)));
        QCOMPARE(totals.InProgress, 0);
    }
};

QTEST_MAIN(ProductionOnComTest)
#include "tst_production_on_com.moc"
