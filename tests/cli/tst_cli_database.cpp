#include "CliProcess.h"
#include "PostgresServer.h"
#include "SilentListener.h"
#include "VersionOneTables.h"
#include "tests/support/ToolsOnFastClock.h"

#include "production/database/DatabaseRecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vetlis;
using vetlis::test::PostgresServer;
using vetlis::test::SilentListener;

// vetlis-cli against a PostgreSQL server the test starts: the numbers command,
// refusals with exit 4, and passwords kept out of sight. Its emulated lines
// run on the fast clock.
class CliDatabaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresServer> server;
    QTemporaryDir work;

private slots:
    void initTestCase()
    {
        vetlis::test::RunToolsOnFastClock();
        // The stations' spool of outcomes in a folder of the test's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
        server = std::make_unique<PostgresServer>();
        QVERIFY2(server->Error().isEmpty(), qPrintable(server->Error()));
        QCOMPARE(server->Sql(QStringLiteral("CREATE DATABASE line")), QString());
        QCOMPARE(server->Sql(QStringLiteral("CREATE ROLE clerk LOGIN PASSWORD 'Pa55-word'")), QString());
        clitest::WriteFile(work.filePath(QStringLiteral("image.bin")), QByteArray(256, '\x5a'));
    }

    void numbersShowsANumberSpace()
    {
        DatabaseSetup setup;
        setup.Connection = server->Uri(QStringLiteral("line"));
        setup.NumberSpace = QStringLiteral("board-a");
        setup.Start = 4000;
        setup.Host = QStringLiteral("bench-7");
        DatabaseRecords records(setup);
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(records.Reserve({QStringLiteral("bench-7"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("00 1c a5 07")},
                                     serial, error),
                     ProductionRecords::Status::Done);
        ChipRecord chip;
        chip.Station.Port = QStringLiteral("/dev/ttyUSB1");
        chip.Serial = 4000;
        chip.Result.What = ChipResult::Kind::Ok;
        QCOMPARE(records.RecordOutcome(chip, error), ProductionRecords::Status::Done);
        chip.Serial = 4001;
        chip.Result.What = ChipResult::Kind::NoChip;
        QCOMPARE(records.RecordOutcome(chip, error), ProductionRecords::Status::Done);

        const clitest::Run run = clitest::RunCli(
            {QStringLiteral("numbers"), server->Uri(QStringLiteral("line")), QStringLiteral("--counter-name"), QStringLiteral("board-a")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains(QStringLiteral("next number:        4003\n")), qPrintable(run.Out));
        QVERIFY(run.Out.contains(QStringLiteral("reserved:           3\n")));
        QVERIFY(run.Out.contains(QStringLiteral("passed:             1\n")));
        QVERIFY(run.Out.contains(QStringLiteral("failed:             1\n")));
        QVERIFY(run.Out.contains(QStringLiteral("without an outcome: 1\n  4002  bench-7 /dev/ttyUSB1 (programmer 00 1c a5 07)")));

        const clitest::Run missing = clitest::RunCli({QStringLiteral("numbers"), server->Uri(QStringLiteral("line"))});
        QCOMPARE(missing.ExitCode, 4);
        QVERIFY2(missing.Err.contains(QStringLiteral("no number space \"default\"")), qPrintable(missing.Err));
    }

    // A supervisor sees the reservations still open with their age and closes
    // a stale one as unknown; one that is not open is refused with its own exit.
    // A number space's name and a station's come from the database, written
    // by anyone: numbers shows their control characters as \xNN and sends
    // the terminal none. A name that is not UTF-8 is refused, not stored
    // changed.
    void namesReachTheTerminalHarmless()
    {
        const QString name = QStringLiteral("board\x1b[2J");
        DatabaseSetup setup;
        setup.Connection = server->Uri(QStringLiteral("line"));
        setup.NumberSpace = name;
        setup.Start = 10;
        setup.Host = QStringLiteral("bench\x1b]0;owned\x07");
        DatabaseRecords records(setup);
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        QCOMPARE(records.Reserve({}, serial, error), ProductionRecords::Status::Done);
        const clitest::Run run = clitest::RunCli(
            {QStringLiteral("numbers"), server->Uri(QStringLiteral("line")), QStringLiteral("--counter-name"), name});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains(QStringLiteral("number space:       board\\x1b[2J\n")), qPrintable(run.Out));
        QVERIFY2(run.Out.contains(QStringLiteral("  10  bench\\x1b]0;owned\\x07")), qPrintable(run.Out));
        QVERIFY(!run.Out.contains(QLatin1Char('\x1b')) && !run.Out.contains(QLatin1Char('\x07')));

        QProcess notUtf8;
        notUtf8.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" numbers \"$1\" --counter-name \"$(printf 'board-\\377')\""),
                       clitest::Cli, server->Uri(QStringLiteral("line"))});
        QVERIFY(notUtf8.waitForFinished(30000));
        QCOMPARE(notUtf8.exitCode(), 64);
        QVERIFY(notUtf8.readAllStandardError().contains("--counter-name is not valid UTF-8"));
    }

    void numbersListsAndClosesOpenReservations()
    {
        DatabaseSetup setup;
        setup.Connection = server->Uri(QStringLiteral("line"));
        setup.NumberSpace = QStringLiteral("board-b");
        setup.Start = 70;
        setup.Host = QStringLiteral("bench-9");
        DatabaseRecords records(setup);
        QCOMPARE(records.Open(), QString());
        std::uint64_t serial = 0;
        QString error;
        for (int i = 0; i < 2; ++i)
            QCOMPARE(records.Reserve({QStringLiteral("bench-9"), QStringLiteral("COM3"), QStringLiteral("00 1c a5 09")},
                                     serial, error),
                     ProductionRecords::Status::Done);
        QCOMPARE(server->Sql(QStringLiteral("UPDATE vetlis_chips SET reserved_at = now() - interval '26 hours 10 minutes' "
                                            "WHERE number_space = 'board-b' AND serial = 70"),
                             QStringLiteral("line")),
                 QString());
        const QStringList numbers{QStringLiteral("numbers"), server->Uri(QStringLiteral("line")),
                                  QStringLiteral("--counter-name"), QStringLiteral("board-b")};

        const clitest::Run open = clitest::RunCli(numbers + QStringList{QStringLiteral("--open")});
        QCOMPARE(open.ExitCode, 0);
        const QStringList lines = open.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("  70  bench-9 COM3 (programmer 00 1c a5 09), reserved "))
                     && lines[0].endsWith(QStringLiteral(", 1 d 2 h ago")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("  71  ")) && lines[1].endsWith(QStringLiteral(" s ago")),
                 qPrintable(lines[1]));

        const clitest::Run closed = clitest::RunCli(numbers + QStringList{QStringLiteral("--close"), QStringLiteral("70")});
        QCOMPARE(closed.ExitCode, 0);
        QCOMPARE(closed.Out, QStringLiteral("serial number 70 closed as unknown\n"));
        const clitest::Run again = clitest::RunCli(numbers + QStringList{QStringLiteral("--close"), QStringLiteral("70")});
        QCOMPARE(again.ExitCode, 2);
        QVERIFY2(again.Err.contains(QStringLiteral("70 is not open")), qPrintable(again.Err));
        QCOMPARE(server->Column(QStringLiteral("SELECT coalesce(result, 'open') FROM vetlis_chips "
                                               "WHERE number_space = 'board-b' ORDER BY serial"),
                                QStringLiteral("line")),
                 (QStringList{"unknown", "open"}));
    }

    // A number space keeps where its chips carry the number and their image:
    // a station set up otherwise is refused before a chip is written, and
    // numbers shows what it keeps and the chips recorded without a number.
    void aNumberSpaceKeepsItsSerialFieldAndImage()
    {
        const QString uri = server->Uri(QStringLiteral("line"));
        const QStringList produce{QStringLiteral("--emulate"), QStringLiteral("produce"), work.filePath(QStringLiteral("image.bin")),
                                  QStringLiteral("--counter-name"), QStringLiteral("board-c"), QStringLiteral("--count"),
                                  QStringLiteral("1")};
        const QStringList counter{QStringLiteral("--counter"), uri};
        const clitest::Run first = clitest::RunCli(produce + counter + QStringList{QStringLiteral("--serial"), QStringLiteral("0x10:4:500")});
        QVERIFY2(first.ExitCode == 0, qPrintable(first.Err));
        const clitest::Run moved = clitest::RunCli(produce + counter + QStringList{QStringLiteral("--serial"), QStringLiteral("0x20:4:500")});
        QCOMPARE(moved.ExitCode, 4);
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "the number space \"board-c\" is kept for the serial number at 0x0010, 4 bytes little-endian, in "
                     "the image with CRC-32 [0-9a-f]{8}; this station writes the serial number at 0x0020, 4 bytes "
                     "little-endian, in the image with CRC-32 [0-9a-f]{8}. A station set up differently needs a "
                     "number space of its own: give it another --counter-name\n"))
                     .match(moved.Err)
                     .hasMatch(),
                 qPrintable(moved.Err));
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips WHERE number_space = 'board-c'"),
                                QStringLiteral("line")),
                 QStringList{"1"});

        const clitest::Run unnumbered = clitest::RunCli(produce + QStringList{QStringLiteral("--log"), uri});
        QVERIFY2(unnumbered.ExitCode == 0, qPrintable(unnumbered.Err));
        const clitest::Run numbers = clitest::RunCli(
            {QStringLiteral("numbers"), uri, QStringLiteral("--counter-name"), QStringLiteral("board-c")});
        QCOMPARE(numbers.ExitCode, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("next number:        501\nserial field:       0x0010, 4 bytes "
                                                   "little-endian, image CRC-32 [0-9a-f]{8}\n"))
                     .match(numbers.Out)
                     .hasMatch(),
                 qPrintable(numbers.Out));
        QVERIFY2(numbers.Out.endsWith(QStringLiteral("without a number:   1 (1 passed)\n")), qPrintable(numbers.Out));
    }

    // Tables of the first version, owned by a role of their own: a station's
    // role is refused and told what the owner must run; run as the owner,
    // numbers --upgrade brings them up, and the station starts.
    void anUpgradeIsTheOwnersToRun()
    {
        QCOMPARE(server->Sql(QStringLiteral("CREATE DATABASE line_v1")), QString());
        QCOMPARE(server->Sql(QStringLiteral("CREATE ROLE v1_owner NOLOGIN; CREATE ROLE v1_station LOGIN")), QString());
        QCOMPARE(server->Sql(QStringLiteral("GRANT CREATE, USAGE ON SCHEMA public TO v1_owner; "
                                            "GRANT USAGE ON SCHEMA public TO v1_station; SET ROLE v1_owner; ")
                                 + QLatin1String(vetlis::test::VersionOneTables)
                                 + QStringLiteral("GRANT SELECT ON vetlis_schema TO v1_station; "
                                                  "GRANT SELECT, INSERT, UPDATE ON vetlis_number_spaces, vetlis_chips "
                                                  "TO v1_station; "
                                                  "GRANT USAGE ON SEQUENCE vetlis_chips_id_seq TO v1_station"),
                             QStringLiteral("line_v1")),
                 QString());
        const QStringList station{QStringLiteral("--emulate"), QStringLiteral("produce"), work.filePath(QStringLiteral("image.bin")),
                                  QStringLiteral("--counter"), server->Uri(QStringLiteral("line_v1"), QStringLiteral("v1_station")),
                                  QStringLiteral("--counter-name"), QStringLiteral("board-a"), QStringLiteral("--serial"),
                                  QStringLiteral("0x10:4:1000"), QStringLiteral("--count"), QStringLiteral("1")};
        const clitest::Run refused = clitest::RunCli(station);
        QCOMPARE(refused.ExitCode, 4);
        QVERIFY2(refused.Err.contains(QStringLiteral("cannot be used: the tables are of schema version 1 and this vetlis "
                                                     "needs version 3, which only their owner may make: role "
                                                     "\"v1_owner\" must run \"vetlis-cli numbers CONNECTION --upgrade\"")),
                 qPrintable(refused.Err));

        const QString owner = server->Uri(QStringLiteral("line_v1")) + QStringLiteral("&options=-c%20role%3Dv1_owner");
        const clitest::Run alone = clitest::RunCli({QStringLiteral("numbers"), owner, QStringLiteral("--upgrade"), QStringLiteral("--open")});
        QCOMPARE(alone.ExitCode, 64);
        const clitest::Run upgraded = clitest::RunCli({QStringLiteral("numbers"), owner, QStringLiteral("--upgrade")});
        QVERIFY2(upgraded.ExitCode == 0, qPrintable(upgraded.Err));
        QCOMPARE(upgraded.Out, QStringLiteral("the tables are at schema version 3\n"));
        QCOMPARE(server->Column(QStringLiteral("SELECT count(*) FROM vetlis_chips"), QStringLiteral("line_v1")),
                 QStringList{"5"});

        const clitest::Run started = clitest::RunCli(station);
        QVERIFY2(started.ExitCode == 0, qPrintable(started.Err));
        QCOMPARE(server->Column(QStringLiteral("SELECT result FROM vetlis_chips WHERE serial = 1003"), QStringLiteral("line_v1")),
                 QStringList{"ok"});
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << server->TcpUri(QStringLiteral("clerk"), QStringLiteral("Wr0ng-pass"), QStringLiteral("line"))
                                        << "password authentication failed";
        QTest::newRow("no such database") << server->Uri(QStringLiteral("nowhere")) << "does not exist";
    }

    void refusals()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        QElapsedTimer clock;
        clock.start();
        const clitest::Run run = clitest::RunCli({QStringLiteral("numbers"), uri});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains(reason), qPrintable(run.Err));
        QVERIFY(!run.Err.contains(QStringLiteral("Wr0ng-pass")));
        QVERIFY(clock.elapsed() < 15000);
    }

    // While the tool waits on a host that says nothing, ps shows the
    // connection text with its password masked, however it was given; then
    // the time-out ends the wait with exit 4, the password in no message.
    void thePasswordIsNotInTheProcessList_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        const QString image = work.filePath(QStringLiteral("image.bin"));
        QTest::newRow("uri") << QStringList{"numbers", "postgresql://clerk:Pa55-word@127.0.0.1:%1/line"}
                             << "postgresql://clerk:*********@127.0.0.1";
        QTest::newRow("query key percent-encoded")
            << QStringList{"numbers", "postgresql://clerk@127.0.0.1:%1/line?%70assword=Pa55-word"} << "?%70assword=*********";
        QTest::newRow("--counter=uri")
            << QStringList{"--emulate", "produce", image, "--serial", "0x10:4:1",
                           "--counter=postgresql://clerk:Pa55-word@127.0.0.1:%1/line"}
            << "--counter=postgresql://clerk:*********@127.0.0.1";
        QTest::newRow("uri after white space")
            << QStringList{"numbers", " postgresql://clerk:Pa55-word@127.0.0.1:%1/line"} << " postgresql://clerk:*********@127.0.0.1";
        QTest::newRow("uri as the dbname")
            << QStringList{"numbers", "host=127.0.0.1 port=%1 dbname=postgresql://clerk:Pa55-word@db/line"}
            << "dbname=postgresql://clerk:*********@db/line";
    }

    void thePasswordIsNotInTheProcessList()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        SilentListener silent;
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("%1"), QString::number(silent.Port()));
        QProcess cli;
        QElapsedTimer clock;
        clock.start();
        cli.start(clitest::Cli, arguments);
        QVERIFY(cli.waitForStarted());
        // Masked as the tool starts, before its wait on the host.
        QByteArray listed;
        const bool masked = QTest::qWaitFor([&] {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(cli.processId()));
            listed = commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
            return listed.contains(shown.toUtf8());
        }, 10000);
        QVERIFY2(masked, listed.constData());
        QVERIFY2(!listed.contains("Pa55-word"), listed.constData());
        QCOMPARE(cli.state(), QProcess::Running);
        // Seen waiting on the host; the host then hangs up rather than let the
        // tool wait out its connect timeout.
        silent.Close();
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 4);
        QVERIFY(clock.elapsed() < 15000);
        QVERIFY(!cli.readAllStandardError().contains("Pa55-word"));
    }

    // libpq, and the TLS, Kerberos and LDAP libraries it brings, are loaded
    // only by a run that names a database: a line with a counter file and a
    // log runs without them.
    void libpqIsLoadedOnlyForADatabase_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("database");
        QTest::newRow("a line on files") << QStringList{"--emulate", "produce", work.filePath(QStringLiteral("image.bin")),
                                                        "--serial", "0x10:4:1", "--counter", "counter.txt", "--log",
                                                        "log.csv"}
                                         << false;
        QTest::newRow("numbers") << QStringList{"numbers", "postgresql://clerk@127.0.0.1:%1/line"} << true;
    }

    void libpqIsLoadedOnlyForADatabase()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, database);
        SilentListener silent;
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("%1"), QString::number(silent.Port()));
        QTemporaryDir folder;
        QProcess cli;
        cli.setWorkingDirectory(folder.path());
        cli.start(clitest::Cli, arguments);
        QVERIFY(cli.waitForStarted());
        const auto libraries = [&] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(cli.processId()));
            return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        };
        // The line has handed out numbers, or the tool waits on the host.
        const QString counter = QDir(folder.path()).filePath(QStringLiteral("counter.txt"));
        QVERIFY(QTest::qWaitFor([&] {
            return database ? libraries().contains("libpq.so") : clitest::ReadFile(counter).trimmed().toInt() > 3;
        }, 20000));
        const QByteArray loaded = libraries();
        cli.terminate();
        silent.Close();
        QVERIFY(cli.waitForFinished(20000));
        if (database)
            QVERIFY(loaded.contains("libpq.so"));
        else
            for (const char* library : {"libpq.so", "libssl.so", "libgssapi_krb5.so", "libldap"})
                QVERIFY2(!loaded.contains(library), library);
    }

    // Text meant for a database that libpq cannot read is refused before a
    // file of that name is made; the refusal names the key, never a value.
    void unreadableConnectionTextsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        const QStringList produce{"--emulate", "produce", "image.bin", "--serial", "0x10:4:1"};
        QTest::newRow("mistyped key")
            << produce + QStringList{"--counter", "host=127.0.0.1 port=54340 dbname=production user=line passwrd=Pa55-word"}
            << "--counter: not understood as a database: invalid connection option \"passwrd\"";
        QTest::newRow("unclosed quote") << produce + QStringList{"--counter", "dbname='Pa55-word"}
                                        << "unterminated quoted string";
        QTest::newRow("with a number space")
            << produce + QStringList{"--counter", "dbname='x", "--counter-name", "board-a"} << "not understood as a database";
        QTest::newRow("the log") << produce + QStringList{"--counter", "c", "--log=host=db passwrd=Pa55-word"}
                                 << "--log: not understood as a database";
        QTest::newRow("mistyped scheme") << produce + QStringList{"--counter", "postgresq://clerk:Pa55-word@db/line"}
                                         << "postgresq:// is no PostgreSQL URI";
        QTest::newRow("scheme without //")
            << produce + QStringList{"--counter", "postgresql:vetlis_station:Pa55-word@127.0.0.1"}
            << "--counter: not understood as a database: postgresql: is not followed by //";
        QTest::newRow("short scheme") << produce + QStringList{"--counter", "postgres:x"} << "postgres: is not followed";
        QTest::newRow("scheme and a database") << produce + QStringList{"--counter", "postgresql:production"}
                                               << "postgresql: is not followed";
        QTest::newRow("scheme and one /") << produce + QStringList{"--counter", "postgres:/x"} << "postgres: is not followed";
        QTest::newRow("keys with colons") << produce + QStringList{"--counter", "host:h dbname:d password:Pa55-word"}
                                          << "written key=value (host=..., not host:...)";
        QTest::newRow("numbers") << QStringList{"numbers", "postgresql://clerk:Pa55%word@db/line"}
                                 << "numbers: not understood as a database: invalid percent-encoded token";
        QTest::newRow("unknown option")
            << QStringList{"--emulate", "produce", "image.bin", "--countr=postgresql://clerk:Pa55-word@db/line"}
            << "unknown option --countr";
    }

    void unreadableConnectionTextsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QTemporaryDir folder;
        const clitest::Run run = clitest::RunCli(arguments, folder.path());
        QCOMPARE(run.ExitCode, 64);
        QVERIFY2(run.Err.contains(named), qPrintable(run.Err));
        QVERIFY2(!run.Err.contains(QStringLiteral("Pa55")), qPrintable(run.Err));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void databaseOptionsOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");
        const QString uri = QStringLiteral("postgresql:///line");
        QTest::newRow("numbers of a file") << QStringList{"numbers", "counter.txt"} << "numbers takes a PostgreSQL URI";
        QTest::newRow("counter name for a file")
            << QStringList{"produce", "a.bin", "--emulate", "--log", "x.csv", "--counter-name", "b"} << "--counter-name belongs";
        QTest::newRow("database and a file")
            << QStringList{"produce", "a.bin", "--emulate", "--serial", "0:4:1", "--counter", uri, "--log", "x.csv"}
            << "the same URI";
    }

    void databaseOptionsOnTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        const clitest::Run run = clitest::RunCli(arguments);
        QCOMPARE(run.ExitCode, 64);
        QVERIFY2(run.Err.contains(complaint), qPrintable(run.Err));
    }
};

QTEST_GUILESS_MAIN(CliDatabaseTest)
#include "tst_cli_database.moc"
