#include "FastClock.h"
#include "PostgresServer.h"
#include "RefusedConnections.h"
#include "VersionOneTables.h"

#include "production/database/ConnectionText.h"
#include "production/database/DatabaseConnection.h"
#include "production/database/DatabaseRecords.h"
#include "production/database/NumberSpaceReport.h"
#include "production/database/OutcomeSpool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vetlis;
using vetlis::test::PostgresServer;
using vetlis::test::SilentListener;
using vetlis::test::AddRefusedConnectionRows;
using vetlis::test::RefusedConnection;
using vetlis::test::VersionOneTables;

namespace {

using Status = ProductionRecords::Status;

ChipRecord Chip(std::optional<std::uint64_t> serial, ChipResult::Kind what, const QString& port = QStringLiteral("COM1"))
{
    ChipRecord chip;
    chip.Station = {QStringLiteral("bench-1"), port, QStringLiteral("00 1c a5 07")};
    chip.Family = QStringLiteral("24");
    chip.Size = QStringLiteral("64");
    chip.ImageCrc = 0x1234abcd;
    chip.Serial = serial;
    chip.Result.What = what;
    chip.Seconds = 1.25;
    return chip;
}

const QString EveryChip = QStringLiteral("SELECT id, number_space, serial, record_key, reserved_at, finished_at, "
                                         "station_host, port, programmer, family, size, image_crc32, result, seconds "
                                         "FROM vetlis_chips ORDER BY id");

NumberSpaceLayout Layout(std::uint32_t address = 0x10, int length = 4,
                         NumberEncoding encoding = NumberEncoding::LittleEndian, std::uint32_t crc = 0x1234abcd)
{
    NumberSpaceLayout layout;
    layout.Serial = NumberSpaceLayout::FirstField{address, length, encoding};
    layout.ImageCrc = crc;
    ChipFields fields;
    fields.Numbers.push_back({address, length, encoding, 1, 1, std::nullopt});
    layout.Fields = fields.LayoutText();
    return layout;
}

} // namespace

Q_DECLARE_METATYPE(vetlis::NumberSpaceLayout)

// A station's Open of a database that refuses it, in a thread of its own.
struct RefusedOpen {
    SilentListener Silent;
    QString Database;
    QString Error;
    qint64 Milliseconds = 0;
    std::unique_ptr<QThread> Thread;

    ~RefusedOpen()
    {
        if (Thread)
            Thread->wait();
    }
};

// The records in a real PostgreSQL server that the test starts: numbers never
// given twice, the schema made once, outcomes kept while the server is away.
class DatabaseRecordsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresServer> server;
    QTemporaryDir spoolDir;
    std::unique_ptr<RefusedOpen> silentHost;

    DatabaseSetup Setup(const QString& database, std::optional<std::uint64_t> start = 1000)
    {
        DatabaseSetup setup;
        setup.Connection = server->Uri(database);
        setup.Start = start;
        setup.Largest = 0xffffffff;
        setup.Host = QStringLiteral("bench-1");
        setup.SpoolFolder = spoolDir.filePath(database);
        setup.ReconnectPause = OnFastClock(setup.ReconnectPause);
        return setup;
    }

    // Refused the way what says (see RefusedConnections.h); none when the
    // role could not be made.
    std::unique_ptr<RefusedOpen> BeginRefusedOpen(const QString& what)
    {
        auto refused = std::make_unique<RefusedOpen>();
        refused->Database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseSetup setup = Setup(refused->Database);
        setup.Connection = RefusedConnection(*server, what, refused->Database, refused->Silent, QStringLiteral("right"),
                                             QStringLiteral("wrong"));
        if (setup.Connection.isEmpty())
            return nullptr;
        RefusedOpen* open = refused.get();
        refused->Thread.reset(QThread::create([open, setup] {
            QElapsedTimer clock;
            clock.start();
            DatabaseRecords records(setup);
            open->Error = records.Open();
            open->Milliseconds = clock.elapsed();
        }));
        refused->Thread->start();
        return refused;
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<PostgresServer>();
        QVERIFY2(server->Error().isEmpty(), qPrintable(server->Error()));
        // A host that never answers holds a station for libpq's whole wait,
        // the tool's default of five seconds. That try begins here, so that
        // its wait passes while the other scenarios run; its row looks at
        // what it came to. It asks nothing of the server, which they kill and
        // start again.
        silentHost = BeginRefusedOpen(QStringLiteral("silent"));
        QVERIFY(silentHost);
    }

    void tablesAreMadeOnceAndCarryTheirVersion()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseRecords first(Setup(database));
        QCOMPARE(first.Open(), QString());
        DatabaseRecords second(Setup(database));
        QCOMPARE(second.Open(), QString());
        QCOMPARE(server->Column(QStringLiteral("SELECT version FROM vetlis_schema"), database), QStringList{"3"});

        QCOMPARE(server->Sql(QStringLiteral("UPDATE vetlis_schema SET version = 4"), database), QString());
        DatabaseRecords older(Setup(database));
        QVERIFY(older.Open().contains(QStringLiteral("newer vetlis")));
    }

    void startSeedsOnlyANewNumberSpace()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseRecords first(Setup(database, 500));
        QCOMPARE(first.Open(), QString());
        QVERIFY(first.Notes().isEmpty());
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(first.Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 500u);

        DatabaseRecords again(Setup(database, 100));
        QCOMPARE(again.Open(), QString());
        QCOMPARE(again.Notes().size(), 1);
        QVERIFY2(again.Notes()[0].contains(QStringLiteral("below")), qPrintable(again.Notes()[0]));
        QCOMPARE(again.Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 501u);

        // Another product's numbers are a space of their own.
        DatabaseSetup other = Setup(database, 7);
        other.NumberSpace = QStringLiteral("board-b");
        DatabaseRecords otherSpace(other);
        QCOMPARE(otherSpace.Open(), QString());
        QCOMPARE(otherSpace.Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 7u);
    }

    // A connection the server dropped while it idled (idle_session_timeout,
    // a pooler, a firewall) is made again before the next number, quietly.
    void aDroppedIdleConnectionIsMadeAgainQuietly()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseRecords records(Setup(database));
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(records.Reserve({}, serial, error), Status::Done);
        QCOMPARE(server->Column(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                               "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                                    .arg(database)),
                 QStringList{"1"});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(records.Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 1001u);
        QVERIFY(clock.elapsed() < 1000);
        ChipRecord chip;
        chip.Serial = 1001;
        chip.Result.What = ChipResult::Kind::Ok;
        QCOMPARE(server->Column(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                               "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                                    .arg(database)),
                 QStringList{"1"});
        QCOMPARE(records.RecordOutcome(chip, error), Status::Done);
        QCOMPARE(server->Column(QStringLiteral("SELECT result FROM vetlis_chips WHERE serial = 1001"), database),
                 QStringList{"ok"});
    }

    // A number space held by someone else (a DBA's SELECT ... FOR UPDATE) is
    // given up on within seconds: the station hears that the database is
    // away, with the server's reason, instead of waiting without a word.
    void aNumberSpaceHeldElsewhereIsGivenUpOn()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseRecords records(Setup(database));
        QCOMPARE(records.Open(), QString());
        DatabaseConnection dba;
        QCOMPARE(dba.Open(server->Uri(database)), QString());
        // Let go after a while even where the station would wait for ever.
        QVERIFY(dba.RunScript("SET idle_in_transaction_session_timeout = '8s'; BEGIN; "
                              "SELECT * FROM vetlis_number_spaces FOR UPDATE")
                    .Done());
        std::uint64_t serial = 0;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(records.Reserve({}, serial, error), Status::Away);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(error.contains(QStringLiteral("lock timeout")), qPrintable(error));
    }

    // A frozen backend (stopped, swapped out, a hung disk under it) answers
    // nothing, and its own statement timeout cannot act: the tool's limit
    // gives up on it, a stop ends the wait within a second, the outcome of
    // the chip under way waits in the spool, and a new backend serves again.
    void aFrozenBackendHoldsNoStation()
    {
        const QString database = server->CreateDatabase(QStringLiteral("frozen"));
        DatabaseRecords stopped(Setup(database));
        DatabaseRecords waiting(Setup(database));
        QCOMPARE(stopped.Open(), QString());
        QCOMPARE(waiting.Open(), QString());
        const QStringList backends = server->Column(
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1' AND pid <> pg_backend_pid()").arg(database));
        QCOMPARE(backends.size(), 2);
        struct Frozen {
            QStringList pids;
            explicit Frozen(const QStringList& p) : pids(p) { Signal(SIGSTOP); }
            ~Frozen() { Signal(SIGCONT); }
            void Signal(int signal) const
            {
                for (const QString& pid : pids)
                    ::kill(static_cast<pid_t>(pid.toInt()), signal);
            }
        } frozen(backends);

        std::uint64_t serial = 0;
        QString stoppedError;
        Status stoppedStatus = Status::Done;
        qint64 stoppedMs = 0;
        QString waitingError;
        Status waitingStatus = Status::Done;
        qint64 waitingMs = 0;
        std::unique_ptr<QThread> stopping(QThread::create([&] {
            QElapsedTimer clock;
            clock.start();
            stoppedStatus = stopped.Reserve({}, serial, stoppedError);
            stoppedMs = clock.elapsed();
        }));
        std::unique_ptr<QThread> limited(QThread::create([&] {
            QElapsedTimer clock;
            clock.start();
            waitingStatus = waiting.MayStartChip(waitingError);
            waitingMs = clock.elapsed();
        }));
        stopping->start();
        limited->start();
        QThread::msleep(300);
        stopped.StopWaiting();
        QVERIFY(stopping->wait(5000));
        QCOMPARE(stoppedStatus, Status::Away);
        QVERIFY2(stoppedMs < 1300, qPrintable(QString::number(stoppedMs)));
        QVERIFY2(stoppedError.contains(QStringLiteral("stopped while waiting for the database")), qPrintable(stoppedError));
        QString error;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(stopped.RecordOutcome(Chip(std::nullopt, ChipResult::Kind::Stopped), error), Status::Done);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(OutcomeSpool::Peek(stopped.SpoolPath()).Outcomes, 1);

        QVERIFY(limited->wait(20000));
        QCOMPARE(waitingStatus, Status::Away);
        QVERIFY2(waitingError.contains(QStringLiteral("did not answer within 7 s")), qPrintable(waitingError));
        QVERIFY2(waitingMs >= 6500 && waitingMs < 12000, qPrintable(QString::number(waitingMs)));
        // Asked again, the records connect anew to a backend that answers.
        Status again = Status::Away;
        clock.restart();
        while (again == Status::Away && clock.elapsed() < 10000) {
            QThread::msleep(20);
            again = waiting.Reserve({}, serial, error);
        }
        QCOMPARE(again, Status::Done);
        QCOMPARE(serial, 1000u);
    }

    // The roles of docs/DATABASE.md: the owner's numbers --upgrade makes the tables,
    // a station with its few rights takes numbers and records outcomes, a
    // report reads and can change nothing.
    void theLeastPrivilegeRolesServe()
    {
        const QString database = server->CreateDatabase(QStringLiteral("roles"));
        QCOMPARE(server->Sql(QStringLiteral("CREATE ROLE vetlis_owner NOLOGIN; CREATE ROLE vetlis_station LOGIN; "
                                            "CREATE ROLE vetlis_report LOGIN; ALTER DATABASE %1 OWNER TO vetlis_owner")
                                 .arg(database)),
                 QString());
        QCOMPARE(server->Sql(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC; "
                                            "GRANT CREATE, USAGE ON SCHEMA public TO vetlis_owner; "
                                            "GRANT USAGE ON SCHEMA public TO vetlis_station, vetlis_report"),
                             database),
                 QString());
        int version = 0;
        QCOMPARE(UpgradeTables(server->Uri(database) + QStringLiteral("&options=-c%20role%3Dvetlis_owner"), version),
                 QString());
        QCOMPARE(version, 3);
        QCOMPARE(server->Column(QStringLiteral("SELECT tableowner FROM pg_tables WHERE tablename = 'vetlis_chips'"), database),
                 QStringList{"vetlis_owner"});
        QCOMPARE(server->Sql(QStringLiteral(
                                 "GRANT SELECT ON vetlis_schema TO vetlis_station, vetlis_report; "
                                 "GRANT SELECT, INSERT, UPDATE ON vetlis_number_spaces, vetlis_chips TO vetlis_station; "
                                 "GRANT USAGE ON SEQUENCE vetlis_chips_id_seq TO vetlis_station; "
                                 "GRANT SELECT ON vetlis_number_spaces, vetlis_chips TO vetlis_report"),
                             database),
                 QString());

        DatabaseSetup station = Setup(database);
        station.Connection = server->Uri(database, QStringLiteral("vetlis_station"));
        DatabaseRecords records(station);
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(records.Reserve({QStringLiteral("bench-1"), QStringLiteral("COM1"), {}}, serial, error), Status::Done);
        ChipRecord chip;
        chip.Station.Port = QStringLiteral("COM1");
        chip.Serial = serial;
        chip.Result.What = ChipResult::Kind::Ok;
        QCOMPARE(records.RecordOutcome(chip, error), Status::Done);
        QVERIFY(records.OpenReservations({QStringLiteral("bench-1"), QStringLiteral("COM1"), {}}).empty());
        ChipRecord unnumbered;
        unnumbered.Result.What = ChipResult::Kind::NoChip;
        QCOMPARE(records.RecordOutcome(unnumbered, error), Status::Done);
        DatabaseConnection asStation;
        QCOMPARE(asStation.Open(station.Connection), QString());
        QVERIFY(!asStation.Run("DELETE FROM vetlis_chips").Done());

        NumberSpaceReport report;
        QCOMPARE(ReadNumberSpace(server->Uri(database, QStringLiteral("vetlis_report")), QStringLiteral("default"), report),
                 QString());
        QCOMPARE(report.Passed, 1);
        DatabaseConnection asReport;
        QCOMPARE(asReport.Open(server->Uri(database, QStringLiteral("vetlis_report"))), QString());
        QVERIFY(!asReport.Run("UPDATE vetlis_number_spaces SET next_number = 1").Done());
    }

    // A database that the first version made holds a factory's records: the
    // first station of this version brings it up in place, every row kept,
    // while others start beside it; the new rules hold from then on.
    void versionOneTablesAreBroughtUpInPlace()
    {
        const QString database = server->CreateDatabase(QStringLiteral("upgrade"));
        QCOMPARE(server->Sql(QLatin1String(VersionOneTables), database), QString());
        const QList<QStringList> before = server->Rows(EveryChip, database);
        QCOMPARE(before.size(), 5);

        constexpr int Stations = 4;
        std::vector<std::unique_ptr<DatabaseRecords>> stations;
        std::vector<QString> errors(Stations);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < Stations; ++i) {
            DatabaseSetup setup = Setup(database, 1000);
            setup.NumberSpace = QStringLiteral("board-a");
            setup.Layout = Layout();
            stations.push_back(std::make_unique<DatabaseRecords>(setup));
        }
        for (int i = 0; i < Stations; ++i) {
            threads.emplace_back(QThread::create([&, i] { errors[i] = stations[i]->Open(); }));
            threads.back()->start();
        }
        for (int i = 0; i < Stations; ++i) {
            QVERIFY(threads[i]->wait(60000));
            QCOMPARE(errors[i], QString());
        }
        QCOMPARE(server->Column(QStringLiteral("SELECT version FROM vetlis_schema"), database), QStringList{"3"});
        QCOMPARE(server->Rows(EveryChip, database), before);
        QCOMPARE(server->Rows(QStringLiteral("SELECT name, coalesce(next_number::text, 'none'), "
                                             "coalesce(serial_address::text, 'none'), coalesce(image_crc32, 'none') "
                                             "FROM vetlis_number_spaces ORDER BY name"),
                              database),
                 (QList<QStringList>{{"board-a", "1003", "16", "1234abcd"}, {"default", "none", "none", "none"}}));

        // The open reservation is still open, and numbering goes on.
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(stations[0]->Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 1003u);
        NumberSpaceReport report;
        QCOMPARE(ReadNumberSpace(server->Uri(database), QStringLiteral("board-a"), report), QString());
        QCOMPARE(report.Passed, 1);
        QCOMPARE(report.Failed, 1);
        QCOMPARE(report.Unfinished.size(), 2u);
        QCOMPARE(report.SerialAddress, QStringLiteral("0x0010"));
        report = {};
        QCOMPARE(ReadNumberSpace(server->Uri(database), QStringLiteral("default"), report), QString());
        QCOMPARE(report.Unnumbered, 2);

        const QString aChip = QStringLiteral("INSERT INTO vetlis_chips (number_space, record_key, station_host, port, "
                                             "programmer, result) VALUES ('%1', '%2', 'h', 'p', 'x', '%3')");
        QVERIFY2(server->Sql(aChip.arg("nowhere", "k3", "ok"), database).contains(QStringLiteral("vetlis_chips_number_space")),
                 qPrintable(server->Sql(aChip.arg("nowhere", "k3", "ok"), database)));
        QVERIFY(server->Sql(aChip.arg("default", "k4", "passed"), database).contains(QStringLiteral("vetlis_chips_result")));
        QVERIFY(server->Sql(aChip.arg("default", "k5", "mismatch at 0x00zz"), database).contains(QStringLiteral("vetlis_chips_result")));
        QCOMPARE(server->Sql(aChip.arg("default", "k6", "mismatch at 0x1ff0"), database), QString());
        QVERIFY(!server->Sql(QStringLiteral("INSERT INTO vetlis_schema (version) VALUES (2)"), database).isEmpty());
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_schema"), database), QStringList{"1"});
    }

    // A row the new rules refuse (a result written by hand) stops the
    // upgrade whole: the station says why, and the tables stay as they were.
    void anUpgradeThatCannotBeMadeChangesNothing()
    {
        const QString database = server->CreateDatabase(QStringLiteral("upgrade"));
        QCOMPARE(server->Sql(QLatin1String(VersionOneTables), database), QString());
        QCOMPARE(server->Sql(QStringLiteral("UPDATE vetlis_chips SET result = 'passed' WHERE serial = 1000"), database),
                 QString());
        const QList<QStringList> before = server->Rows(EveryChip, database);
        DatabaseRecords records(Setup(database));
        const QString error = records.Open();
        QVERIFY2(error.contains(QStringLiteral("the tables of schema version 1 could not be brought to version 3 "
                                               "(nothing was changed): "))
                     && error.contains(QStringLiteral("vetlis_chips_result")),
                 qPrintable(error));
        QCOMPARE(server->Column(QStringLiteral("SELECT version FROM vetlis_schema"), database), QStringList{"1"});
        QCOMPARE(server->Rows(EveryChip, database), before);
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM information_schema.columns "
                                               "WHERE column_name = 'station_finished_at'"),
                                database),
                 QStringList{"0"});
        // A report reads the tables of the earlier version as they are.
        NumberSpaceReport report;
        QCOMPARE(ReadNumberSpace(server->Uri(database), QStringLiteral("board-a"), report), QString());
        QCOMPARE(report.Next, QStringLiteral("1003"));
        QCOMPARE(report.Failed, 2);
        QVERIFY(report.SerialAddress.isEmpty());
    }

    // A station's role may take numbers but not change the tables: it is
    // refused, told who may upgrade them and how; once the owner has, it runs.
    void aStationMayNotUpgradeTheOwnersTables()
    {
        const QString database = server->CreateDatabase(QStringLiteral("upgrade"));
        QCOMPARE(server->Sql(QStringLiteral("CREATE ROLE line_owner NOLOGIN; CREATE ROLE line_station LOGIN")), QString());
        QCOMPARE(server->Sql(QStringLiteral("GRANT CREATE, USAGE ON SCHEMA public TO line_owner; "
                                            "GRANT USAGE ON SCHEMA public TO line_station; SET ROLE line_owner; ")
                                 + QLatin1String(VersionOneTables)
                                 + QStringLiteral("GRANT SELECT ON vetlis_schema TO line_station; "
                                                  "GRANT SELECT, INSERT, UPDATE ON vetlis_number_spaces, vetlis_chips "
                                                  "TO line_station; "
                                                  "GRANT USAGE ON SEQUENCE vetlis_chips_id_seq TO line_station"),
                             database),
                 QString());
        const QList<QStringList> before = server->Rows(EveryChip, database);
        DatabaseSetup station = Setup(database);
        station.NumberSpace = QStringLiteral("board-a");
        station.Connection = server->Uri(database, QStringLiteral("line_station"));
        station.Layout = Layout();
        {
            DatabaseRecords refused(station);
            const QString error = refused.Open();
            QVERIFY2(error.contains(QStringLiteral("only their owner may make: role \"line_owner\" must run "
                                                   "\"vetlis-cli numbers CONNECTION --upgrade\" once (role "
                                                   "\"line_station\" may not; nothing was changed)")),
                     qPrintable(error));
        }
        QCOMPARE(server->Column(QStringLiteral("SELECT version FROM vetlis_schema"), database), QStringList{"1"});
        QCOMPARE(server->Rows(EveryChip, database), before);

        int version = 0;
        QCOMPARE(UpgradeTables(server->Uri(database) + QStringLiteral("&options=-c%20role%3Dline_owner"), version),
                 QString());
        QCOMPARE(version, 3);
        QCOMPARE(server->Column(QStringLiteral("SELECT DISTINCT tableowner FROM pg_tables WHERE tablename LIKE 'vetlis%'"),
                                database),
                 QStringList{"line_owner"});
        DatabaseRecords records(station);
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(records.Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 1003u);
        QCOMPARE(records.RecordOutcome(Chip(serial, ChipResult::Kind::Ok), error), Status::Done);
    }

    // Two stations that put the number at different places, or into
    // different images, would each read the other's numbers as others:
    // a number space is kept for the first one's.
    void aStationSetUpDifferentlyIsRefused_data()
    {
        QTest::addColumn<NumberSpaceLayout>("other");
        QTest::addColumn<QString>("named");
        QTest::newRow("address") << Layout(0x20) << "at 0x0020, 4 bytes little-endian";
        QTest::newRow("length") << Layout(0x10, 2) << "at 0x0010, 2 bytes little-endian";
        QTest::newRow("byte order") << Layout(0x10, 4, NumberEncoding::BigEndian) << "at 0x0010, 4 bytes big-endian";
        QTest::newRow("text") << Layout(0x10, 4, NumberEncoding::Decimal) << "at 0x0010, 4 bytes ASCII decimal";
        QTest::newRow("image") << Layout(0x10, 4, NumberEncoding::LittleEndian, 0xcafe0001) << "with CRC-32 cafe0001";
    }

    void aStationSetUpDifferentlyIsRefused()
    {
        QFETCH(NumberSpaceLayout, other);
        QFETCH(QString, named);
        const QString database = server->CreateDatabase(QStringLiteral("layout"));
        // Made by a run without serial numbers, the number space takes the
        // layout of the first station that numbers chips.
        DatabaseRecords unnumbered(Setup(database, std::nullopt));
        QCOMPARE(unnumbered.Open(), QString());
        DatabaseSetup first = Setup(database);
        first.Layout = Layout();
        DatabaseRecords firstStation(first);
        QCOMPARE(firstStation.Open(), QString());
        DatabaseRecords same(first);
        QCOMPARE(same.Open(), QString());

        DatabaseSetup second = first;
        second.Layout = other;
        DatabaseRecords refused(second);
        const QString error = refused.Open();
        QVERIFY2(error.startsWith(QStringLiteral("the number space \"default\" is kept for the serial number at 0x0010, "
                                                 "4 bytes little-endian, in the image with CRC-32 1234abcd; this "
                                                 "station writes the serial number "))
                     && error.contains(named)
                     && error.endsWith(QStringLiteral("give it another --counter-name")),
                 qPrintable(error));
        second.NumberSpace = QStringLiteral("board-b");
        DatabaseRecords ownSpace(second);
        QCOMPARE(ownSpace.Open(), QString());
    }

    // Beside the number, the other fields, the step and the list are the
    // number space's: a station with a checksum more, another step or
    // another list is refused, naming what the space keeps.
    void theFieldsAndTheListAreTheNumberSpaces()
    {
        const QString database = server->CreateDatabase(QStringLiteral("fields"));
        const ListIdentity keys{QString(64, QLatin1Char('a')), 500};
        DatabaseSetup first = Setup(database);
        first.Layout = Layout();
        first.Layout->Fields += QStringLiteral(", records 0x0020:16");
        first.Layout->List = keys;
        QCOMPARE(DatabaseRecords(first).Open(), QString());
        QCOMPARE(DatabaseRecords(first).Open(), QString());

        DatabaseSetup checksum = first;
        checksum.Layout->Fields += QStringLiteral(", checksum 0x003f:sum8:0x0000-0x003e:le");
        QVERIFY(DatabaseRecords(checksum).Open().startsWith(
            QStringLiteral("the number space \"default\" is kept for the fields serial 0x0010:4:le step 1, records "
                           "0x0020:16; this station writes serial 0x0010:4:le step 1, records 0x0020:16, checksum")));

        for (const std::optional<ListIdentity>& list : {std::optional(ListIdentity{QString(64, QLatin1Char('b')), 500}),
                                                       std::optional(ListIdentity{keys.Sha256, 501}),
                                                       std::optional<ListIdentity>()}) {
            DatabaseSetup other = first;
            other.Layout->List = list;
            const QString error = DatabaseRecords(other).Open();
            QVERIFY2(error.startsWith(QStringLiteral("the number space \"default\" was used with the list of 500 records "
                                                     "(SHA-256 aaaa"))
                         && error.endsWith(QStringLiteral("Another list needs a number space of its own")),
                     qPrintable(error));
        }
    }

    // A step moves the number space by it, and the numbers left count in steps.
    void numbersGoByTheStep()
    {
        const QString database = server->CreateDatabase(QStringLiteral("step"));
        DatabaseSetup setup = Setup(database);
        setup.Start = 100;
        setup.Step = 10;
        setup.Largest = 130;
        DatabaseRecords records(setup);
        QCOMPARE(records.Open(), QString());
        QCOMPARE(records.NumbersLeft(), std::optional<std::uint64_t>(4));
        std::uint64_t serial = 0;
        QString error;
        for (std::uint64_t expected : {100, 110, 120, 130}) {
            QCOMPARE(records.Reserve({}, serial, error), ProductionRecords::Status::Done);
            QCOMPARE(serial, expected);
        }
        QCOMPARE(records.Reserve({}, serial, error), ProductionRecords::Status::Failed);
        QVERIFY2(error.startsWith(QStringLiteral("no serial numbers left")), qPrintable(error));

        // The row keeps the bytes the fields put into the chip.
        ChipRecord chip = Chip(110, ChipResult::Kind::Ok);
        chip.FieldBytes = QStringLiteral("0010=6e000000 003f=5c");
        QCOMPARE(records.RecordOutcome(chip, error), ProductionRecords::Status::Done);
        QCOMPARE(server->Column(QStringLiteral("SELECT field_bytes FROM vetlis_chips WHERE serial = 110"), database),
                 QStringList{"0010=6e000000 003f=5c"});
    }

    // A station's clock an hour off (a wrong time zone): a live outcome has
    // the server's time, and so has one written later from the spool, moved
    // from the station's time by the difference measured before, not
    // stamped when it is written. The station's own time is kept beside.
    void outcomesHaveTheServersTime()
    {
        const QString database = server->CreateDatabase(QStringLiteral("clock"));
        DatabaseSetup setup = Setup(database);
        setup.Clock = [] { return QDateTime::currentDateTimeUtc().addSecs(-3600); };
        DatabaseRecords records(setup);
        QCOMPARE(records.Open(), QString());
        const StationIdentity who{QStringLiteral("bench-1"), QStringLiteral("COM1"), QStringLiteral("00 1c a5 07")};
        std::uint64_t live = 0;
        std::uint64_t spooled = 0;
        QString error;
        // The server runs on this machine: its clock is the test's own, and
        // each chip ends between the two readings taken around its outcome.
        QCOMPARE(records.Reserve(who, live, error), Status::Done);
        const qint64 liveFrom = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(records.RecordOutcome(Chip(live, ChipResult::Kind::Ok), error), Status::Done);
        const qint64 liveTo = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(records.Reserve(who, spooled, error), Status::Done);
        QVERIFY(server->Kill());
        const qint64 spooledFrom = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(records.RecordOutcome(Chip(spooled, ChipResult::Kind::Ok), error), Status::Done);
        const qint64 spooledTo = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(QFile::exists(records.SpoolPath()));
        // The difference of the clocks is measured to within half a query's
        // round trip; an outcome stamped when it is written would come at
        // least this long after its chip's end, well past that allowance.
        constexpr qint64 Allowance = 200;
        constexpr unsigned long GoneMs = 500;
        QThread::msleep(GoneMs);
        QVERIFY(server->Start());
        QTRY_VERIFY_WITH_TIMEOUT(records.FlushSpool(error) == 0, 20000);

        // The chip's end by the server's clock in milliseconds, and the
        // seconds from the station's time to the server's.
        const QString times = QStringLiteral("SELECT floor(extract(epoch FROM finished_at) * 1000)::bigint::text, "
                                             "round(extract(epoch FROM finished_at - station_finished_at))::text "
                                             "FROM vetlis_chips WHERE serial = %1");
        const QStringList liveTimes = server->Rows(times.arg(live), database).value(0);
        const QStringList spooledTimes = server->Rows(times.arg(spooled), database).value(0);
        const QString liveWindow = QStringLiteral(" (the chip ended from %1 to %2)").arg(liveFrom).arg(liveTo);
        QVERIFY2(liveTimes.size() == 2 && liveTimes[0].toLongLong() >= liveFrom - Allowance
                     && liveTimes[0].toLongLong() <= liveTo + Allowance && std::abs(liveTimes[1].toInt() - 3600) < 60,
                 qPrintable(liveTimes.join(' ') + liveWindow));
        const QString spooledWindow = QStringLiteral(" (the chip ended from %1 to %2)").arg(spooledFrom).arg(spooledTo);
        QVERIFY2(spooledTimes.size() == 2 && spooledTimes[0].toLongLong() >= spooledFrom - Allowance
                     && spooledTimes[0].toLongLong() <= spooledTo + Allowance
                     && std::abs(spooledTimes[1].toInt() - 3600) < 60,
                 qPrintable(spooledTimes.join(' ') + spooledWindow));

        // A line an earlier version spooled knows no difference of the
        // clocks: it keeps the station's time, not the time it is written.
        QFile spool(records.SpoolPath());
        QVERIFY(spool.open(QIODevice::Append));
        spool.write(QStringLiteral("{\"space\":\"default\",\"serial\":\"%1\",\"key\":null,"
                                   "\"finished\":\"2026-03-01T10:00:00.000Z\",\"host\":\"bench-1\",\"port\":\"COM1\","
                                   "\"programmer\":\"00 1c a5 07\",\"family\":\"24\",\"size\":\"64\",\"crc\":\"1234abcd\","
                                   "\"result\":\"ok\",\"seconds\":\"1.25\"}\n")
                        .arg(live + 10)
                        .toUtf8());
        spool.close();
        QCOMPARE(records.FlushSpool(error), 0);
        QCOMPARE(server->Rows(QStringLiteral("SELECT finished_at = '2026-03-01T10:00:00Z', "
                                             "station_finished_at = '2026-03-01T10:00:00Z' FROM vetlis_chips "
                                             "WHERE serial = %1")
                                  .arg(live + 10),
                              database),
                 (QList<QStringList>{{"t", "t"}}));
    }

    // A chip put back is told by the numbers the database shows as passed.
    void passedNumbersAreKnown()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseRecords records(Setup(database));
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(records.Reserve({}, serial, error), Status::Done);
        QCOMPARE(records.Reserve({}, serial, error), Status::Done);
        ChipRecord chip;
        chip.Serial = 1000;
        chip.Result.What = ChipResult::Kind::Ok;
        QCOMPARE(records.RecordOutcome(chip, error), Status::Done);
        QVERIFY(records.PassedBefore(1000));
        QVERIFY(!records.PassedBefore(1001));
        QVERIFY(!records.PassedBefore(5));
        DatabaseSetup other = Setup(database);
        other.NumberSpace = QStringLiteral("board-b");
        DatabaseRecords otherSpace(other);
        QCOMPARE(otherSpace.Open(), QString());
        QVERIFY(!otherSpace.PassedBefore(1000));
    }

    void theLastNumberOfTheFieldIsTheLast()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseSetup setup = Setup(database, 254);
        setup.Largest = 255;
        DatabaseRecords records(setup);
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(records.Reserve({}, serial, error), Status::Done);
        QCOMPARE(records.Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 255u);
        QCOMPARE(records.Reserve({}, serial, error), Status::Failed);
        QVERIFY2(error.contains(QStringLiteral("no serial numbers left")), qPrintable(error));
    }

    // Sixteen stations, each with its own connection, all asking at once.
    void concurrentStationsNeverShareANumber()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        constexpr int Stations = 16;
        constexpr int Each = 25;
        std::vector<std::unique_ptr<DatabaseRecords>> stations;
        for (int i = 0; i < Stations; ++i) {
            stations.push_back(std::make_unique<DatabaseRecords>(Setup(database)));
            QCOMPARE(stations.back()->Open(), QString());
        }
        std::vector<std::vector<std::uint64_t>> taken(Stations);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < Stations; ++i) {
            threads.emplace_back(QThread::create([&, i] {
                const StationIdentity who{QStringLiteral("bench-%1").arg(i), QStringLiteral("COM1"), {}};
                for (int n = 0; n < Each; ++n) {
                    std::uint64_t serial = 0;
                    QString error;
                    if (stations[i]->Reserve(who, serial, error) == Status::Done) {
                        taken[i].push_back(serial);
                        ChipRecord chip = Chip(serial, ChipResult::Kind::Ok);
                        chip.Station = who;
                        stations[i]->RecordOutcome(chip, error);
                    }
                }
            }));
            threads.back()->start();
        }
        for (const auto& thread : threads)
            QVERIFY(thread->wait(60000));
        QSet<std::uint64_t> all;
        for (const auto& numbers : taken)
            for (std::uint64_t n : numbers)
                all.insert(n);
        QCOMPARE(all.size(), Stations * Each);
        QCOMPARE(*std::min_element(all.begin(), all.end()), 1000u);
        QCOMPARE(*std::max_element(all.begin(), all.end()), 1000u + Stations * Each - 1);

        NumberSpaceReport report;
        QCOMPARE(ReadNumberSpace(server->Uri(database), QStringLiteral("default"), report), QString());
        QCOMPARE(report.Next, QString::number(1000 + Stations * Each));
        QCOMPARE(report.Reserved, Stations * Each);
        QCOMPARE(report.Passed, Stations * Each);
        QVERIFY(report.Unfinished.empty());
    }

    // The server dies with a chip in progress and comes back: no number while
    // it is away, the outcome kept on this PC and written once it answers.
    void outcomesWaitInTheSpoolWhileTheServerIsAway()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseRecords records(Setup(database));
        QCOMPARE(records.Open(), QString());
        const StationIdentity who{QStringLiteral("bench-1"), QStringLiteral("COM1"), QStringLiteral("00 1c a5 07")};
        std::uint64_t inProgress = 0;
        QString error;
        QCOMPARE(records.Reserve(who, inProgress, error), Status::Done);

        QVERIFY(server->Kill());
        QElapsedTimer clock;
        clock.start();
        std::uint64_t serial = 0;
        const Status away = records.Reserve(who, serial, error);
        QVERIFY2(away == Status::Away, qPrintable(error));
        QCOMPARE(records.RecordOutcome(Chip(inProgress, ChipResult::Kind::Ok), error), Status::Done);
        QCOMPARE(records.Reserve(who, serial, error), Status::Away);
        QVERIFY2(clock.elapsed() < 5000, "a station must not hang on a server that is gone");
        QVERIFY(QFile::exists(records.SpoolPath()));

        QVERIFY(server->Start());
        clock.restart();
        Status back = Status::Away;
        while (back == Status::Away && clock.elapsed() < 10000) {
            QThread::msleep(20);
            back = records.Reserve(who, serial, error);
        }
        QCOMPARE(back, Status::Done);
        QCOMPARE(serial, inProgress + 1);
        QVERIFY(!QFile::exists(records.SpoolPath()));
        QCOMPARE(server->Column(QStringLiteral("SELECT result FROM vetlis_chips WHERE serial = %1").arg(inProgress), database),
                 QStringList{"ok"});
    }

    // Outcomes spooled while the server was away belong to the database, not
    // to the address it was reached at: started again on another port, the
    // server gets them from a station that names its new address. A station
    // of another database, or of another number space, leaves them alone and
    // says where they wait and whose they are.
    void theSpoolFollowsTheDatabaseToItsNewAddress()
    {
        QTemporaryDir shared;
        const QString database = server->CreateDatabase(QStringLiteral("moved"));
        const QString neighbour = server->CreateDatabase(QStringLiteral("neighbour"));
        DatabaseSetup setup = Setup(database);
        setup.SpoolFolder = shared.path();
        DatabaseRecords before(setup);
        QCOMPARE(before.Open(), QString());
        const StationIdentity who{QStringLiteral("bench-1"), QStringLiteral("COM1"), QStringLiteral("00 1c a5 07")};
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(before.Reserve(who, serial, error), Status::Done);
        QVERIFY(server->Kill());
        QCOMPARE(before.RecordOutcome(Chip(serial, ChipResult::Kind::Ok), error), Status::Done);
        QVERIFY(QFile::exists(before.SpoolPath()));

        QVERIFY(server->StartOnAnotherPort());
        DatabaseSetup other = Setup(neighbour);
        other.SpoolFolder = shared.path();
        DatabaseRecords elsewhere(other);
        QCOMPARE(elsewhere.Open(), QString());
        QCOMPARE(elsewhere.Notes().size(), 1);
        const QString note = elsewhere.Notes()[0];
        QVERIFY2(note.startsWith(QStringLiteral("1 outcomes of another database wait in %1 (").arg(before.SpoolPath()))
                     && note.contains(database),
                 qPrintable(note));
        QVERIFY(QFile::exists(before.SpoolPath()));
        // Another number space of the same database is named as that.
        DatabaseSetup otherSpace = Setup(database);
        otherSpace.SpoolFolder = shared.path();
        otherSpace.NumberSpace = QStringLiteral("board-b");
        DatabaseRecords beside(otherSpace);
        QCOMPARE(beside.Open(), QString());
        QCOMPARE(beside.Notes(), QStringList{QStringLiteral("1 outcomes of the number space \"default\" of this database "
                                                            "wait in %1: a run with --counter-name default writes them")
                                                 .arg(before.SpoolPath())});
        QVERIFY(QFile::exists(before.SpoolPath()));

        setup.Connection = server->Uri(database);
        setup.Start.reset();
        DatabaseRecords after(setup);
        QCOMPARE(after.Open(), QString());
        QCOMPARE(after.SpoolPath(), before.SpoolPath());
        QVERIFY(!QFile::exists(before.SpoolPath()));
        QCOMPARE(after.Notes(), QStringList());
        QCOMPARE(server->Column(QStringLiteral("SELECT result FROM vetlis_chips WHERE serial = %1").arg(serial), database),
                 QStringList{"ok"});
    }

    // A station killed mid-chip leaves its number open. The next run of that
    // station closes it as unknown once the same programmer answers, on
    // whatever port: not the numbers of another programmer, nor those of a
    // PC cloned from the same image (same host name, same port names), nor
    // the run's own.
    void anAbandonedReservationIsClosedByItsStationAndProgrammer()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        const StationIdentity crashedOn{QStringLiteral("bench-1"), QStringLiteral("COM2"), QStringLiteral("00 1c a5 07")};
        const StationIdentity otherProgrammer{QStringLiteral("bench-1"), QStringLiteral("COM3"), QStringLiteral("00 1c a5 08")};
        const StationIdentity clone{QStringLiteral("bench-1"), QStringLiteral("COM2"), QStringLiteral("00 1c a5 09")};
        const StationIdentity replugged{QStringLiteral("bench-1"), QStringLiteral("COM9"), QStringLiteral("00 1c a5 07")};
        std::uint64_t abandoned = 0;
        std::uint64_t others = 0;
        std::uint64_t clones = 0;
        QString error;
        {
            DatabaseRecords crashed(Setup(database));
            QCOMPARE(crashed.Open(), QString());
            QCOMPARE(crashed.Reserve(crashedOn, abandoned, error), Status::Done);
            QCOMPARE(crashed.Reserve(otherProgrammer, others, error), Status::Done);
        }
        DatabaseRecords cloned(Setup(database));
        QCOMPARE(cloned.Open(), QString());
        QCOMPARE(cloned.Reserve(clone, clones, error), Status::Done);

        NumberSpaceReport report;
        QCOMPARE(ReadNumberSpace(server->Uri(database), QStringLiteral("default"), report), QString());
        QCOMPARE(report.Unfinished.size(), 3u);
        QCOMPARE(report.Unfinished[0].Serial, QString::number(abandoned));
        QCOMPARE(report.Unfinished[0].Port, QStringLiteral("COM2"));
        QCOMPARE(report.Unfinished[0].Host, QStringLiteral("bench-1"));

        DatabaseRecords next(Setup(database));
        QCOMPARE(next.Open(), QString());
        std::uint64_t live = 0;
        QCOMPARE(next.Reserve(replugged, live, error), Status::Done);
        const std::vector<OpenReservation> open = next.OpenReservations(replugged);
        QCOMPARE(open.size(), 1u);
        QCOMPARE(open[0].Serial, abandoned);
        QCOMPARE(open[0].Station.Port, QStringLiteral("COM2"));
        QVERIFY(next.OpenReservations({QStringLiteral("bench-2"), QStringLiteral("COM2"), crashedOn.Programmer}).empty());
        ChipRecord closing = Chip(abandoned, ChipResult::Kind::Unknown, QStringLiteral("COM2"));
        QCOMPARE(next.RecordOutcome(closing, error), Status::Done);
        QVERIFY(next.OpenReservations(replugged).empty());

        report = {};
        QCOMPARE(ReadNumberSpace(server->Uri(database), QStringLiteral("default"), report), QString());
        QCOMPARE(report.Unknown, 1);
        QCOMPARE(report.Failed, 1);
        QStringList stillOpen;
        for (const UnfinishedReservation& reservation : report.Unfinished)
            stillOpen.append(reservation.Serial);
        QCOMPARE(stillOpen, (QStringList{QString::number(others), QString::number(clones), QString::number(live)}));
    }

    void chipsWithoutNumbersAreRowsToo()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        DatabaseRecords records(Setup(database, std::nullopt));
        QCOMPARE(records.Open(), QString());
        QString error;
        ChipRecord chip = Chip(std::nullopt, ChipResult::Kind::Mismatch);
        chip.Result.MismatchAddress = 0x10;
        QCOMPARE(records.RecordOutcome(chip, error), Status::Done);
        QCOMPARE(records.RecordOutcome(Chip(std::nullopt, ChipResult::Kind::Ok), error), Status::Done);
        QCOMPARE(server->Rows(QStringLiteral("SELECT serial, port, programmer, family, size, image_crc32, result, "
                                             "seconds FROM vetlis_chips ORDER BY id"),
                              database),
                 (QList<QStringList>{{"", "COM1", "00 1c a5 07", "24", "64", "1234abcd", "mismatch at 0x0010", "1.25"},
                                     {"", "COM1", "00 1c a5 07", "24", "64", "1234abcd", "ok", "1.25"}}));
        // They belong to the run's number space, which has no next number
        // until a run with serial numbers seeds it.
        NumberSpaceReport report;
        QCOMPARE(ReadNumberSpace(server->Uri(database), QStringLiteral("default"), report), QString());
        QCOMPARE(report.Unnumbered, 2);
        QCOMPARE(report.UnnumberedPassed, 1);
        QCOMPARE(report.Reserved, 0);
        QVERIFY(report.Next.isNull());
        DatabaseRecords numbering(Setup(database, 300));
        QCOMPARE(numbering.Open(), QString());
        QVERIFY2(numbering.Notes().isEmpty(), qPrintable(numbering.Notes().join('\n')));
        std::uint64_t serial = 0;
        QCOMPARE(numbering.Reserve({}, serial, error), Status::Done);
        QCOMPARE(serial, 300u);
    }

    void refusedConnections_data() { AddRefusedConnectionRows(); }

    // Said at once in libpq's or the server's words, and nothing written.
    void refusedConnections()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        std::unique_ptr<RefusedOpen> refused =
            what == QLatin1String("silent") ? std::move(silentHost) : BeginRefusedOpen(what);
        QVERIFY(refused);
        QVERIFY(refused->Thread->wait(60000));
        const QString& error = refused->Error;
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("right")) || what == QLatin1String("rights"), qPrintable(error));
        QVERIFY2(refused->Milliseconds < 15000, qPrintable(QString::number(refused->Milliseconds)));
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'vetlis%'"),
                                refused->Database),
                 QStringList{"0"});
    }

    void numbersOfASpaceThatIsNotThere()
    {
        const QString database = server->CreateDatabase(QStringLiteral("records"));
        NumberSpaceReport report;
        QVERIFY(ReadNumberSpace(server->Uri(database), QStringLiteral("default"), report).contains(QStringLiteral("no number space")));
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'vetlis%'"), database),
                 QStringList{"0"});
    }

    // Written oldest first up to the first refusal; what is left stays, in
    // order, and a line cut short by a crash is dropped.
    void theSpoolKeepsWhatWasNotWritten()
    {
        const QString path = spoolDir.filePath(QStringLiteral("drain.spool"));
        OutcomeSpool spool(path);
        for (int i = 1; i <= 4; ++i) {
            OutcomeRow row;
            row.Serial = QString::number(i);
            row.Result = QStringLiteral("ok, \"quoted\"\n");
            QCOMPARE(spool.Append(row), QString());
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("{\"serial\":\"5\",\"res");
        }
        QStringList written;
        QString error;
        QCOMPARE(spool.Drain([&](const OutcomeRow& row) { written.append(row.Serial); return row.Serial != "3"; }, error), 2);
        QCOMPARE(written, (QStringList{"1", "2", "3"}));
        written.clear();
        QCOMPARE(spool.Drain([&](const OutcomeRow& row) {
                     written.append(row.Serial);
                     return row.Result == QStringLiteral("ok, \"quoted\"\n") && row.Key.isNull();
                 },
                             error),
                 0);
        QCOMPARE(written, (QStringList{"3", "4"}));
        QVERIFY(!QFile::exists(path));
    }

    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("uri") << "postgresql://line:s3cret@db.factory:5432/serials"
                             << "postgresql://line:******@db.factory:5432/serials";
        QTest::newRow("uri, query") << "postgres://db/serials?user=line&password=s3cret&sslmode=require"
                                    << "postgres://db/serials?user=line&password=******&sslmode=require";
        QTest::newRow("uri, no password") << "postgresql://line@db/serials" << "postgresql://line@db/serials";
        QTest::newRow("settings") << "host=/run/postgresql password=s3cret dbname=x"
                                  << "host=/run/postgresql password=****** dbname=x";
        QTest::newRow("settings, quoted") << "password = 'a b\\'c' user=x" << "password = '******' user=x";
        QTest::newRow("uri, key percent-encoded") << "postgresql://line@db/serials?%70assword=s3cret"
                                                  << "postgresql://line@db/serials?%70assword=******";
        QTest::newRow("uri as the dbname") << "dbname=postgresql://line:s3cret@db/serials"
                                           << "dbname=postgresql://line:******@db/serials";
        QTest::newRow("settings as the dbname") << "host=db dbname='user=line password=s3cret'"
                                                << "host=db dbname='user=line password=******'";
        QTest::newRow("mistyped key") << "host=db passwrd=s3cret" << "host=db passwrd=******";
        QTest::newRow("uri after white space") << " postgresql://line:s3cret@db/serials"
                                               << " postgresql://line:******@db/serials";
        QTest::newRow("scheme without //") << "postgresql:line:s3cret@127.0.0.1" << "postgresql:line:******@127.0.0.1";
        QTest::newRow("mistyped scheme") << "postgresq://line:s3cret@db/x" << "postgresq://line:******@db/x";
        QTest::newRow("keys with colons") << "host:db password:s3cret user:line" << "host:db password:****** user:line";
        QTest::newRow("a file") << "counter.txt" << "counter.txt";
    }

    void passwordsAreMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(MaskPassword(text), masked);
        QVERIFY(!DescribeConnection(text).contains(QStringLiteral("s3cret")));
    }

    // What may be kept for the next start: the text without its passwords
    // and without what named them; libpq then looks in ~/.pgpass.
    void passwordsAreLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("uri") << "postgresql://line:s3cret@db.factory:5432/serials"
                             << "postgresql://line@db.factory:5432/serials";
        QTest::newRow("uri, password of stars") << "postgresql://line:***@db/serials" << "postgresql://line@db/serials";
        QTest::newRow("uri, query, between") << "postgres://db/serials?user=line&password=s3cret&sslmode=require"
                                             << "postgres://db/serials?user=line&sslmode=require";
        QTest::newRow("uri, query, first") << "postgres://db/serials?password=s3cret&user=line"
                                           << "postgres://db/serials?user=line";
        QTest::newRow("uri, query, alone") << "postgres://db/serials?%70assword=s3cret" << "postgres://db/serials";
        QTest::newRow("uri, no password") << "postgresql://line@db/serials" << "postgresql://line@db/serials";
        QTest::newRow("settings") << "host=/run/postgresql password=s3cret dbname=x" << "host=/run/postgresql dbname=x";
        QTest::newRow("settings, last") << "host=db password=s3cret" << "host=db";
        QTest::newRow("settings, quoted, first") << "password = 'a b\\'c' user=x" << "user=x";
        QTest::newRow("uri as the dbname") << "dbname=postgresql://line:s3cret@db/serials"
                                           << "dbname=postgresql://line@db/serials";
        QTest::newRow("settings as the dbname") << "host=db dbname='user=line password=s3cret'"
                                                << "host=db dbname='user=line'";
        QTest::newRow("mistyped key") << "host=db passwrd=s3cret" << "host=db";
        QTest::newRow("a file") << "counter.txt" << "counter.txt";
    }

    void passwordsAreLeftOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(WithoutPassword(text), kept);
    }

    // Chips without serial numbers ask the records before they start: no
    // chip starts while the server is away, whose outcome only this PC would know.
    void aChipMayStartOnlyWhileTheServerAnswers()
    {
        const QString database = server->CreateDatabase(QStringLiteral("maystart"));
        DatabaseRecords records(Setup(database, std::nullopt));
        QCOMPARE(records.Open(), QString());
        QString error;
        QCOMPARE(records.MayStartChip(error), Status::Done);

        QVERIFY(server->Kill());
        QElapsedTimer clock;
        clock.start();
        const Status away = records.MayStartChip(error);
        QVERIFY2(away == Status::Away, qPrintable(error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(records.MayStartChip(error), Status::Away);
        QVERIFY2(clock.elapsed() < 10000, "a station must not hang on a server that is gone");

        QVERIFY(server->Start());
        clock.restart();
        Status back = Status::Away;
        while (back == Status::Away && clock.elapsed() < 10000) {
            QThread::msleep(20);
            back = records.MayStartChip(error);
        }
        QCOMPARE(back, Status::Done);
    }

    void connectionTextsAreToldFromFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("database");
        QTest::newRow("uri") << "postgresql://db/serials" << true;
        QTest::newRow("short scheme") << "postgres:///serials?host=/tmp" << true;
        QTest::newRow("socket folder") << "host=/run/postgresql dbname=serials" << true;
        QTest::newRow("file") << "/var/lib/line/counter" << false;
        QTest::newRow("file with =") << "runs/a=b.csv" << false;
        QTest::newRow("file with =, in this folder") << "./a=b.csv" << false;
        QTest::newRow("mistyped key") << "host=127.0.0.1 port=54340 dbname=production user=line passwrd=x" << true;
        QTest::newRow("unclosed quote") << "dbname='x" << true;
        QTest::newRow("mistyped scheme") << "postgresq://db/serials" << true;
        QTest::newRow("scheme without //") << "postgresql:line:s3cret@127.0.0.1" << true;
        QTest::newRow("short scheme without //") << "postgres:x" << true;
        QTest::newRow("scheme and a database") << "postgresql:production" << true;
        QTest::newRow("scheme and one /") << "postgres:/x" << true;
        QTest::newRow("scheme in capitals") << "PostgreSQL:production" << true;
        QTest::newRow("keys with colons") << "host:h dbname:d" << true;
        QTest::newRow("uri after white space") << " postgresql://db/serials" << true;
        QTest::newRow("file with a colon") << "run:2.csv" << false;
        QTest::newRow("windows path") << "C:\\line\\counter.txt" << false;
    }

    void connectionTextsAreToldFromFiles()
    {
        QFETCH(QString, text);
        QFETCH(bool, database);
        QCOMPARE(LooksLikeDatabase(text), database);
    }

    // What libpq could not read is named by its key; no value shows, nor a
    // word that may be half of one.
    void unreadableConnectionTextsAreNamed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("mistyped key") << "host=127.0.0.1 dbname=production passwrd=s3cret"
                                      << "invalid connection option \"passwrd\"";
        QTest::newRow("unclosed quote") << "dbname='s3cret" << "unterminated quoted string";
        QTest::newRow("space in a password") << "password=s3 cret dbname=x" << "missing \"=\" after \"…\"";
        QTest::newRow("bad percent code") << "postgresql://line:s3%cret@db/x" << "invalid percent-encoded token";
        QTest::newRow("bad query key") << "postgresql://line:s3cret@db/x?sslmod=require" << "\"sslmod\"";
        QTest::newRow("mistyped scheme") << "postgresq://line:s3cret@db/x" << "postgresq:// is no PostgreSQL URI";
        QTest::newRow("scheme without //") << "postgresql:line:s3cret@127.0.0.1" << "postgresql: is not followed by //";
        QTest::newRow("keys with colons") << "host:db password:s3cret" << "written key=value (host=..., not host:...)";
        QTest::newRow("readable") << "host=db dbname=x password=s3cret" << "";
    }

    void unreadableConnectionTextsAreNamed()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        const QString problem = ConnectionTextProblem(text);
        QVERIFY2(named.isEmpty() ? problem.isEmpty() : problem.contains(named), qPrintable(problem));
        QVERIFY2(!problem.contains(QStringLiteral("s3")) && !problem.contains(QStringLiteral("cret")), qPrintable(problem));
    }

    // The server quotes a dbname that is a whole URI back in its refusal.
    void theServersWordsShowNoPassword()
    {
        DatabaseConnection connection;
        const QString text = QStringLiteral("host=%1 port=%2 dbname=postgresql://line:s3cret@db/x")
                                 .arg(server->SocketFolder())
                                 .arg(server->Port());
        const QString error = connection.Open(text);
        QVERIFY2(error.contains(QStringLiteral("does not exist")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("s3cret")), qPrintable(error));
        QVERIFY(!DescribeConnection(text).contains(QStringLiteral("s3cret")));
    }

    // A URI pasted with white space around it is the database it names.
    void aUriPastedWithSpacesConnects()
    {
        DatabaseConnection connection;
        QCOMPARE(connection.Open(QStringLiteral(" \t%1\n").arg(server->Uri())), QString());
        QVERIFY(connection.Run("SELECT 1").Done());
    }
};

QTEST_GUILESS_MAIN(DatabaseRecordsTest)
#include "tst_database_records.moc"
