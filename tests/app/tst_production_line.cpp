// The production window on a line of emulated programmers: the tiles follow
// real chips, the buttons stop the real run, the chips hold what "OK" promised.
#include "MessageRecorder.h"

#include "app/ProductionBoard.h"
#include "app/ProductionLine.h"
#include "app/ProductionOptions.h"
#include "app/ProductionStart.h"
#include "app/ProductionWindow.h"
#include "app/ShiftFile.h"
#include "app/RejectList.h"
#include "app/StationTileWidget.h"

#include "emulator/EmulatedProgrammers.h"
#include "emulator/Emulator.h"
#include "image/Crc32.h"
#include "emulator/InProcessProgrammer.h"
#include "link/PortClaim.h"
#include "tests/support/FastClock.h"
#include "tests/support/LineProgrammer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace vetlis;
using namespace vetlis::test;

namespace {

constexpr int FirstSerial = 1000;
constexpr int Patience = 20000;

QByteArray WithSerial(QByteArray bytes, quint32 serial)
{
    for (int i = 0; i < 4; ++i)
        bytes[SerialAt + i] = static_cast<char>(serial >> (8 * i));
    return bytes;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Bytes(const std::vector<std::uint8_t>& chip)
{
    return QByteArray(reinterpret_cast<const char*>(chip.data()), static_cast<qsizetype>(chip.size()));
}

} // namespace

class ProductionLineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

    std::vector<std::unique_ptr<emu::Emulator>> line;
    // Or the line's programmers inside this process, as --emulate makes them.
    std::vector<std::unique_ptr<emu::InProcessProgrammer>> inProcess;

    // The line's programmers on their pseudo-terminals, listed as the window
    // lists emulated ones.
    QList<PortChoice> LinePorts() const
    {
        QList<PortChoice> ports;
        for (std::size_t i = 0; i < line.size(); ++i)
            ports.append({QStringLiteral("эмулятор %1").arg(i + 1),
                          i == 0 && !firstPortLink.isEmpty() ? firstPortLink : QString::fromStdString(line[i]->portPath())});
        return ports;
    }
    // The first programmer's port by a link to its terminal, when set.
    QString firstPortLink;
    bool PointFirstPortAt(const emu::Emulator& programmer) const
    {
        const QString moving = file(QStringLiteral("moving"));
        return QFile::link(QString::fromStdString(programmer.portPath()), moving)
            && std::rename(QFile::encodeName(moving).constData(), QFile::encodeName(firstPortLink).constData()) == 0;
    }
    std::unique_ptr<QSettings> store;
    std::unique_ptr<ProductionBoard> board;
    std::unique_ptr<ProductionWindow> window;
    std::unique_ptr<ProductionLine> production;
    // Per station, every headline its tile showed, in order, and its colour then.
    QList<QStringList> headlines;
    QList<QList<TileLook>> looks;
    QList<QStringList> details;
    // How long the programmers leave their sockets empty between two chips, on the wire's clock.
    std::chrono::milliseconds emptyFor{400};
    // A scenario that acts while a chip is written wants the chip long: the
    // wire's byte rate and 20 ms a page, most of a second a chip. The others
    // only follow chips, and run them on the fast clock as the line runs.
    enum class Pace { FastClock, LongChips };
    Pace pace = Pace::FastClock;

    // The line and the programmers' chip swaps run on the fast clock.
    using Adjust = std::function<void(ProductionSettings&)>;
    void StartLine(int programmers, emu::Faults faults = {}) { OpenWindow(programmers, faults, {}, true); }

    void OpenWindow(int programmers, emu::Faults faults, const Adjust& adjust, bool start)
    {
        for (int i = 0; i < programmers; ++i) {
            emu::Options options = test::LineProgrammer(i, file(QStringLiteral("chips")));
            options.Paced = true;
            if (pace == Pace::FastClock) {
                const emu::LinePace fast = emu::LinePace{}.SpedUp(FastClockSpeedUp);
                options.ByteTime = fast.ByteTime;
                options.PageWriteTime = fast.PageWriteTime;
            }
            options.EmptyFor = OnFastClock(emptyFor);
            options.Fault = faults;
            line.push_back(std::make_unique<emu::Emulator>(options));
        }
        ProductionSettings settings;
        settings.Chip = {0, 1};   // "24 (I2C)", "02"
        settings.ImageFile = file(QStringLiteral("image.bin"));
        settings.Format = ImageFormat::PlainBinary;
        settings.Numbered = true;
        settings.SerialAddress = SerialAt;
        settings.SerialWidth = 4;
        settings.FirstSerial = FirstSerial;
        settings.CounterFile = file(QStringLiteral("counter"));
        settings.LogFile = file(QStringLiteral("log.csv"));
        if (adjust)
            adjust(settings);
        store = std::make_unique<QSettings>(file(QStringLiteral("vetlis.ini")), QSettings::IniFormat);
        SaveProductionSettings(*store, settings);

        board = std::make_unique<ProductionBoard>();
        const QList<PortChoice> ports = inProcess.empty() ? LinePorts() : EmulatedPorts(static_cast<int>(inProcess.size()));
        window = std::make_unique<ProductionWindow>(*board, *store, ports);
        production = std::make_unique<ProductionLine>(*window, *board, FastStationTimings());
        production->UseEmulated(EmulatedBySystemName(inProcess));
        // Connected after the window: its tiles already show the change.
        connect(board.get(), &ProductionBoard::StationUpdated, this, [this](int station) {
            while (headlines.size() <= station) {
                headlines.append(QStringList());
                looks.append(QList<TileLook>());
                details.append(QStringList());
            }
            const StationTileWidget& tile = *window->Tiles().at(static_cast<std::size_t>(station));
            if (headlines[station].value(headlines[station].size() - 1) != tile.Headline()) {
                headlines[station].append(tile.Headline());
                looks[station].append(tile.Look());
                details[station].append(tile.Detail());
            }
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (!start)
            return;
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(board->Stations().size(), std::size_t(ports.size()), Patience);
    }

    // Once a scenario on long chips has acted, the chips need be long no more.
    void ShortenChips()
    {
        for (const std::unique_ptr<emu::Emulator>& programmer : line)
            programmer->setPageWriteTime(emu::LinePace{}.SpedUp(FastClockSpeedUp).PageWriteTime);
    }

    bool SawHeadline(int station, const QString& start) const
    {
        const QStringList seen = headlines.value(station);
        return std::any_of(seen.begin(), seen.end(), [&](const QString& h) { return h.startsWith(start); });
    }

    QString Log() const
    {
        QFile log(file(QStringLiteral("log.csv")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    void WaitUntilIdle()
    {
        QTRY_COMPARE_WITH_TIMEOUT(board->Line(), LineState::Idle, Patience);
    }

private slots:
    void initTestCase()
    {
        QFile image(file(QStringLiteral("image.bin")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(TestImage());
    }

    void init()
    {
        QFile::remove(file(QStringLiteral("counter")));
        QFile::remove(file(QStringLiteral("log.csv")));
        // Each test's window begins its own shift.
        QFile::remove(ShiftFileBeside(QSettings(file(QStringLiteral("vetlis.ini")), QSettings::IniFormat)));
        QDir(file(QStringLiteral("chips"))).removeRecursively();
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("chips")));
        headlines.clear();
        looks.clear();
        details.clear();
        emptyFor = std::chrono::milliseconds(400);
        pace = Pace::FastClock;
        firstPortLink.clear();
        QFile::remove(file(QStringLiteral("link")));
    }

    void cleanup()
    {
        production.reset();
        window.reset();
        board.reset();
        store.reset();
        line.clear();
        inProcess.clear();
    }

    // --production --emulate: the window's line on programmers inside the
    // process, no terminal anywhere; each chip passes with its own number.
    void emulatedLineRunsInProcess()
    {
        inProcess = StartEmulatedLine({QStringLiteral("--emulate=24:02"), QStringLiteral("--programmers"), QStringLiteral("2")},
                                      emu::LinePace{}.SpedUp(FastClockSpeedUp));
        QCOMPARE(inProcess.size(), std::size_t(2));
        OpenWindow(0, {}, {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(board->Totals().Passed >= 3, Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
        QCOMPARE(board->Totals().Failed, 0);
        const QString log = Log();
        QVERIFY2(log.contains(QStringLiteral(",emulated-1,")) && log.contains(QStringLiteral(",emulated-2,")), qPrintable(log));
    }

    // Set up from its command line with two fields and a checksum, the
    // window runs sixteen programmers: every chip taken out carries its own
    // number in both fields, a right checksum and the image beside them, and
    // is on record with its bytes.
    void sixteenProgrammersWriteTheFieldsAndTheirChecksum()
    {
        const QString folder = file(QStringLiteral("chips"));
        inProcess = emu::MakeProductionLine(*FindChip("24", "02"), 16, folder.toStdString(),
                                            emu::LinePace{}.SpedUp(FastClockSpeedUp));
        OpenWindow(0, {}, {}, false);
        ProductionSettings given = LoadProductionSettings(*store);
        QCOMPARE(ApplyProductionOptions({QStringLiteral("--production"), file(QStringLiteral("image.bin")),
                                         QStringLiteral("--format"), QStringLiteral("bin"),
                                         QStringLiteral("--serial"), QStringLiteral("0x10:4:5000"),
                                         QStringLiteral("--serial"), QStringLiteral("0x20:9:5000:dec"),
                                         QStringLiteral("--checksum"), QStringLiteral("0x3e:crc16:0x00-0x3d:be"),
                                         QStringLiteral("--counter"), file(QStringLiteral("fields.counter")),
                                         QStringLiteral("--log"), file(QStringLiteral("log.csv"))},
                                        given),
                 QString());
        QFile::remove(file(QStringLiteral("fields.counter")));
        window->StartWith(given);
        const QLabel* preview = window->findChild<QLabel*>(QStringLiteral("FieldsPreview"));
        QVERIFY2(preview->text().startsWith(QStringLiteral("Первая микросхема № 5000: 0010=88130000 0020=")
                                            + QString::fromLatin1(QByteArray("000005000").toHex())),
                 qPrintable(preview->text()));
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(board->Totals().Passed >= 48, 4 * Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
        QCOMPARE(board->Totals().Failed, 0);

        const QByteArray image = TestImage();
        QSet<quint32> numbers;
        QSet<QString> programmers;
        const QStringList chips = QDir(folder).entryList({QStringLiteral("chip-*.bin")}, QDir::Files);
        for (const QString& name : chips) {
            const QByteArray chip = ReadFile(QDir(folder).filePath(name));
            QCOMPARE(chip.size(), image.size());
            const quint32 number = SerialIn(chip);
            QVERIFY2(!numbers.contains(number), qPrintable(name));
            numbers.insert(number);
            programmers.insert(name.section(QLatin1Char('-'), 1, 1));
            QCOMPARE(chip.mid(0x20, 9), QByteArray::number(number).rightJustified(9, '0'));
            quint16 crc = 0xFFFF;
            for (const char c : chip.left(0x3e)) {
                crc ^= static_cast<quint16>(static_cast<quint8>(c) << 8);
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
            }
            QCOMPARE(quint8(chip[0x3e]), quint8(crc >> 8));
            QCOMPARE(quint8(chip[0x3f]), quint8(crc));
            QCOMPARE(chip.left(0x10), image.left(0x10));
            QCOMPARE(chip.mid(0x14, 0x0c), image.mid(0x14, 0x0c));
            QCOMPARE(chip.mid(0x29, 0x3e - 0x29), image.mid(0x29, 0x3e - 0x29));
            QCOMPARE(chip.mid(0x40), image.mid(0x40));
            QVERIFY2(Log().contains(QStringLiteral(",%1,ok,").arg(number)), qPrintable(name));
        }
        QVERIFY2(chips.size() >= 48, qPrintable(QString::number(chips.size())));
        QCOMPARE(programmers.size(), 16);
        QVERIFY(Log().contains(QStringLiteral("0010=88130000 0020=") + QString::fromLatin1(QByteArray("000005000").toHex())
                               + QStringLiteral(" 003e=")));
    }

    void tilesFollowChipsFromWaitingToOk()
    {
        StartLine(1);
        const QString first = QStringLiteral("OK № %1").arg(FirstSerial);
        const QString second = QStringLiteral("OK № %1").arg(FirstSerial + 1);
        QTRY_VERIFY_WITH_TIMEOUT(headlines.value(0).contains(second), Patience);
        QVERIFY(SawHeadline(0, QStringLiteral("Запись ")));
        QVERIFY(SawHeadline(0, QStringLiteral("Проверка ")));
        const QStringList seen = headlines[0];
        // Between the two chips the socket was empty and the tile said so.
        QVERIFY(seen.indexOf(QStringLiteral("Вставьте микросхему"), seen.indexOf(first)) > 0);

        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
        QVERIFY(board->Totals().Passed >= 2);
        QCOMPARE(board->Totals().Failed, 0);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Passed"))->text(),
                 QStringLiteral("Годных: %1").arg(board->Totals().Passed));
        // The first chip went out holding the image with its own number.
        const QStringList saved = QDir(file(QStringLiteral("chips"))).entryList(QDir::Files, QDir::Name);
        QVERIFY(!saved.isEmpty());
        QFile chip(file(QStringLiteral("chips/") + saved.front()));
        QVERIFY(chip.open(QIODevice::ReadOnly));
        QCOMPARE(chip.readAll(), WithSerial(TestImage(), FirstSerial));
    }

    void mismatchTurnsTheTileRed()
    {
        emu::Faults faults;
        faults.WeakChip = 1;
        StartLine(1, faults);
        const QString failed = QStringLiteral("ОШИБКА");
        QTRY_VERIFY_WITH_TIMEOUT(headlines.value(0).contains(failed), Patience);
        const qsizetype shown = headlines[0].indexOf(failed);
        QCOMPARE(looks[0][shown], TileLook::Failed);
        QCOMPARE(details[0][shown],
                 QStringLiteral("несовпадение по адресу 0x0000\n№ %1 — выньте микросхему").arg(FirstSerial));
        QTRY_COMPARE(board->Totals().Failed, 1);
        // The supervisor finds it in the list of rejects.
        auto* showRejects = window->findChild<QPushButton*>(QStringLiteral("ShowRejects"));
        QTRY_VERIFY(showRejects->isVisible());
        QCOMPARE(showRejects->text(), QStringLiteral("Список брака (1)"));
        showRejects->click();
        auto* rejects = window->findChild<RejectList*>();
        QVERIFY(rejects->isVisible());
        QCOMPARE(rejects->Rows(), 1);
        QVERIFY2(QDateTime::fromString(rejects->Cell(0, 0), QStringLiteral("dd.MM HH:mm:ss")).isValid(),
                 qPrintable(rejects->Cell(0, 0)));
        QCOMPARE(rejects->Cell(0, 1), QStringLiteral("эмулятор 1"));
        QCOMPARE(rejects->Cell(0, 2), QString::number(FirstSerial));
        QCOMPARE(rejects->Cell(0, 3), QStringLiteral("несовпадение по адресу 0x0000"));
        // The next chip is sound and passes under the next number.
        QTRY_VERIFY_WITH_TIMEOUT(
            headlines.value(0).contains(QStringLiteral("OK № %1").arg(FirstSerial + 1)), Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // A programmer that stops answering is lost and looked for again; the
    // others work on meanwhile. Once it answers, its tile asks for a chip: the
    // one it held when it was lost is of unknown state and must come out first.
    void lostProgrammerAndItsReturn()
    {
        StartLine(2);
        QTRY_VERIFY_WITH_TIMEOUT(SawHeadline(1, QStringLiteral("OK № ")), Patience);
        emu::Faults silent;
        silent.Silent = true;
        line[1]->setFaults(silent);
        // Silent in the middle of a chip, the tile first says "Нет ответа" while
        // the chip's retries go on; lost is what it comes to either way.
        QTRY_COMPARE_WITH_TIMEOUT(window->Tiles()[1]->Headline(), QStringLiteral("Нет связи с программатором"), Patience);
        QCOMPARE(window->Tiles()[1]->Look(), TileLook::Lost);
        const int passedWhileLost = board->Stations()[0].Passed;
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[0].Passed > passedWhileLost, Patience);

        line[1]->setFaults({});
        QTRY_COMPARE_WITH_TIMEOUT(window->Tiles()[1]->Look(), TileLook::Quiet, Patience);
        QCOMPARE(window->Tiles()[1]->Headline(), QStringLiteral("Вставьте микросхему"));
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // A programmer that goes silent in the middle of a chip is flagged within
    // moments, not once its retries are spent; answering again, it is working again.
    void silenceInTheMiddleOfAChipIsFlaggedAtOnce()
    {
        pace = Pace::LongChips;
        StartLine(1);
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[0].State.Now == StationState::Phase::Writing
                                     && board->Stations()[0].State.Percent >= 10,
                                 Patience);
        emu::Faults silent;
        silent.Silent = true;
        line[0]->setFaults(silent);
        QElapsedTimer clock;
        clock.start();
        // Between the silence that flags it and the retries spent.
        const auto withinMoments = OnFastClock(std::chrono::milliseconds(2500)).count();
        QTRY_COMPARE_WITH_TIMEOUT(window->Tiles()[0]->Look(), TileLook::Lost, withinMoments);
        QVERIFY2(clock.elapsed() < withinMoments, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window->Tiles()[0]->Headline(), QStringLiteral("Нет ответа"));
        ShortenChips();
        line[0]->setFaults({});
        QTRY_VERIFY_WITH_TIMEOUT(SawHeadline(0, QStringLiteral("OK № ")), Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // A programmer that spoils every chip pauses itself after the rejects in a
    // row the set-up allows; its tile stays red with the alarm until someone
    // says they saw it, while the other programmer works on. Mended and
    // resumed, it makes good chips again.
    void aFailingStationPausesWithAnAlarm()
    {
        // Refused chips stay blank: the socket stays empty long enough for the
        // station to see that the next blank chip is another one.
        emptyFor = std::chrono::milliseconds(1500);
        OpenWindow(2, {}, [](ProductionSettings& settings) { settings.PauseAfterRejects = 2; }, false);
        line[0]->setWriteProtected(true);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(board->Stations().size(), std::size_t(2), Patience);
        StationTileWidget& failing = *window->Tiles()[0];
        QTRY_COMPARE_WITH_TIMEOUT(failing.Action(), TileAction::Acknowledge, Patience);
        QCOMPARE(failing.Headline(), QStringLiteral("2 БРАКА ПОДРЯД"));
        QCOMPARE(failing.Look(), TileLook::Failed);
        QVERIFY2(failing.Detail().startsWith(QStringLiteral("Станция на паузе. Последний: ошибка записи.")),
                 qPrintable(failing.Detail()));
        const int passedByTheOther = board->Stations()[1].Passed;
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[1].Passed >= passedByTheOther + 2, Patience);
        QCOMPARE(failing.Look(), TileLook::Failed);
        QCOMPARE(board->Totals().Failed, 2);

        failing.ActionButton().click();
        QCOMPARE(failing.Headline(), QStringLiteral("Пауза"));
        QCOMPARE(failing.Look(), TileLook::Quiet);
        QCOMPARE(failing.Action(), TileAction::Resume);
        line[0]->setWriteProtected(false);
        failing.ActionButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[0].Passed >= 1, Patience);
        QCOMPARE(board->Totals().Failed, 2);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // Another programmer behind a station's port writes nothing: its tile
    // says so and offers to accept it, and only then does it write.
    void anotherProgrammerAtAPortWaitsToBeAccepted()
    {
        firstPortLink = file(QStringLiteral("link"));
        OpenWindow(1, {}, {}, false);
        QVERIFY(PointFirstPortAt(*line[0]));
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations().size() == 1 && board->Stations()[0].Passed >= 1, Patience);
        emu::Emulator other(test::LineProgrammer(9, file(QStringLiteral("chips"))));
        QVERIFY(PointFirstPortAt(other));
        StationTileWidget& tile = *window->Tiles()[0];
        QTRY_COMPARE_WITH_TIMEOUT(tile.Action(), TileAction::AcceptProgrammer, Patience);
        QCOMPARE(tile.Headline(), QStringLiteral("Другой программатор"));
        QVERIFY2(tile.Detail().startsWith(QStringLiteral("На порту отвечает программатор 00 1c a5 09, а не 00 1c a5 00.")),
                 qPrintable(tile.Detail()));
        const int passed = board->Stations()[0].Passed;
        QTest::qWait(500);
        QCOMPARE(board->Stations()[0].Passed, passed);
        for (const auto& request : other.requests())
            QVERIFY(request.size() < 2 || request[1] != 0x21);

        tile.ActionButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[0].Passed > passed, Patience);
        QCOMPARE(board->Stations()[0].Programmer, QStringLiteral("00 1c a5 09"));
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // Paused by hand, a station finishes the chip under way and starts no
    // other until resumed; the line goes on on the other.
    void aStationPausedByHandStartsNoChip()
    {
        StartLine(2);
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[0].Passed >= 1, Patience);
        StationTileWidget& paused = *window->Tiles()[0];
        QCOMPARE(paused.Action(), TileAction::Pause);
        paused.ActionButton().click();
        QTRY_COMPARE_WITH_TIMEOUT(paused.Headline(), QStringLiteral("Пауза"), Patience);
        QCOMPARE(paused.Action(), TileAction::Resume);
        const int passedBefore = board->Stations()[0].Passed;
        const int passedByTheOther = board->Stations()[1].Passed;
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[1].Passed >= passedByTheOther + 2, Patience);
        QCOMPARE(board->Stations()[0].Passed, passedBefore);
        QCOMPARE(board->Totals().Failed, 0);
        QCOMPARE(paused.Headline(), QStringLiteral("Пауза"));

        paused.ActionButton().click();
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[0].Passed > passedBefore, Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // Stop lets the chip in the socket finish and pass; Stop now ends it at its
    // next block, recorded as stopped. Either way the log has its outcome.
    void stopAndStopNow_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("stop") << false;
        QTest::newRow("stop now") << true;
    }
    void stopAndStopNow()
    {
        QFETCH(bool, atOnce);
        pace = Pace::LongChips;
        StartLine(1);
        QTRY_VERIFY_WITH_TIMEOUT(board->Stations()[0].State.Now == StationState::Phase::Writing, Patience);
        QVERIFY(board->ChipsInProgress() || board->Stations()[0].State.Now == StationState::Phase::Writing);
        if (atOnce)
            window->findChild<QPushButton*>(QStringLiteral("StopNow"))->click();
        else
            QTest::keyClick(window.get(), Qt::Key_Space);
        QCOMPARE(board->Line(), LineState::Stopping);
        if (!atOnce)
            ShortenChips();
        WaitUntilIdle();
        QCOMPARE(board->Totals().Passed, atOnce ? 0 : 1);
        QCOMPARE(board->Totals().Failed, 0);
        QCOMPARE(board->Totals().Interrupted, atOnce ? 1 : 0);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Failed"))->text(), QStringLiteral("Брак: 0"));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Interrupted"))->text(),
                 QStringLiteral("Прервано: %1").arg(atOnce ? 1 : 0));
        // The chip cut short is still in the socket, its number used up; the tile says so.
        if (atOnce) {
            QCOMPARE(window->Tiles()[0]->Headline(), QStringLiteral("ПРЕРВАНО № %1").arg(FirstSerial));
            QCOMPARE(window->Tiles()[0]->Look(), TileLook::Interrupted);
            QCOMPARE(board->Stations()[0].Interrupted, 1);
        }
        QCOMPARE(board->Totals().InProgress, 0);
        const QString log = Log();
        QVERIFY2(log.contains(atOnce ? QStringLiteral("stopped") : QStringLiteral(",ok")), qPrintable(log));
        if (!atOnce)
            QCOMPARE(Bytes(line[0]->contents()), WithSerial(TestImage(), FirstSerial));
    }

    // Closing while a chip is written asks; yes finishes the chip, records it and
    // then closes the window.
    void closingFinishesTheChipFirst()
    {
        MessageRecorder boxes;
        pace = Pace::LongChips;
        StartLine(1);
        QTRY_VERIFY_WITH_TIMEOUT(board->ChipsInProgress(), Patience);
        QVERIFY(!window->close());
        QCOMPARE(boxes.Boxes.size(), 1);
        QCOMPARE(boxes.Boxes[0].Kind, BoxKind::Question);
        ShortenChips();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), Patience);
        QCOMPARE(board->Line(), LineState::Idle);
        QCOMPARE(board->Totals().Passed, 1);
        QCOMPARE(Bytes(line[0]->contents()), WithSerial(TestImage(), FirstSerial));
        QVERIFY(Log().contains(QStringLiteral(",ok")));
    }

    // While the close question stands, the chip in the socket finishes but no
    // new chip starts, though a blank one is put in; "no" lets the line go on.
    void noChipStartsWhileClosingIsAsked()
    {
        MessageRecorder boxes;
        pace = Pace::LongChips;
        boxes.AnswerToQuestions = BoxAnswer::No;
        boxes.WhileShown = [this](const MessageBoxRequest&) {
            ShortenChips();
            QTRY_COMPARE_WITH_TIMEOUT(board->Totals().Passed, 1, Patience);
            // The emulated programmer swaps the chip for a blank one meanwhile.
            QTest::qWait(static_cast<int>(OnFastClock(std::chrono::milliseconds(2000)).count()));
            QCOMPARE(board->Totals().InProgress, 0);
            QCOMPARE(board->Totals().Passed, 1);
            // Held at the blank chip; or, when the swap came faster than a
            // look found the socket empty, still showing the chip that passed.
            const StationState::Phase now = board->Stations()[0].State.Now;
            QVERIFY2(now == StationState::Phase::Paused || now == StationState::Phase::TakeOut,
                     qPrintable(QString::number(static_cast<int>(now))));
        };
        StartLine(1);
        QTRY_VERIFY_WITH_TIMEOUT(board->ChipsInProgress(), Patience);
        QVERIFY(!window->close());
        QCOMPARE(boxes.Boxes.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(board->Totals().Passed, 2, Patience);
        QVERIFY(window->isVisible());
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // Before Пуск the set-up says where the numbers go on from, not only the
    // first number; the window names the image the line writes with its
    // CRC-32, and the number written last.
    void theWindowSaysWhatTheLineWritesAndWhereItsNumbersStand()
    {
        QFile counter(file(QStringLiteral("counter")));
        QVERIFY(counter.open(QIODevice::WriteOnly));
        counter.write("1043\n");
        counter.close();
        OpenWindow(1, {}, {}, false);
        auto* continues = window->findChild<QLabel*>(QStringLiteral("NumberingContinues"));
        auto* facts = window->findChild<QLabel*>(QStringLiteral("RunFacts"));
        QCOMPARE(continues->text(), QStringLiteral("Счётчик продолжит с № 1043"));
        QVERIFY(continues->isVisible());
        QVERIFY(!facts->isVisible());

        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(headlines.value(0).contains(QStringLiteral("OK № 1044")), Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
        const QByteArray image = TestImage();
        const std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(image.constData()), static_cast<std::size_t>(image.size()));
        const int passed = board->Totals().Passed;
        QCOMPARE(facts->text(), QStringLiteral("Прошивка: image.bin   CRC-32: %1   Последний записан: №\u00a0%2")
                                    .arg(QString::asprintf("%08X", crc))
                                    .arg(1042 + passed));
        QVERIFY(facts->isVisible());
        QCOMPARE(continues->text(), QStringLiteral("Счётчик продолжит с № %1").arg(1043 + passed));
    }

    // A desktop shortcut's command line sets the line up for this start: Space
    // runs it at once, and the saved set-up is left as it was.
    void commandLineStartsTheLineReady()
    {
        OpenWindow(1, {}, [&](ProductionSettings& settings) {
            settings.ImageFile = file(QStringLiteral("missing.bin"));
            settings.Numbered = false;
            settings.LogFile.clear();
        }, false);
        const ProductionSettings saved = LoadProductionSettings(*store);
        ProductionSettings given = saved;
        QCOMPARE(ApplyProductionOptions({QStringLiteral("--production"), file(QStringLiteral("image.bin")),
                                         QStringLiteral("--format"), QStringLiteral("bin"), QStringLiteral("--serial"),
                                         QStringLiteral("%1:4:5000").arg(SerialAt), QStringLiteral("--counter"),
                                         file(QStringLiteral("numbers.counter")), QStringLiteral("--log"),
                                         file(QStringLiteral("log.csv"))},
                                        given),
                 QString());
        window->StartWith(given);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(headlines.value(0).contains(QStringLiteral("OK № 5000")), Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
        QVERIFY(Log().contains(QStringLiteral("5000")));
        QVERIFY(QFile::exists(file(QStringLiteral("numbers.counter"))));
        QCOMPARE(LoadProductionSettings(*store), saved);
    }

    // A long log is read back before the line starts, and the window goes on
    // answering meanwhile: its clock ticks between Space and the run.
    void aLongLogIsReadOffTheWindowsThread()
    {
        {
            QFile log(file(QStringLiteral("log.csv")));
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write("time,port,programmer,family,size,image_crc32,serial,result,seconds\n");
            QByteArray lines;
            for (int serial = 1; serial < 400000; ++serial)
                lines += "2026-12-17T07:39:14+00:00,COM1,00 1c a5 08,24,02,00001234," + QByteArray::number(serial)
                         + ",ok,1.00\n";
            log.write(lines);
        }
        QFile counter(file(QStringLiteral("counter")));
        QVERIFY(counter.open(QIODevice::WriteOnly));
        counter.write("400000\n");
        counter.close();
        OpenWindow(1, {}, {}, false);
        int ticks = 0;
        std::optional<int> ticksWhenRunning;
        QTimer clock;
        connect(&clock, &QTimer::timeout, this, [&] { ++ticks; });
        connect(board.get(), &ProductionBoard::LineChanged, this, [&] {
            if (board->Line() == LineState::Running && !ticksWhenRunning)
                ticksWhenRunning = ticks;
        });
        clock.start(1);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(ticksWhenRunning.has_value(), Patience);
        QVERIFY2(*ticksWhenRunning > 0, "the window did not answer while the log was read");
        QTRY_VERIFY_WITH_TIMEOUT(headlines.value(0).contains(QStringLiteral("OK № 400000")), Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
    }

    // Nothing starts, nothing is written, and the person is told why.
    void aStartThatCannotBeMadeSaysWhy_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("no image chosen") << "unchosen" << "Выберите файл прошивки.";
        QTest::newRow("no such image") << "image" << "Нет файла прошивки " + file(QStringLiteral("missing.bin")) + ".";
        QTest::newRow("log in a folder that is not there")
            << "log" << "Не могу открыть журнал " + file(QStringLiteral("нет/log.csv")) + ": папки "
                        + file(QStringLiteral("нет")) + " нет.";
        QTest::newRow("counter that is a folder")
            << "counter folder" << "Не могу открыть файл счётчика " + file(QStringLiteral("chips")) + ": это папка, а не файл.";
        QTest::newRow("image larger than the chip")
            << "large" << "Файл прошивки длиннее микросхемы: 512 байт, объём 256 байт.";
        QTest::newRow("number past the chip")
            << "field" << "Серийный номер не помещается в микросхему: адрес 0x00fe и 4 байт, объём 256 байт.";
        QTest::newRow("numbers without a counter or a log")
            << "counter" << "Укажите файл счётчика: по нему ни один номер не выдаётся дважды.";
        QTest::newRow("counter and log one file")
            << "same" << QString();
        QTest::newRow("connection settings, mistyped, as the counter")
            << "database" << "Не могу открыть базу данных (local socket)/: not understood as a database: unterminated quoted string in connection info string.";
        QTest::newRow("the log is the image")
            << "log is image" << "Журнал " + file(QStringLiteral("image.bin")) + " — это файл прошивки: журналу нужен свой файл.";
        QTest::newRow("a log ahead of its counter")
            << "log ahead" << "В журнале " + file(QStringLiteral("log.csv")) + " уже есть номер 1500, а счётчик выдал бы "
                              "1000: нужен счётчик, который продолжает этот журнал.";
        QTest::newRow("a counter found by the log's name")
            << "beside log" << "Укажите файл счётчика: по нему ни один номер не выдаётся дважды.";
        QTest::newRow("a programmer's port another job has") << "port held" << "PORT HELD";
    }
    void aStartThatCannotBeMadeSaysWhy()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        MessageRecorder boxes;
        QFile large(file(QStringLiteral("large.bin")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write(TestImage() + TestImage());
        large.close();
        QVERIFY(QFile::link(file(QStringLiteral("counter")), file(QStringLiteral("counter.link"))));
        OpenWindow(1, {}, [&](ProductionSettings& settings) {
            if (what == QLatin1String("image"))
                settings.ImageFile = file(QStringLiteral("missing.bin"));
            if (what == QLatin1String("unchosen"))
                settings.ImageFile = QString();
            if (what == QLatin1String("log"))
                settings.LogFile = file(QStringLiteral("нет/log.csv"));
            if (what == QLatin1String("counter folder"))
                settings.CounterFile = file(QStringLiteral("chips"));
            if (what == QLatin1String("large"))
                settings.ImageFile = large.fileName();
            if (what == QLatin1String("field"))
                settings.SerialAddress = ChipSize - 2;
            if (what == QLatin1String("counter"))
                settings.CounterFile = settings.LogFile = QString();
            if (what == QLatin1String("same"))
                settings.LogFile = file(QStringLiteral("counter.link"));
            if (what == QLatin1String("database"))
                settings.CounterFile = QStringLiteral("host=127.0.0.1 dbname='production");
            if (what == QLatin1String("beside log"))
                settings.CounterFile = QString();
            if (what == QLatin1String("log is image"))
                settings.LogFile = settings.ImageFile;
        }, false);
        std::optional<PortClaim> held;
        if (what == QLatin1String("port held")) {
            held.emplace(QString::fromStdString(line[0]->portPath()));
            message = QStringLiteral("Порт эмулятор 1 (%1) занят другой программой: %2 (процесс %3). Закройте её и "
                                     "повторите.")
                          .arg(QString::fromStdString(line[0]->portPath()), QCoreApplication::applicationName())
                          .arg(QCoreApplication::applicationPid());
        }
        if (what == QLatin1String("log ahead")) {
            QFile log(file(QStringLiteral("log.csv")));
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write("time,port,programmer,family,size,image_crc32,serial,result,seconds\n"
                      "2026-12-17T07:39:14+00:00,COM1,00 1c a5 08,24,02,00001234,1500,ok,1.00\n");
        }
        QTest::keyClick(window.get(), Qt::Key_Space);
        // The refusal comes within milliseconds, in every row: looked for
        // more often than QTRY_'s 50 ms.
        QVERIFY(QTest::qWaitFor([&] { return !boxes.Boxes.isEmpty(); }, Patience));
        QCOMPARE(boxes.Boxes.size(), 1);
        QFile::remove(file(QStringLiteral("counter.link")));
        QCOMPARE(board->Line(), LineState::Idle);
        QCOMPARE(boxes.Boxes[0].Kind, BoxKind::Error);
        QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("Ошибка"));
        if (!message.isEmpty())
            QCOMPARE(boxes.Boxes[0].Text, message);
        else
            QVERIFY2(boxes.Boxes[0].Text.startsWith(QStringLiteral("Счётчик и журнал — один и тот же файл")),
                     qPrintable(boxes.Boxes[0].Text));
        QVERIFY(line[0]->requests().empty());
        // Refused, the files are let go: the same set-up mended starts.
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("ImageFile"))->isEnabled());
    }
};

QTEST_MAIN(ProductionLineTest)
#include "tst_production_line.moc"
