// The production window with its numbers and records in a real PostgreSQL
// server that the test starts: a connection typed into the counter field runs
// the line, its password shows nowhere, and while the server is away no chip
// starts, with or without serial numbers.
#include "MessageRecorder.h"

#include "app/ProductionBoard.h"
#include "app/ProductionLine.h"
#include "app/ProductionStart.h"
#include "app/ProductionWindow.h"
#include "app/StationTileWidget.h"

#include "emulator/InProcessProgrammer.h"
#include "production/database/ConnectionText.h"
#include "tests/support/FastClock.h"
#include "tests/support/LineProgrammer.h"
#include "tests/support/SilentListener.h"

#include "PostgresServer.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace vetlis;
using namespace vetlis::test;

namespace {

constexpr int FirstSerial = 7000;
constexpr int Patience = 30000;
const QString Password = QStringLiteral("Sup3r-s3cret");
const QString Waiting = QStringLiteral("Жду базу данных");

} // namespace

class ProductionDatabaseTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

    std::unique_ptr<PostgresServer> server;
    std::vector<std::unique_ptr<emu::InProcessProgrammer>> programmers;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<ProductionBoard> board;
    std::unique_ptr<ProductionWindow> window;
    std::unique_ptr<ProductionLine> production;

    bool serverDown = false;

    // Two programmers in this process, as --emulate makes them, on the set-up
    // saved, paced on the line's clock; counter: typed into the
    // counter field, as the person would.
    void OpenWindow(const std::function<void(ProductionSettings&)>& adjust, const QString& counter = {})
    {
        programmers = StartEmulatedLine({QStringLiteral("--emulate=24:02"), QStringLiteral("--programmers"),
                                         QStringLiteral("2")},
                                        emu::LinePace{}.SpedUp(FastClockSpeedUp));
        ProductionSettings settings;
        settings.Chip = {0, 1};   // "24 (I2C)", "02"
        settings.ImageFile = file(QStringLiteral("image.bin"));
        settings.Format = ImageFormat::PlainBinary;
        settings.SerialAddress = SerialAt;
        settings.SerialWidth = 4;
        settings.FirstSerial = FirstSerial;
        adjust(settings);
        QFile::remove(file(QStringLiteral("vetlis.ini")));
        store = std::make_unique<QSettings>(file(QStringLiteral("vetlis.ini")), QSettings::IniFormat);
        SaveProductionSettings(*store, settings);
        board = std::make_unique<ProductionBoard>();
        window = std::make_unique<ProductionWindow>(*board, *store, EmulatedPorts(static_cast<int>(programmers.size())));
        if (!counter.isEmpty())
            window->findChild<QLineEdit*>(QStringLiteral("CounterFile"))->setText(counter);
        production = std::make_unique<ProductionLine>(*window, *board, FastStationTimings());
        production->UseEmulated(EmulatedBySystemName(programmers));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void WaitUntilIdle() { QTRY_COMPARE_WITH_TIMEOUT(board->Line(), LineState::Idle, Patience); }

    // Everything the window says in words: its labels, buttons and tiles.
    QStringList WindowTexts() const
    {
        QStringList texts{window->windowTitle()};
        for (const QLabel* label : window->findChildren<QLabel*>())
            texts.append(label->text() + label->toolTip());
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
            texts.append(button->text() + button->toolTip());
        for (const StationTileWidget* tile : window->Tiles())
            texts.append(tile->Headline() + QLatin1Char('\n') + tile->Detail());
        texts.append(board->Notices());
        return texts;
    }

    bool AllTilesSay(const QString& headline) const
    {
        if (window->Tiles().empty())
            return false;
        for (const StationTileWidget* tile : window->Tiles())
            if (!tile->Headline().startsWith(headline))
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        // The spool of outcomes kept while the server is away goes to a folder of the test's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(file(QStringLiteral("data"))));
        server = std::make_unique<PostgresServer>();
        QVERIFY2(server->Error().isEmpty(), qPrintable(server->Error()));
        QCOMPARE(server->Sql(QStringLiteral("CREATE ROLE line_window LOGIN PASSWORD '%1'").arg(Password)), QString());
        QFile image(file(QStringLiteral("image.bin")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(TestImage());
    }

    void cleanup()
    {
        production.reset();
        window.reset();
        board.reset();
        store.reset();
        programmers.clear();
        // A test that failed while the server was frozen leaves it running for the next.
        server->Freeze(false);
        if (std::exchange(serverDown, false))
            QVERIFY(server->Start());
    }

    // A URI with a password in the counter field: the numbers come from the
    // server, every chip is a row there, and the password is in no text of
    // the window and not in its settings file, which keeps the rest of the URI.
    void aUriInTheCounterFieldRunsTheLine()
    {
        const QString database = server->CreateDatabase(QStringLiteral("window"));
        QVERIFY(!database.isEmpty());
        QCOMPARE(server->Sql(QStringLiteral("ALTER DATABASE %1 OWNER TO line_window").arg(database)), QString());
        const QString uri = server->TcpUri(QStringLiteral("line_window"), Password, database);
        OpenWindow([&](ProductionSettings& settings) { settings.Numbered = true; }, uri);
        // Shown while typed; once the person moves on, the field hides the password.
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("CounterFile"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->text(), uri);
        window->findChild<QPushButton*>(QStringLiteral("StartStop"))->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->text(), MaskPassword(uri));
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(board->Totals().Passed >= 4, Patience);
        QVERIFY2(!WindowTexts().join(QLatin1Char('\n')).contains(Password), qPrintable(WindowTexts().join('\n')));
        for (const QLineEdit* edit : window->findChildren<QLineEdit*>())
            QVERIFY2(!edit->text().contains(Password), qPrintable(edit->objectName()));
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();

        const int passed = board->Totals().Passed;
        const QStringList serials = server->Column(
            QStringLiteral("SELECT serial::text FROM vetlis_chips WHERE result = 'ok' ORDER BY serial"), database);
        QCOMPARE(serials.size(), passed);
        QCOMPARE(serials.first(), QString::number(FirstSerial));
        QCOMPARE(board->Facts()->NextSerial, std::optional<std::uint64_t>(FirstSerial));

        window->close();
        store->sync();
        QFile settings(file(QStringLiteral("vetlis.ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray kept = settings.readAll();
        QVERIFY2(!kept.contains(Password.toUtf8()), kept.constData());
        QCOMPARE(LoadProductionSettings(*store).CounterFile,
                 QStringLiteral("postgresql://line_window@127.0.0.1:%1/%2").arg(server->Port()).arg(database));
        QVERIFY2(!WindowTexts().join(QLatin1Char('\n')).contains(Password), qPrintable(WindowTexts().join('\n')));
    }

    // One database keeps several products' numbers, each under its own name:
    // the name typed into the window is the number space the chips go to,
    // counted from its own first number, and it is kept with the set-up. The
    // field counts only where a database keeps the records.
    void theNumberSpaceNamedInTheWindowGetsTheChips()
    {
        const QString database = server->CreateDatabase(QStringLiteral("products"));
        QVERIFY(!database.isEmpty());
        OpenWindow([&](ProductionSettings& settings) {
            settings.Numbered = true;
            settings.CounterFile = file(QStringLiteral("plain.counter"));
        });
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("CounterName"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("default"));
        QVERIFY(!name->isEnabled());
        window->findChild<QLineEdit*>(QStringLiteral("CounterFile"))->setText(server->Uri(database));
        QVERIFY(name->isEnabled());
        name->setText(QStringLiteral("board-b"));
        window->findChild<QLineEdit*>(QStringLiteral("FirstSerial"))->setText(QStringLiteral("300"));

        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(board->Totals().Passed >= 2, Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();

        QCOMPARE(server->Column(QStringLiteral("SELECT DISTINCT number_space FROM vetlis_chips"), database),
                 QStringList{QStringLiteral("board-b")});
        QCOMPARE(server->Column(QStringLiteral("SELECT min(serial)::text FROM vetlis_chips"), database),
                 QStringList{QStringLiteral("300")});
        QCOMPARE(server->Column(QStringLiteral("SELECT name FROM vetlis_number_spaces ORDER BY name"), database),
                 QStringList{QStringLiteral("board-b")});
        window->close();
        QCOMPARE(LoadProductionSettings(*store).CounterName, QStringLiteral("board-b"));
    }

    // The server stops with the line running: every tile and the line say
    // they wait for it, and no chip starts until it is back, with serial
    // numbers from it or only the chips' rows in it.
    void noChipStartsWhileTheServerIsAway_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::newRow("serial numbers from the database") << true;
        QTest::newRow("no serial numbers, the records in the database") << false;
    }
    void noChipStartsWhileTheServerIsAway()
    {
        QFETCH(bool, numbered);
        const QString database = server->CreateDatabase(QStringLiteral("away"));
        QVERIFY(!database.isEmpty());
        OpenWindow([&](ProductionSettings& settings) {
            settings.Numbered = numbered;
            (numbered ? settings.CounterFile : settings.LogFile) = server->Uri(database);
        });
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(board->Totals().Passed >= 2, Patience);

        QVERIFY(server->Kill());
        serverDown = true;
        QTRY_VERIFY_WITH_TIMEOUT(AllTilesSay(Waiting), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(board->Notices().join(QLatin1Char('\n')).contains(Waiting), Patience);
        QCOMPARE(board->Totals().InProgress, 0);
        const int ended = board->Totals().Passed + board->Totals().Failed;
        // A few of the stations' looks at the records on the line's clock, and
        // a chip of the emulated programmers takes far less.
        QTest::qWait(1500);
        QCOMPARE(board->Totals().InProgress, 0);
        QCOMPARE(board->Totals().Passed + board->Totals().Failed, ended);
        QVERIFY(AllTilesSay(Waiting));
        QCOMPARE(board->Line(), LineState::Running);

        QVERIFY(server->Start());
        serverDown = false;
        QTRY_VERIFY_WITH_TIMEOUT(board->Totals().Passed >= ended + 2, Patience);
        QTest::keyClick(window.get(), Qt::Key_Space);
        WaitUntilIdle();
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE result = 'ok'"), database),
                 QStringList{QString::number(board->Totals().Passed)});
    }

    // A server frozen mid-run answers nothing: every tile says it waits for
    // the database within the tool's own limit, and Stop ends the line within
    // a second, whatever the server does.
    void aFrozenServerLetsTheLineStop()
    {
        const QString database = server->CreateDatabase(QStringLiteral("frozen"));
        QVERIFY(!database.isEmpty());
        OpenWindow([&](ProductionSettings& settings) {
            settings.Numbered = true;
            settings.CounterFile = server->Uri(database);
        });
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(board->Totals().Passed >= 2, Patience);
        QVERIFY(server->Freeze(true));
        QTRY_VERIFY_WITH_TIMEOUT(AllTilesSay(Waiting), Patience);
        QElapsedTimer stopping;
        stopping.start();
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(board->Line(), LineState::Idle, 10000);
        const qint64 stopped = stopping.elapsed();
        QVERIFY(server->Freeze(false));
        QVERIFY2(stopped < 1500, qPrintable(QString::number(stopped)));
    }

    // A database that takes the connection and never answers: the window
    // says it waits for it and goes on answering, and Space gives the start up.
    void aSilentDatabaseKeepsTheWindowAnswering()
    {
        MessageRecorder boxes;
        std::optional<SilentListener> silent;
        silent.emplace();
        QVERIFY(silent->Port() != 0);
        OpenWindow([&](ProductionSettings& settings) { settings.Numbered = true; },
                   QStringLiteral("host=127.0.0.1 port=%1 dbname=line user=line_window password=%2")
                       .arg(silent->Port())
                       .arg(Password));
        int ticks = 0;
        QTimer clock;
        connect(&clock, &QTimer::timeout, this, [&] { ++ticks; });
        clock.start(10);
        QTest::keyClick(window.get(), Qt::Key_Space);
        const auto* startStop = window->findChild<QPushButton*>(QStringLiteral("StartStop"));
        QCOMPARE(board->Line(), LineState::Opening);
        QCOMPARE(startStop->text(), QStringLiteral("Жду базу данных… [пробел — отмена]"));
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, Patience);
        QCOMPARE(board->Line(), LineState::Opening);
        QVERIFY2(!WindowTexts().join(QLatin1Char('\n')).contains(Password), qPrintable(WindowTexts().join('\n')));

        QTest::keyClick(window.get(), Qt::Key_Space);
        QCOMPARE(board->Line(), LineState::Stopping);
        // The host then goes, and the connection it held is reset: the
        // connect given up ends now, not at its time-out, and what it came
        // to is said nowhere.
        silent.reset();
        WaitUntilIdle();
        QVERIFY(boxes.Boxes.isEmpty());
        QVERIFY(board->Stations().empty());
        QCOMPARE(startStop->text(), QStringLiteral("Пуск [пробел]"));
    }

    // A shortcut's command line with the password in its URI: ps no longer
    // shows it once the window is up.
    void aPasswordOnTheCommandLineIsHiddenFromPs()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        QProcess vetlis;
        vetlis.setProcessEnvironment(environment);
        const QString uri = server->TcpUri(QStringLiteral("line_window"), Password, QStringLiteral("line"));
        vetlis.start(QStringLiteral(VETLIS_BINARY_DIR "/app/vetlis"),
                     {QStringLiteral("--production"), QStringLiteral("--emulate=24:02"), file(QStringLiteral("image.bin")),
                      QStringLiteral("--serial"), QStringLiteral("0x10:4:1"), QStringLiteral("--counter=") + uri});
        QVERIFY(vetlis.waitForStarted());
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(vetlis.processId()));
        const auto listed = [&] {
            commandLine.close();
            return commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed().contains("--counter=postgresql://line_window:" + QByteArray(Password.size(), '*')),
                                 Patience);
        QVERIFY2(!listed().contains(Password.toUtf8()), listed().constData());
        QCOMPARE(vetlis.state(), QProcess::Running);
        vetlis.kill();
        QVERIFY(vetlis.waitForFinished(10000));
    }

    // A database that cannot be used is named without its password, and why.
    void aDatabaseThatRefusesIsNamedWithoutItsPassword()
    {
        MessageRecorder boxes;
        const QString database = server->CreateDatabase(QStringLiteral("refused"));
        OpenWindow([&](ProductionSettings& settings) { settings.Numbered = true; },
                   server->TcpUri(QStringLiteral("line_window"), QStringLiteral("wrong-") + Password, database));
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.Boxes.size(), 1, Patience);
        WaitUntilIdle();
        const QString text = boxes.Boxes[0].Text;
        QVERIFY2(text.startsWith(QStringLiteral("Не могу открыть базу данных line_window@127.0.0.1:%1/%2: ")
                                     .arg(server->Port())
                                     .arg(database)),
                 qPrintable(text));
        QVERIFY2(!text.contains(Password), qPrintable(text));
        QVERIFY(board->Stations().empty());
    }
};

QTEST_MAIN(ProductionDatabaseTest)
#include "tst_production_database.moc"
