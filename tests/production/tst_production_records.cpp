#include "production/FileRecords.h"
#include "production/ProductionLog.h"
#include "production/SerialCounter.h"

#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vetlis;

namespace {

// RLIMIT_FSIZE for as long as it lives: a write past it fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Must come before the limit is lowered: by default SIGXFSZ ends the process, and the
        // write would not return with an error to test.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the signal second; in the other order a write in between could
    // still end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    // A copy would restore the old limit when it died, lifting it while the first object still
    // counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_ {};
    void (*previousSignal_)(int) = nullptr;
};

} // namespace

// The serial number field, the counter file and the log, on the real file system.
class ProductionRecordsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The folder lives as long as the test object, so a file made by one test is still there for
    // the next test or data row.
    QString file(const QString& name) const { return dir.filePath(name); }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Opens the file anew, so it sees what has reached the file and not what a counter or log
    // object remembers. A missing file and an empty one both give an empty array.
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void counterFileSurvivesTheProcessAndIsLocked()
    {
        const QString path = file("counter");
        QString error;
        {
            // The first argument is the number to start at when there is no file yet, the second
            // the last number that may be given out.
            SerialCounter counter(100, 0xFFFF);
            QCOMPARE(counter.UseFile(path), QString());
            QCOMPARE(counter.Reserve(error), std::optional<std::uint64_t>(100));
            // Stored as used before it is handed out.
            QCOMPARE(ReadFile(path), QByteArray("101\n"));

            // The rival sits in the same process, so the lock has to belong to the open file. A
            // classic fcntl record lock belongs to the process: it would let the rival in and be
            // lost when the rival closed its file. The Reserve that follows shows the first
            // counter undisturbed.
            SerialCounter rival(100, 0xFFFF);
            QVERIFY(rival.UseFile(path).contains(QStringLiteral("in use")));
            QCOMPARE(counter.Reserve(error), std::optional<std::uint64_t>(101));
        }
        // The block above has ended and with it the lock. The start of 5 plays no part now, since
        // the file holds 102.
        SerialCounter again(5, 0xFFFF);
        QCOMPARE(again.UseFile(path), QString());
        QCOMPARE(again.Reserve(error), std::optional<std::uint64_t>(102));
        QVERIFY(!QFile::exists(path + QStringLiteral(".new")));
    }

    void numbersRunOutAtTheFieldsEnd()
    {
        const QString path = file("last");
        QString error;
        {
            // The last number is itself given out: 254, then 255, then none, with a message saying
            // why.
            SerialCounter counter(254, 255);
            QCOMPARE(counter.UseFile(path), QString());
            QCOMPARE(counter.Reserve(error), std::optional<std::uint64_t>(254));
            QCOMPARE(counter.Reserve(error), std::optional<std::uint64_t>(255));
            QCOMPARE(counter.Reserve(error), std::nullopt);
            QVERIFY(!error.isEmpty());
        }
        // Refused at the start, not at the first chip.
        SerialCounter restarted(0, 255);
        QVERIFY(restarted.UseFile(path).contains(QStringLiteral("no serial numbers left")));
    }

    void unreadableCounterFileIsRefused()
    {
        QFile garbage(file("garbage"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("twelve\n");
        garbage.close();
        // Text that is no number must not be taken for a new counter, or numbering would begin
        // again at 1.
        SerialCounter counter(1, 100);
        QVERIFY(counter.UseFile(file("garbage")).contains(QStringLiteral("no serial number")));
    }

    void counterReachedThroughALinkIsTheOneCounter()
    {
        // Two names of one counter share its lock, and storing a number
        // replaces the counter, never the link in front of it.
        QVERIFY(QDir().mkpath(file("real")));
        const QString real = file("real/counter");
        QFile counterFile(real);
        QVERIFY(counterFile.open(QIODevice::WriteOnly));
        counterFile.write("500\n");
        counterFile.close();
        QVERIFY(QFile::link(real, file("linked-counter")));
        QVERIFY(QFile::link(file("real"), file("linked-folder")));

        QString error;
        SerialCounter counter(1, 0xFFFF);
        QCOMPARE(counter.UseFile(file("linked-counter")), QString());
        // One rival comes by the real path, the other through a linked folder. Both lead to the
        // file locked through the link, so comparing paths as text would not be enough.
        for (const QString& otherName : {real, file("linked-folder/counter")}) {
            SerialCounter rival(1, 0xFFFF);
            QVERIFY2(rival.UseFile(otherName).contains(QStringLiteral("in use")), qPrintable(otherName));
        }
        QCOMPARE(counter.Reserve(error), std::optional<std::uint64_t>(500));
        // Renaming a new file onto the name in use would have put a plain file where the link was
        // and left the real counter at 500.
        QVERIFY(QFileInfo(file("linked-counter")).isSymLink());
        QCOMPARE(ReadFile(real), QByteArray("501\n"));

        // The target does not exist. The link must give an error rather than a counter that starts
        // at 1.
        QVERIFY(QFile::link(file("nowhere"), file("dangling")));
        SerialCounter lost(1, 0xFFFF);
        QVERIFY(!lost.UseFile(file("dangling")).isEmpty());
    }

    void counterIsLockedThroughEveryName()
    {
        const QString path = file("shared-counter");
        SerialCounter counter(5000, 0xFFFF);
        QCOMPARE(counter.UseFile(path), QString());
        // The hard link is made after the lock was taken and has no target to resolve: both names
        // are the same file, so the lock must be on the file and not on its name.
        QCOMPARE(::link(qPrintable(path), qPrintable(file("shared-counter-hard-link"))), 0);
        SerialCounter rival(5000, 0xFFFF);
        QVERIFY(rival.UseFile(file("shared-counter-hard-link")).contains(QStringLiteral("in use")));
        // Nothing beside the counter holds the lock: nothing to delete to get past it.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("shared-counter*")}, QDir::Files),
                 (QStringList{"shared-counter", "shared-counter-hard-link"}));
    }

    void readOnlyCounterIsRefusedNotReplaced()
    {
        const QString folder = file("read-only-counter");
        QVERIFY(QDir().mkpath(folder));
        // QTemporaryDir makes its folder for the owner alone; another user must be able to pass
        // through it to reach the counter.
        QCOMPARE(::chmod(qPrintable(dir.path()), 0755), 0);
        // The folder takes new files from anyone, so a rename over the counter would succeed. The
        // refusal must therefore come from the counter's own mode.
        QCOMPARE(::chmod(qPrintable(folder), 0777), 0);
        const QString path = folder + QStringLiteral("/counter");
        QFile counterFile(path);
        QVERIFY(counterFile.open(QIODevice::WriteOnly));
        counterFile.write("5\n");
        counterFile.close();
        QCOMPARE(::chmod(qPrintable(path), 0444), 0);
        {
            // Root is not held back by mode bits, so the refusal can be seen only without root's
            // rights; hence active() is checked before anything else.
            const vetlis::test::Unprivileged nobody;
            QVERIFY(nobody.active());
            SerialCounter counter(1, 0xFFFF);
            QVERIFY(!counter.UseFile(path).isEmpty());
        }
        QCOMPARE(ReadFile(path), QByteArray("5\n"));
        struct stat status {};
        QCOMPARE(::stat(qPrintable(path), &status), 0);
        // A file put in the counter's place could hold the same 5, but the unchanged mode speaks
        // against that too.
        QCOMPARE(status.st_mode & 0777, 0444u);

        // In a folder that takes no new file a new counter is refused before the
        // first chip, and one that is there counts on, rewritten in place.
        const QString kept = folder + QStringLiteral("/kept-counter");
        QFile keptFile(kept);
        QVERIFY(keptFile.open(QIODevice::WriteOnly));
        keptFile.write("7\n");
        keptFile.close();
        // The reverse of the case above: the file may be written, the folder takes no new entry,
        // so storing by way of a second file and a rename is not possible.
        QCOMPARE(::chmod(qPrintable(kept), 0666), 0);
        QCOMPARE(::chmod(qPrintable(folder), 0555), 0);
        {
            const vetlis::test::Unprivileged nobody;
            SerialCounter refused(1, 0xFFFF);
            QVERIFY(!refused.UseFile(folder + QStringLiteral("/new-counter")).isEmpty());
            SerialCounter counter(1, 0xFFFF);
            QCOMPARE(counter.UseFile(kept), QString());
            QString error;
            QCOMPARE(counter.Reserve(error), std::optional<std::uint64_t>(7));
        }
        QVERIFY(!QFile::exists(folder + QStringLiteral("/new-counter")));
        QCOMPARE(ReadFile(kept), QByteArray("8\n"));
    }

    void fullDiskLeavesWholeRecords()
    {
        // The file size limit makes writes fail part way, as a full disk does.
        const QString counterPath = file("tight-counter");
        const QString logPath = file("tight.csv");
        ChipLogLine line{"/dev/pts/3", "00 1c a5 07", "24", "64", 0xb63cfbcd, 17, "ok", 1.5, {}};
        ProductionLog log;
        QCOMPARE(log.Open(logPath), QString());
        QCOMPARE(log.Append(line), QString());
        const QByteArray before = ReadFile(logPath);
        // Nine takes two bytes with its line end, ten three.
        SerialCounter counter(9, 0xFFFF);
        QCOMPARE(counter.UseFile(counterPath), QString());
        {
            const FileSizeLimit limit(before.size() + 10);
            QVERIFY(!log.Append(line).isEmpty());
        }
        {
            const FileSizeLimit limit(2);
            QString error;
            QCOMPARE(counter.Reserve(error), std::nullopt);
            QVERIFY(!error.isEmpty());
        }
        QCOMPARE(ReadFile(logPath), before);
        // Nine was not handed out; whether the file took the new number or
        // not, it holds a whole one, and never less.
        bool whole = false;
        QVERIFY(ReadFile(counterPath).trimmed().toULongLong(&whole) >= 9 && whole);
    }

    // A new counter is written beside its name and then given it: a disk
    // that is full as it is made leaves no counter (an empty one would hold
    // every later run up) and nothing beside it.
    void aNewCounterIsMadeWholeOrNotAtAll()
    {
        const QString path = file("new-counter");
        {
            const FileSizeLimit limit(0);
            SerialCounter counter(7000, 0xFFFF);
            QVERIFY(!counter.UseFile(path).isEmpty());
        }
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".new-counter*")}, QDir::Files | QDir::Hidden), QStringList());
        SerialCounter counter(7000, 0xFFFF);
        QCOMPARE(counter.UseFile(path), QString());
        QCOMPARE(ReadFile(path), QByteArray("7000\n"));
        QVERIFY(!counter.Existed());
    }

    // A start refused after it made its counter takes the counter away again.
    void aCounterMadeForARefusedStartIsTakenAway()
    {
        const QString path = file("refused-counter");
        const QString kept = file("kept-counter");
        QFile::remove(path);
        WriteFile(kept, "42\n");
        {
            SerialCounter made(1, 0xFFFF);
            QCOMPARE(made.UseFile(path), QString());
            made.RemoveIfMade();
            SerialCounter existing(1, 0xFFFF);
            QCOMPARE(existing.UseFile(kept), QString());
            existing.RemoveIfMade();
        }
        QVERIFY(!QFile::exists(path));
        QCOMPARE(ReadFile(kept), QByteArray("42\n"));
    }

    void lineCutShortEarlierGetsItsEnd()
    {
        const QString path = file("cut.csv");
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write("time,port,programmer,family,size,image_crc32,serial,result,seconds\n2026-12-17T07:39:13+00:00,/dev/pts/3,00 1c");
        cut.close();
        ProductionLog log;
        QCOMPARE(log.Open(path), QString());
        QCOMPARE(log.Append({"/dev/pts/4", "00 1c a5 08", "24", "64", 0x1234, 3, "ok", 0.5, {}}), QString());
        const QStringList lines = QString::fromUtf8(ReadFile(path)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[2].endsWith(QStringLiteral(",/dev/pts/4,00 1c a5 08,24,64,00001234,3,ok,0.50,")), qPrintable(lines[2]));
    }

    void logHasItsHeaderOnceAndQuotesFields()
    {
        const QString path = file("log.csv");
        ChipLogLine line{"/dev/pts/3", "00 1c a5 07", "24", "64", 0xb63cfbcd, 17, "mismatch at 0x0010", 1.5,
                         "0010=11000000 003f=af"};
        for (int run = 0; run < 2; ++run) {
            ProductionLog log;
            QCOMPARE(log.Open(path), QString());
            QCOMPARE(log.Append(line), QString());
            line.Port = QStringLiteral("odd,name");
            line.Serial.reset();
        }
        const QStringList lines = QString::fromUtf8(ReadFile(path)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("time,port,programmer,family,size,image_crc32,serial,result,seconds,field_bytes"));
        QVERIFY2(lines[1].endsWith(QStringLiteral(",/dev/pts/3,00 1c a5 07,24,64,b63cfbcd,17,mismatch at 0x0010,1.50,0010=11000000 003f=af")),
                 qPrintable(lines[1]));
        QVERIFY(lines[2].contains(QStringLiteral(",\"odd,name\",")));
        QVERIFY(lines[2].contains(QStringLiteral(",b63cfbcd,,mismatch")));
        // Local time with its offset from UTC.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d,"))
                    .match(lines[1]).hasMatch());
    }

    // A counter deleted or replaced under a run gives no further number: a
    // new run at its name would start again at START beside this one.
    void counterGoneFromItsNameGivesNoNumber_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("deleted") << false;
        QTest::newRow("replaced") << true;
    }
    void counterGoneFromItsNameGivesNoNumber()
    {
        QFETCH(bool, replaced);
        const QString path = file("vanishing-counter");
        QFile::remove(path);
        {
            SerialCounter counter(1000, 0xFFFF);
            QCOMPARE(counter.UseFile(path), QString());
            QString error;
            QCOMPARE(counter.Reserve(error), std::optional<std::uint64_t>(1000));
            QVERIFY(QFile::remove(path));
            if (replaced) {
                QFile other(path);
                QVERIFY(other.open(QIODevice::WriteOnly));
                other.write("1001\n");
            }
            QCOMPARE(counter.Reserve(error), std::nullopt);
            QVERIFY2(error.contains(path) && error.contains(QStringLiteral("deleted or replaced")), qPrintable(error));
            // While the run holds the name, no other starts a counter there.
            SerialCounter beside(1000, 0xFFFF);
            QVERIFY(beside.UseFile(path).contains(QStringLiteral("in use")));
            QCOMPARE(QFile::exists(path), replaced);
        }
        SerialCounter next(1000, 0xFFFF);
        QCOMPARE(next.UseFile(path), QString());
        QCOMPARE(next.Next(), replaced ? 1001u : 1000u);
    }

    // Two runs on one log would each check it against their own counter only.
    void logIsLockedThroughEveryName()
    {
        const QString path = file("shared-log.csv");
        ProductionLog log;
        QCOMPARE(log.Open(path), QString());
        QVERIFY(QFile::link(path, file("shared-log-link.csv")));
        for (const QString& name : {path, file("shared-log-link.csv")}) {
            ProductionLog rival;
            QVERIFY2(rival.Open(name).contains(QStringLiteral("in use")), qPrintable(name));
        }
    }

    // logrotate renames the log away (or someone deletes it): the next line
    // starts a new log at its name, headed and locked; the old file keeps
    // every line it had.
    void logMovedAwayGoesOnAtItsName_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("renamed by logrotate") << true;
        QTest::newRow("deleted") << false;
    }
    void logMovedAwayGoesOnAtItsName()
    {
        QFETCH(bool, renamed);
        const QString path = file("rotated.csv");
        const QString old = file("rotated.csv.1");
        QFile::remove(path);
        QFile::remove(old);
        ProductionLog log;
        QCOMPARE(log.Open(path), QString());
        QCOMPARE(log.Append({"/dev/pts/3", "00 1c a5 07", "24", "64", 0x1234, 7, "reserved", 0, {}}), QString());
        QVERIFY(renamed ? QFile::rename(path, old) : QFile::remove(path));
        QCOMPARE(log.Append({"/dev/pts/3", "00 1c a5 07", "24", "64", 0x1234, 7, "ok", 0.5, {}}), QString());
        const QStringList lines = QString::fromUtf8(ReadFile(path)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("time,port,programmer,family,size,image_crc32,serial,result,seconds,field_bytes"));
        QVERIFY(lines[1].endsWith(QStringLiteral(",7,ok,0.50,")));
        if (renamed)
            QVERIFY(QString::fromUtf8(ReadFile(old)).endsWith(QStringLiteral(",7,reserved,0.00,\n")));
        ProductionLog rival;
        QVERIFY(rival.Open(path).contains(QStringLiteral("in use")));
    }

    // What copytruncate leaves has no header: its first line is a record
    // like any other, a reservation or a number ahead of the counter.
    void everyLineOfALogCounts_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("headed") << QByteArray("time,port,programmer,family,size,image_crc32,serial,result,seconds\n");
        QTest::newRow("headerless") << QByteArray();
    }
    void everyLineOfALogCounts()
    {
        QFETCH(QByteArray, header);
        const QString path = file("truncated.csv");
        QFile written(path);
        QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The reservation stands first on purpose. Taking the first line for a header unseen would
        // lose both the open reservation and the highest number of the headerless log.
        written.write(header + "2026-12-17T07:39:13+00:00,/dev/pts/3,00 1c a5 07,24,64,00001234,4999,reserved,0.00\n"
                               "2026-12-17T07:39:14+00:00,/dev/pts/4,00 1c a5 08,24,64,00001234,4998,ok,1.00\n");
        written.close();
        ProductionLog log;
        QCOMPARE(log.Open(path), QString());
        // Without a counter there is nothing to compare the log with, so Check reports no number,
        // while the log's records can still be asked for.
        FileRecords behind(nullptr, &log, {});
        QVERIFY(!behind.Check());
        // Number 4998 has its result and is not open; 4999 was reserved and got none.
        const std::vector<OpenReservation> open = behind.OpenReservations({});
        QCOMPARE(open.size(), std::size_t{1});
        QCOMPARE(open[0].Serial, std::uint64_t{4999});
        // A chip put back is told by the numbers the log shows as passed.
        QVERIFY(behind.PassedBefore(4998));
        QVERIFY(!behind.PassedBefore(4999));

        const QString counterPath = file("truncated-counter");
        // Without its file the counter begins at 4000, below both numbers in the log.
        QFile::remove(counterPath);
        SerialCounter counter(4000, 0xFFFF);
        QCOMPARE(counter.UseFile(counterPath), QString());
        FileRecords records(&counter, &log, {});
        // Both logged numbers are past the counter's 4000, and the higher is reported, though it
        // was only reserved. No report would show as 0 here.
        QCOMPARE(records.Check().value_or(0), std::uint64_t{4999});
    }
};

// Runs without a GUI, so no display is needed. The class with Q_OBJECT is defined in this source
// file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(ProductionRecordsTest)
#include "tst_production_records.moc"
