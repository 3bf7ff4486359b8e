#include "ChildRun.h"
#include "FolderWatch.h"
#include "LineRecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

// vetlis-cli produce with three emulated programmers, killed (SIGKILL) at
// random moments, run after run on one counter and one log, as a line whose
// PC crashes or loses power would be. Afterwards every chip taken out is read
// back: no number may be on two chips, every number on a chip must be in the
// log, and the counter may never go back nor fall to a number already used.
// A log that records reservations must also hold an outcome for each of them
// once the last run has ended by itself.
//
// Some kills come at a random time after the start, some a few microseconds
// to a few hundred milliseconds after a chip comes out (its verify done, its
// result not yet necessarily on the disk), some runs end by themselves.
// VETLIS_CRASH_SEED repeats a schedule (the moments within it are the
// machine's); VETLIS_CRASH_RUNS changes the number of runs (60).

namespace {

const QString Cli = QStringLiteral(VETLIS_BINARY_DIR "/cli/vetlis-cli");
constexpr int ChipSize = 256;         // a 24C02: a chip takes about a quarter of a second
constexpr int SerialAt = 0x10;
constexpr int SerialLength = 4;
constexpr quint64 FirstSerial = 1000;
constexpr int Programmers = 3;
// With a list: each chip's record at RecordAt, and a CRC-16/CCITT-FALSE
// (big-endian) over the first 0x3e bytes at ChecksumAt.
constexpr int RecordAt = 0x20;
constexpr int RecordLength = 8;
constexpr int ListLength = 2000;
constexpr int ChecksumAt = 0x3e;

QByteArray RecordOf(int line)
{
    return QByteArray::number(0x5a00000000000000ull + static_cast<quint64>(line) * 7919, 16).right(2 * RecordLength);
}

quint16 Crc16CcittFalse(const QByteArray& bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint16>(static_cast<quint8>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
    }
    return crc;
}
constexpr int ExitProgrammerLost = 3;
// A run left to end by itself that has not ended by then is a hang.
constexpr int RunDeadlineMs = 60000;

enum class Ending { AtRandomTime, AfterChipTakenOut, ByItself };

struct RunPlan {
    Ending End = Ending::ByItself;
    int Count = 0;               // --count
    int KillAfterMs = 0;         // AtRandomTime: from the start
    int ChipsBeforeKill = 0;     // AfterChipTakenOut: that many chips out
    int KillDelayUs = 0;         // AfterChipTakenOut: then this long
};

RunPlan PlanRun(std::mt19937_64& random, bool last)
{
    const auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    RunPlan plan;
    const int kind = uniform(0, 99);
    plan.End = last || kind < 12 ? Ending::ByItself : kind < 50 ? Ending::AtRandomTime : Ending::AfterChipTakenOut;
    plan.Count = plan.End == Ending::ByItself ? uniform(1, 6) : uniform(3, 12);
    plan.KillAfterMs = uniform(0, 5000);
    plan.ChipsBeforeKill = uniform(1, 3);
    // Mostly within the few milliseconds a chip's result takes to reach the disk.
    plan.KillDelayUs = uniform(0, 9) < 7 ? uniform(0, 3000) : uniform(0, 300000);
    return plan;
}

QString Describe(const RunPlan& plan)
{
    switch (plan.End) {
    case Ending::AtRandomTime: return QStringLiteral("--count %1, killed at %2 ms").arg(plan.Count).arg(plan.KillAfterMs);
    case Ending::AfterChipTakenOut:
        return QStringLiteral("--count %1, killed %2 µs after chip %3 came out")
            .arg(plan.Count).arg(plan.KillDelayUs).arg(plan.ChipsBeforeKill);
    case Ending::ByItself: return QStringLiteral("--count %1, left to end").arg(plan.Count);
    }
    return {};
}

// Carries the run out as planned; false when a run left to end did not.
bool Carry(const RunPlan& plan, ChildRun& child, FolderWatch& chipsOut)
{
    QElapsedTimer clock;
    clock.start();
    switch (plan.End) {
    case Ending::AtRandomTime:
        if (!child.AwaitEnd(plan.KillAfterMs))
            child.Kill();
        break;
    case Ending::AfterChipTakenOut: {
        int out = 0;
        while (out < plan.ChipsBeforeKill && !child.Ended() && clock.elapsed() < RunDeadlineMs)
            out += chipsOut.AwaitClosedFiles(20);
        std::this_thread::sleep_for(std::chrono::microseconds(plan.KillDelayUs));
        child.Kill();
        break;
    }
    case Ending::ByItself:
        if (!child.AwaitEnd(RunDeadlineMs)) {
            child.Kill();
            child.AwaitEnd(10000);
            return false;
        }
        break;
    }
    return child.AwaitEnd(10000);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Other programs on this machine open pseudo-terminals too, and one that keeps
// a port's lock file after its terminal is gone makes the next terminal of that
// name look busy: a programmer lost is no fault of the records, so it is shown,
// not counted against the line.
QString LostLines(const QString& output)
{
    QStringList lost;
    for (const QString& line : QString::fromUtf8(Contents(output)).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("lost")))
            lost.append(line);
    return lost.join(QStringLiteral("; "));
}

QString Numbers(const std::set<quint64>& numbers)
{
    QStringList texts;
    for (const quint64 n : numbers)
        texts.append(QString::number(n));
    return texts.join(QStringLiteral(", "));
}

} // namespace

class ProduceCrashTest : public QObject {
    Q_OBJECT

private slots:
    void killedRunsKeepEveryNumberOnceAndOnRecord_data()
    {
        QTest::addColumn<bool>("withList");
        QTest::newRow("a serial number") << false;
        QTest::newRow("a serial number, records from a list and a checksum") << true;
    }
    void killedRunsKeepEveryNumberOnceAndOnRecord()
    {
        QFETCH(bool, withList);
        bool given = false;
        const quint64 seed = qEnvironmentVariable("VETLIS_CRASH_SEED").toULongLong(&given);
        const quint64 usedSeed = given ? seed : std::random_device{}();
        const int runs = qEnvironmentVariableIsSet("VETLIS_CRASH_RUNS")
            ? qEnvironmentVariableIntValue("VETLIS_CRASH_RUNS") : 60;
        qInfo("seed %llu (VETLIS_CRASH_SEED=%llu repeats the schedule), %d runs", usedSeed, usedSeed, runs);
        std::mt19937_64 random(usedSeed);

        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString image = work.filePath(QStringLiteral("image.bin"));
        {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray bytes(ChipSize, '\0');
            for (int i = 0; i < ChipSize; ++i)
                bytes[i] = static_cast<char>(i * 37 + 5);
            file.write(bytes);
        }
        const QString counter = work.filePath(QStringLiteral("serial.txt"));
        const QString log = work.filePath(QStringLiteral("production.csv"));
        const QString list = work.filePath(QStringLiteral("keys.txt"));
        QStringList fieldOptions;
        if (withList) {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int line = 0; line < ListLength; ++line)
                file.write(RecordOf(line) + '\n');
            fieldOptions = QStringList{QStringLiteral("--records"), QStringLiteral("0x%1:%2").arg(RecordAt, 0, 16).arg(list),
                                       QStringLiteral("--checksum"), QStringLiteral("0x%1:crc16:0-0x%2:be").arg(ChecksumAt, 0, 16).arg(ChecksumAt - 1, 0, 16)};
        }
        std::map<QByteArray, QString> chipWithRecord;   // record → the chip that carries it

        QStringList problems;
        std::map<quint64, QString> chipWith;          // number → the chip that carries it
        std::optional<quint64> counterBefore;
        int killed = 0, endedByThemselves = 0, lostAProgrammer = 0, chipsOut = 0, chipsUnreadable = 0, blankChips = 0;

        for (int run = 1; run <= runs; ++run) {
            const RunPlan plan = PlanRun(random, run == runs);
            const QString name = QStringLiteral("run-%1").arg(run, 3, 10, QLatin1Char('0'));
            const QString folder = work.filePath(name);
            QVERIFY(QDir().mkpath(folder));
            FolderWatch watch(folder);
            QVERIFY(watch.Watching());
            const QString output = work.filePath(name + QStringLiteral(".out"));
            ChildRun child(Cli,
                           QStringList{QStringLiteral("--emulate=24:02"), QStringLiteral("--programmers"),
                            QString::number(Programmers), QStringLiteral("--take-out"), folder,
                            QStringLiteral("produce"), image, QStringLiteral("--count"), QString::number(plan.Count),
                            QStringLiteral("--serial"), QStringLiteral("0x10:4:%1").arg(FirstSerial),
                            QStringLiteral("--counter"), counter, QStringLiteral("--log"), log} + fieldOptions,
                           output);
            QVERIFY2(child.Started(), qPrintable(Cli));
            const QString what = QStringLiteral("run %1 (%2)").arg(run).arg(Describe(plan));
            if (!Carry(plan, child, watch)) {
                problems.append(QStringLiteral("%1 did not end within %2 s: %3")
                                    .arg(what).arg(RunDeadlineMs / 1000).arg(QString::fromUtf8(Contents(output))));
            } else if (child.Killed()) {
                ++killed;
            } else if (child.ExitCode() == 0) {
                ++endedByThemselves;
            } else if (child.ExitCode() == ExitProgrammerLost) {
                ++lostAProgrammer;
                qWarning("%s lost a programmer: %s", qPrintable(what), qPrintable(LostLines(output)));
            } else {
                problems.append(QStringLiteral("%1 ended with exit code %2, signal %3: %4")
                                    .arg(what).arg(child.ExitCode()).arg(child.Signal())
                                    .arg(QString::fromUtf8(Contents(output))));
            }

            const QStringList chips = QDir(folder).entryList({QStringLiteral("chip-*.bin")}, QDir::Files, QDir::Name);
            for (const QString& chip : chips) {
                ++chipsOut;
                const QByteArray bytes = Contents(QDir(folder).filePath(chip));
                // The emulated programmers die with the tool: a chip being saved
                // at the kill is left short, its number unknown.
                if (bytes.size() < (withList ? ChecksumAt + 2 : SerialAt + SerialLength)) {
                    ++chipsUnreadable;
                    continue;
                }
                const std::optional<quint64> number = SerialOnChip(bytes, SerialAt, SerialLength);
                if (!number) {
                    ++blankChips;
                    continue;
                }
                const QString where = name + QLatin1Char('/') + chip;
                if (const auto earlier = chipWith.find(*number); earlier != chipWith.end())
                    problems.append(QStringLiteral("%1 is on two chips: %2 and %3 (%4)")
                                        .arg(*number).arg(earlier->second, where, what));
                else
                    chipWith.emplace(*number, where);
                if (!withList)
                    continue;
                const QByteArray record = bytes.mid(RecordAt, RecordLength).toHex();
                if (*number < FirstSerial || *number - FirstSerial >= ListLength || record != RecordOf(int(*number - FirstSerial)))
                    problems.append(QStringLiteral("%1 carries number %2 with record %3, not the list's for it")
                                        .arg(where).arg(*number).arg(QString::fromLatin1(record)));
                if (const auto earlier = chipWithRecord.find(record); earlier != chipWithRecord.end())
                    problems.append(QStringLiteral("record %1 is on two chips: %2 and %3")
                                        .arg(QString::fromLatin1(record), earlier->second, where));
                else
                    chipWithRecord.emplace(record, where);
                const quint16 crc = Crc16CcittFalse(bytes.left(ChecksumAt));
                if (static_cast<quint8>(bytes[ChecksumAt]) != (crc >> 8) || static_cast<quint8>(bytes[ChecksumAt + 1]) != (crc & 0xFF))
                    problems.append(QStringLiteral("%1 has a wrong checksum").arg(where));
            }

            const std::optional<quint64> next = CounterValue(counter);
            if (counterBefore && (!next || *next < *counterBefore))
                problems.append(QStringLiteral("after %1 the counter went back from %2 to %3")
                                    .arg(what).arg(*counterBefore)
                                    .arg(next ? QString::number(*next) : QStringLiteral("nothing")));
            if (next)
                counterBefore = next;
            const quint64 largestOnChip = chipWith.empty() ? 0 : chipWith.rbegin()->first;
            if (!chipWith.empty() && (!next || *next <= largestOnChip))
                problems.append(QStringLiteral("after %1 the counter (%2) would give %3 again, which a chip carries")
                                    .arg(what).arg(next ? QString::number(*next) : QStringLiteral("nothing"))
                                    .arg(largestOnChip));
        }

        const std::map<quint64, QStringList> records = LogResultsBySerial(log);
        QStringList unrecorded;
        for (const auto& [number, chip] : chipWith)
            if (records.find(number) == records.end())
                unrecorded.append(QStringLiteral("%1 (%2)").arg(number).arg(chip));
        if (!unrecorded.isEmpty())
            problems.append(QStringLiteral("%1 numbers on chips have no record in the log: %2")
                                .arg(unrecorded.size()).arg(unrecorded.join(QStringLiteral(", "))));
        std::set<quint64> passedTwice;
        std::set<quint64> aboveCounter;
        for (const auto& [number, results] : records) {
            if (results.count(QStringLiteral("ok")) > 1)
                passedTwice.insert(number);
            if (!counterBefore || number >= *counterBefore)
                aboveCounter.insert(number);
        }
        // The last run ends by itself, after every reservation a kill left open
        // was closed at its start and with every reservation of its own closed.
        std::set<quint64> leftOpen;
        for (const auto& [number, results] : records)
            if (results.count(QStringLiteral("reserved")) == results.size())
                leftOpen.insert(number);
        if (!leftOpen.empty())
            problems.append(QStringLiteral("reserved, with no outcome after a run that ended by itself: %1")
                                .arg(Numbers(leftOpen)));
        if (!passedTwice.empty())
            problems.append(QStringLiteral("logged as passed twice: %1").arg(Numbers(passedTwice)));
        if (!aboveCounter.empty())
            problems.append(
                QStringLiteral("logged, yet the counter would give them again: %1").arg(Numbers(aboveCounter)));

        qInfo("%d runs: %d killed, %d ended by themselves (%d of them with a programmer lost); %d chips taken out, "
              "%zu numbers on chips, %d blank, %d cut short by a kill; %zu numbers in the log; counter at %s",
              runs, killed, endedByThemselves + lostAProgrammer, lostAProgrammer, chipsOut, chipWith.size(),
              blankChips, chipsUnreadable, records.size(),
              counterBefore ? qPrintable(QString::number(*counterBefore)) : "nothing");
        QVERIFY2(chipWith.size() >= static_cast<std::size_t>(runs / 2), "too few chips came out to judge the line by");
        QVERIFY2(problems.isEmpty(),
                 qPrintable(problems.join(QLatin1Char('\n'))
                            + QStringLiteral("\nseed %1: VETLIS_CRASH_SEED=%1 repeats the schedule").arg(usedSeed)));
    }
};

QTEST_GUILESS_MAIN(ProduceCrashTest)
#include "tst_produce_crash.moc"
