#include "CliProcess.h"
#include "PostgresServer.h"
#include "RefusedConnections.h"
#include "tests/support/LineProgrammer.h"
#include "tests/support/ToolsOnFastClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <unistd.h>

using vetlis::test::PostgresServer;
using vetlis::test::SilentListener;
using vetlis::test::AddRefusedConnectionRows;
using vetlis::test::RefusedConnection;
using vetlis::test::SerialIn;
using vetlis::test::TestImage;

namespace {

// What a station has said so far: read as it comes, kept in said.
QString SaidSoFar(QProcess& station, QByteArray& said)
{
    said += station.readAll();
    return QString::fromUtf8(said);
}

// Every one of a station's three programmers has asked the records and
// heard that they wait, each after the chips it had under way.
bool EveryProgrammerWaits(const QString& said)
{
    for (int programmer = 1; programmer <= 3; ++programmer)
        if (!said.contains(QStringLiteral("emulated-%1: waiting for the database: ").arg(programmer)))
            return false;
    return true;
}

// A station started on a database that refuses it.
struct RefusedStation {
    SilentListener Silent;
    QString Database;
    QString Folder;
    QElapsedTimer Clock;
    // From its start until the test heard it end: for a station that ended
    // while another scenario held the test up, later than it ended.
    qint64 Milliseconds = -1;
    std::unique_ptr<QProcess> Process;

    ~RefusedStation()
    {
        if (Process)
            Process->waitForFinished(60000);
    }
};

} // namespace

// Several stations, each a vetlis-cli produce process with its own emulated
// programmers, sharing one number space in a PostgreSQL server the test starts.
// The stations run on a fast clock; the server's times are its own.
class ProduceDatabaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresServer> server;
    QTemporaryDir dir;
    std::unique_ptr<RefusedStation> silentHost;

    // The image for each chip the test uses, as long as the chip.
    QString ImageFor(const QString& chip) const
    {
        return dir.filePath(QStringLiteral("image-%1.bin").arg(QString(chip).replace(QLatin1Char(':'), QLatin1Char('-'))));
    }

    // A station: three emulated programmers, their chips taken out into a
    // folder of its own, writing the chip's image. The spool folder is the test's.
    // serial: the serial field; none for chips without numbers.
    std::unique_ptr<QProcess> StartStation(const QString& name, const QStringList& arguments, const QString& chip = "24:02",
                                           const QString& serial = QStringLiteral("0x10:4:1"))
    {
        QDir(dir.filePath(name)).removeRecursively();
        QDir().mkpath(dir.filePath(name));
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        process->setProcessEnvironment(environment);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(clitest::Cli, QStringList{QStringLiteral("--emulate=") + chip, QStringLiteral("--programmers"),
                                                 QStringLiteral("3"), QStringLiteral("--take-out"), dir.filePath(name),
                                                 QStringLiteral("produce"), ImageFor(chip)}
                                         + (serial.isEmpty() ? QStringList() : QStringList{QStringLiteral("--serial"), serial})
                                         + arguments);
        return process;
    }

    QList<quint32> SerialsTakenOut(const QString& name)
    {
        QList<quint32> serials;
        const QDir folder(dir.filePath(name));
        for (const QString& file : folder.entryList({QStringLiteral("chip-*.bin")}, QDir::Files))
            serials.append(SerialIn(clitest::ReadFile(folder.filePath(file))));
        return serials;
    }

    // Refused the way what says (see RefusedConnections.h), its chips taken
    // out into a folder of its own; none when the role could not be made.
    std::unique_ptr<RefusedStation> StartRefusedStation(const QString& what)
    {
        auto refused = std::make_unique<RefusedStation>();
        refused->Database = server->CreateDatabase(QStringLiteral("line"));
        refused->Folder = QStringLiteral("refused-") + what;
        const QString uri = RefusedConnection(*server, what, refused->Database, refused->Silent,
                                              QStringLiteral("Right-0ne"), QStringLiteral("Wr0ng-0ne"));
        if (uri.isEmpty())
            return nullptr;
        refused->Clock.start();
        // libpq's own setting, which the tool leaves to the person: the wait
        // on the silent host ends after two seconds instead of its five.
        qputenv("PGCONNECT_TIMEOUT", "2");
        refused->Process = StartStation(refused->Folder, {QStringLiteral("--counter"), uri});
        qunsetenv("PGCONNECT_TIMEOUT");
        RefusedStation* heard = refused.get();
        QObject::connect(heard->Process.get(), &QProcess::finished, [heard] { heard->Milliseconds = heard->Clock.elapsed(); });
        return refused;
    }

private slots:
    void initTestCase()
    {
        // The emulated programmers of --emulate answer in the station's own
        // process: no wire and no reply waits that a busy machine's scheduling
        // could outlast, so the stations run on the fastest clock the hook takes.
        vetlis::test::RunToolsOnFastestClock();
        server = std::make_unique<PostgresServer>();
        QVERIFY2(server->Error().isEmpty(), qPrintable(server->Error()));
        clitest::WriteFile(ImageFor(QStringLiteral("24:02")), TestImage(256));
        clitest::WriteFile(ImageFor(QStringLiteral("24:64")), TestImage(8192));
        // The station on a host that never answers waits out libpq's wait.
        // It starts here, so that the wait passes while the other scenarios
        // run; its row looks at what it came to. It asks nothing of the
        // server, which they kill and start again.
        silentHost = StartRefusedStation(QStringLiteral("silent"));
        QVERIFY(silentHost);
    }

    // Three stations, 30 chips each: 90 numbers, none twice, none skipped,
    // each with its ok row. The server killed and started again halfway:
    // the stations wait for it, the chips in progress keep their outcome in
    // the spool, and every number on a chip has its row at the end.
    void threeStationsShareOneNumberSpace_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("server up all along") << false;
        QTest::newRow("server killed and restarted mid-run") << true;
    }

    void threeStationsShareOneNumberSpace()
    {
        QFETCH(bool, restart);
        const QString database = server->CreateDatabase(QStringLiteral("line"));
        const QString uri = server->Uri(database);
        const QStringList stations = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        std::vector<std::unique_ptr<QProcess>> processes;
        // --counter=URI as other options take their values, and --counter URI.
        const QStringList counter = restart ? QStringList{QStringLiteral("--counter"), uri}
                                            : QStringList{QStringLiteral("--counter=") + uri};
        // Three stations on one PC with the same emulated programmers: a name each.
        for (const QString& station : stations)
            processes.push_back(StartStation(station, QStringList{QStringLiteral("--count"), QStringLiteral("30"),
                                                                  QStringLiteral("--station"), station} + counter));
        std::vector<QByteArray> said(processes.size());
        if (restart) {
            QTRY_VERIFY_WITH_TIMEOUT(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips"), database)
                                             .value(0)
                                             .toInt()
                                         >= 20,
                                     60000);
            QVERIFY(server->Kill());
            // Away until every programmer of every station has ended the
            // chip it had under way and wants a number.
            for (std::size_t i = 0; i < processes.size(); ++i)
                QTRY_VERIFY_WITH_TIMEOUT(EveryProgrammerWaits(SaidSoFar(*processes[i], said[i])), 60000);
            QVERIFY(server->Start());
        }
        QString output;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            QVERIFY(processes[i]->waitForFinished(240000));
            output += SaidSoFar(*processes[i], said[i]);
            QVERIFY2(processes[i]->exitStatus() == QProcess::NormalExit && processes[i]->exitCode() == 0,
                     qPrintable(output));
        }

        QList<quint32> onChips;
        for (const QString& station : stations)
            onChips += SerialsTakenOut(station);
        QCOMPARE(onChips.size(), 90);
        const QSet<quint32> distinct(onChips.begin(), onChips.end());
        QCOMPARE(distinct.size(), 90);
        QStringList okRows = server->Column(QStringLiteral("SELECT serial FROM vetlis_chips WHERE result = 'ok' ORDER BY serial"),
                                    database);
        QCOMPARE(okRows.size(), 90);
        for (quint32 serial : onChips)
            QVERIFY2(okRows.contains(QString::number(serial)), qPrintable(QString::number(serial)));
        if (!restart) {
            QCOMPARE(okRows.first(), QStringLiteral("1"));
            QCOMPARE(okRows.last(), QStringLiteral("90"));
            QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips"), database), QStringList{"90"});
        } else {
            QVERIFY2(output.contains(QStringLiteral("the records cannot be reached")), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("the records are back")), qPrintable(output));
            // Each station waiting for its number says so, and why.
            QVERIFY2(output.contains(QStringLiteral(": waiting for the database: ")), qPrintable(output));
        }
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE serial IN (SELECT serial FROM vetlis_chips "
                                       "GROUP BY serial HAVING count(*) > 1)"),
                        database),
                 QStringList{"0"});
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("data/vetlis/spool"))) 
                || QDir(dir.filePath(QStringLiteral("data/vetlis/spool"))).entryList({QStringLiteral("*.spool")}, QDir::Files).isEmpty());
    }

    // Chips without serial numbers have their rows in the database too: while
    // it is away none starts, whose outcome only this PC would know, and the
    // station says it waits; once it is back the line goes on.
    void chipsWithoutNumbersWaitForTheDatabaseToo()
    {
        const QString database = server->CreateDatabase(QStringLiteral("unnumbered"));
        auto station = StartStation(QStringLiteral("unnumbered"), {QStringLiteral("--log"), server->Uri(database)},
                                    QStringLiteral("24:02"), QString());
        const QString rows = QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE result = 'ok'");
        QTRY_VERIFY_WITH_TIMEOUT(server->Column(rows, database).value(0).toInt() >= 5, 60000);
        QVERIFY(server->Kill());
        const QDir takenOut(dir.filePath(QStringLiteral("unnumbered")));
        // The chips in progress end, their outcomes kept in the spool, and
        // they are taken out before their programmers ask for the next.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(EveryProgrammerWaits(SaidSoFar(*station, said)), 60000);
        const qsizetype before = takenOut.entryList(QDir::Files).size();
        // Half a second, some chips' time on the fastest clock.
        QThread::msleep(500);
        const qsizetype after = takenOut.entryList(QDir::Files).size();
        QVERIFY(server->Start());
        QCOMPARE(after, before);
        QTRY_VERIFY_WITH_TIMEOUT(takenOut.entryList(QDir::Files).size() >= after + 3, 60000);
        station->terminate();
        QVERIFY(station->waitForFinished(60000));
        const QString output = SaidSoFar(*station, said);
        QVERIFY2(station->exitStatus() == QProcess::NormalExit && station->exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("the records cannot be reached")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral(": waiting for the database: ")), qPrintable(output));
        QCOMPARE(server->Column(rows, database).value(0).toInt(), takenOut.entryList(QDir::Files).size());
    }

    // A server frozen mid-run (a hung machine, a paused virtual machine)
    // takes what is sent and answers nothing: every programmer says it waits
    // for the database within the tool's own limit, and a stop ends the
    // station within a second, whatever the server does.
    void aFrozenServerHoldsNoStation()
    {
        const QString database = server->CreateDatabase(QStringLiteral("frozen"));
        auto station = StartStation(QStringLiteral("frozen"), {QStringLiteral("--counter"), server->Uri(database)});
        QTRY_VERIFY_WITH_TIMEOUT(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE result = 'ok'"),
                                                database)
                                         .value(0)
                                         .toInt()
                                     >= 5,
                                 60000);
        QVERIFY(server->Freeze(true));
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (!EveryProgrammerWaits(SaidSoFar(*station, said)) && waited.elapsed() < 30000)
            station->waitForReadyRead(100);
        const bool waits = EveryProgrammerWaits(SaidSoFar(*station, said));
        QElapsedTimer clock;
        clock.start();
        station->terminate();
        const bool ended = station->waitForFinished(10000);
        const qint64 stopping = clock.elapsed();
        QVERIFY(server->Freeze(false));
        const QString output = SaidSoFar(*station, said);
        QVERIFY2(waits, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("did not answer within 7 s")), qPrintable(output));
        QVERIFY2(ended && stopping < 1500, qPrintable(QString::number(stopping)));
        QCOMPARE(station->exitStatus(), QProcess::NormalExit);
    }

    // PCs cloned from one image, programmers cloned too: the same host name
    // and the same programmer serial numbers. The second start is refused
    // before it settles anything, saying to give --station, and the first
    // goes on without a false alarm; with names of their own both run.
    void aClonedStationIsRefused_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("same name") << false;
        QTest::newRow("each its own --station") << true;
    }

    void aClonedStationIsRefused()
    {
        QFETCH(bool, named);
        const QString database = server->CreateDatabase(QStringLiteral("clones"));
        const QString uri = server->Uri(database);
        const auto name = [&](const QString& station) {
            return named ? QStringList{QStringLiteral("--station"), station} : QStringList();
        };
        auto first = StartStation(QStringLiteral("clone-a"), QStringList{QStringLiteral("--counter"), uri} + name("a"));
        const QString rows = QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE result = 'ok'");
        QTRY_VERIFY_WITH_TIMEOUT(server->Column(rows, database).value(0).toInt() >= 3, 60000);
        auto second = StartStation(QStringLiteral("clone-b"),
                                   QStringList{QStringLiteral("--counter"), uri, QStringLiteral("--count"),
                                               QStringLiteral("3")} + name("b"));
        QVERIFY(second->waitForFinished(60000));
        const QString said = QString::fromUtf8(second->readAll());
        if (named) {
            QVERIFY2(second->exitCode() == 0, qPrintable(said));
        } else {
            QVERIFY2(second->exitCode() == 4, qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("give each PC its own --station NAME")), qPrintable(said));
            QVERIFY(SerialsTakenOut(QStringLiteral("clone-b")).isEmpty());
        }
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE result = 'unknown'"), database),
                 QStringList{"0"});
        first->terminate();
        QVERIFY(first->waitForFinished(30000));
        const QString firstSaid = QString::fromUtf8(first->readAll());
        QVERIFY2(first->exitCode() == 0, qPrintable(firstSaid));
        QVERIFY2(!firstSaid.contains(QStringLiteral("without a result")), qPrintable(firstSaid));
    }

    // A station killed in the middle of a chip: numbers names its reservation.
    void aKilledStationLeavesItsReservationOpen()
    {
        const QString database = server->CreateDatabase(QStringLiteral("line"));
        const QString uri = server->Uri(database);
        // On the wire's own clock an 8 KiB chip takes seconds: long enough to
        // be killed in the middle of it.
        vetlis::test::RunToolsOnTheWiresClock();
        auto station = StartStation(QStringLiteral("killed"), {QStringLiteral("--counter"), uri}, QStringLiteral("24:64"));
        vetlis::test::RunToolsOnFastestClock();
        QTRY_VERIFY_WITH_TIMEOUT(!server->Column(QStringLiteral("SELECT serial FROM vetlis_chips WHERE result IS NULL"), database)
                                      .isEmpty(),
                                 30000);
        ::kill(static_cast<pid_t>(station->processId()), SIGKILL);
        QVERIFY(station->waitForFinished(10000));
        const QStringList open = server->Column(QStringLiteral("SELECT serial FROM vetlis_chips WHERE result IS NULL"), database);
        QVERIFY(!open.isEmpty());

        const clitest::Run numbers = clitest::RunCli({QStringLiteral("numbers"), uri});
        QCOMPARE(numbers.ExitCode, 0);
        QVERIFY2(numbers.Out.contains(QStringLiteral("without an outcome: %1\n").arg(open.size())), qPrintable(numbers.Out));
        QVERIFY2(numbers.Out.contains(QStringLiteral("  %1  %2 emulated-").arg(open.first(), QSysInfo::machineHostName())),
                 qPrintable(numbers.Out));

        // A station of another name with the same programmers (a PC cloned
        // from this one's image, given a name of its own) leaves them open;
        // the killed station's next start closes them as unknown. Both write
        // the image of the number space.
        const auto runOnce = [&](const QString& name, const QStringList& more) {
            auto next = StartStation(name, QStringList{QStringLiteral("--counter"), uri, QStringLiteral("--count"),
                                                       QStringLiteral("1")} + more, QStringLiteral("24:64"));
            QVERIFY(next->waitForFinished(60000));
            QVERIFY2(next->exitCode() == 0, qPrintable(QString::fromUtf8(next->readAll())));
        };
        const QString stillOpen = QStringLiteral("SELECT serial FROM vetlis_chips WHERE result IS NULL");
        runOnce(QStringLiteral("clone"), {QStringLiteral("--station"), QStringLiteral("bench-clone")});
        const QStringList leftByTheClone = server->Column(stillOpen, database);
        QCOMPARE(QSet<QString>(leftByTheClone.begin(), leftByTheClone.end()), QSet<QString>(open.begin(), open.end()));
        runOnce(QStringLiteral("again"), {});
        QCOMPARE(server->Column(stillOpen, database), QStringList());
        for (const QString& serial : open)
            QCOMPARE(server->Column(QStringLiteral("SELECT result FROM vetlis_chips WHERE serial = %1").arg(serial), database),
                     QStringList{"unknown"});
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE station_host = 'bench-clone' "
                                               "AND result = 'ok'"),
                                database),
                 QStringList{"1"});
    }

    // Refused at the start, within seconds, in the server's words; no chip
    // written and nothing in the database.
    void aStationThatCannotUseTheDatabaseDoesNotStart_data() { AddRefusedConnectionRows(); }

    void aStationThatCannotUseTheDatabaseDoesNotStart()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        std::unique_ptr<RefusedStation> refused =
            what == QLatin1String("silent") ? std::move(silentHost) : StartRefusedStation(what);
        QVERIFY(refused);
        QProcess& station = *refused->Process;
        // The silent host's station may have ended while another scenario ran.
        QVERIFY(station.state() == QProcess::NotRunning || station.waitForFinished(30000));
        const qint64 milliseconds = refused->Milliseconds;
        const QString output = QString::fromUtf8(station.readAll());
        QCOMPARE(station.exitCode(), 4);
        QVERIFY2(output.contains(reason), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("cannot be used")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("Wr0ng-0ne")) && !output.contains(QStringLiteral("Right-0ne")),
                 qPrintable(output));
        QVERIFY2(milliseconds >= 0 && milliseconds < 15000, qPrintable(QString::number(milliseconds)));
        QVERIFY(SerialsTakenOut(refused->Folder).isEmpty());
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'vetlis%'"),
                                refused->Database),
                 QStringList{"0"});
    }
};

QTEST_GUILESS_MAIN(ProduceDatabaseTest)
#include "tst_produce_database.moc"
