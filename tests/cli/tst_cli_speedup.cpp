// vetlis-cli's hook for the tests, VETLIS_TEST_SPEEDUP: the values it takes
// and refuses, the bench's timings without it, and the link's waits shortened
// with it.
#include "cli/TestSpeedUp.h"
#include "production/database/DatabaseRecords.h"
#include "emulator/Emulator.h"

#include "CliProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <chrono>
#include <optional>
#include <string>

using namespace vetlis;
using namespace std::chrono_literals;

namespace {

// Sets the variable for the child process alone; the test's own environment stays as it was, so
// one row cannot affect the next.
clitest::Run RunWithSpeedUp(const QString& value, const QStringList& arguments)
{
    // Starts from the system's environment, because a set holding only this variable would take
    // away everything else the tool inherits, PATH included.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SpeedUpVariable), value);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(clitest::Cli, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    // A crash is reported as -1, which matches none of the exit codes expected here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// The parsing and timing tests call the functions directly. The last two run the real tool against
// an emulator living in this process, so the test can also look at the requests that reached it.
class CliSpeedUpTest : public QObject {
    Q_OBJECT

private slots:
    void valuesTaken_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("factor");
        // An empty value counts as a factor of one and is not refused.
        QTest::newRow("empty: the bench's") << "" << 1;
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("the library tests' five") << "5" << 5;
        QTest::newRow("the most") << "10" << 10;
        QTest::newRow("leading zeros") << "007" << 7;
    }
    void valuesTaken()
    {
        QFETCH(QString, value);
        QFETCH(int, factor);
        const std::string text = value.toStdString();
        const std::optional<int> parsed = ParseSpeedUp(text);
        // Must come before the dereference below: a failed QVERIFY leaves the test, so an empty
        // optional is never read.
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, factor);
    }

    // Only plain digits from 1 to 10 pass. Signs, spaces and trailing text are refused, not
    // skipped over.
    void valuesRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("zero") << "0";
        QTest::newRow("past the most") << "11";
        QTest::newRow("negative") << "-5";
        QTest::newRow("a sign") << "+5";
        QTest::newRow("a space before") << " 5";
        QTest::newRow("a space after") << "5 ";
        QTest::newRow("a unit") << "5x";
        QTest::newRow("a fraction") << "1.5";
        QTest::newRow("hex") << "0x5";
        // Too large for an int, so it must be refused and not wrapped or cut to a number in range.
        QTest::newRow("beyond an int") << "99999999999999999999";
        QTest::newRow("a word") << "five";
    }
    void valuesRefused()
    {
        QFETCH(QString, value);
        const std::string text = value.toStdString();
        QVERIFY(!ParseSpeedUp(text).has_value());
    }

    // A factor of one is the bench's timings, every one of them.
    void oneKeepsTheBenchsTimings()
    {
        // Compares with default-constructed timings, not with copied numbers, so a changed default
        // needs no change here.
        const CliTimings bench = TimingsSpedUp(1);
        QVERIFY(bench.Station == StationTimings{});
        QVERIFY(bench.EmulatedLine == emu::LinePace{});
        QCOMPARE(bench.StatusRedraw, CliTimings{}.StatusRedraw);
        QVERIFY(bench.DatabaseReconnectPause == DatabaseSetup{}.ReconnectPause);
    }

    // Refused before anything is asked of the programmer, naming the variable.
    void aValueRefusedIsAUsageError()
    {
        emu::Emulator programmer({});
        const clitest::Run run =
            RunWithSpeedUp(QStringLiteral("fast"), {"--port", QString::fromStdString(programmer.portPath()), "identify"});
        QCOMPARE(run.ExitCode, 64);
        QVERIFY2(run.Err.contains(QStringLiteral("VETLIS_TEST_SPEEDUP must be a whole number from 1 to 10, not \"fast\"")),
                 qPrintable(run.Err));
        // The exit code alone would not show when the value was checked; an empty request list
        // proves that the tool stopped before it talked to the programmer.
        QVERIFY(programmer.requests().empty());
    }

    // An identification 400 ms late is in time for the bench's reply wait of a
    // second, and too late for the same wait five times faster.
    void theLinksWaitsAreShortened_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("empty: the bench's") << "" << 0;
        // A second divided by five is 200 ms, less than the 400 ms delay, so the tool gives up
        // with exit code 3.
        QTest::newRow("five times faster") << "5" << 3;
    }
    void theLinksWaitsAreShortened()
    {
        QFETCH(QString, value);
        QFETCH(int, exitCode);
        emu::Options options;
        // Two replies in a row are late, beginning with the first one. The options are complete
        // before the emulator is constructed from them.
        options.Fault.LateReply = 1;
        options.Fault.LateCount = 2;
        options.Fault.LateBy = 400ms;
        emu::Emulator programmer(options);
        const clitest::Run run = RunWithSpeedUp(value, {"--port", QString::fromStdString(programmer.portPath()), "identify"});
        QVERIFY2(run.ExitCode == exitCode, qPrintable(run.Out + run.Err));
    }
};

QTEST_GUILESS_MAIN(CliSpeedUpTest)
#include "tst_cli_speedup.moc"
