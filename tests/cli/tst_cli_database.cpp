#include "CliProcess.h"
#include "PostgresServer.h"
#include "SilentListener.h"

#include "production/database/DatabaseRecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace vetlis;
using vetlis::test::PostgresServer;
using vetlis::test::SilentListener;

// vetlis-cli against a PostgreSQL server the test starts: the numbers command,
// refusals with exit 4, and passwords kept out of sight.
class CliDatabaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresServer> server;
    QTemporaryDir work;

private slots:
    void initTestCase()
    {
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
        QThread::msleep(1000);
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(cli.processId()));
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        const QByteArray listed = commandLine.readAll();
        QVERIFY2(!listed.contains("Pa55-word"), listed.constData());
        QVERIFY2(listed.contains(shown.toUtf8()), listed.constData());
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 4);
        QVERIFY(clock.elapsed() < 15000);
        QVERIFY(!cli.readAllStandardError().contains("Pa55-word"));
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
