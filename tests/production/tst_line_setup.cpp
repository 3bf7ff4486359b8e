// What a production run works with, opened once for the window and the
// command line alike: the log read back whole, the counter checked against
// it, and what the person should know told with a refusal as well.
#include "production/setup/LineSetUp.h"

#include "image/Crc32.h"
#include "production/ProductionRecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vetlis;

namespace {

// Nine columns, in the order LogLine fills them; a change to one must be made in the other, or the
// lines no longer match their header.
const QByteArray LogHeader = "time,port,programmer,family,size,image_crc32,serial,result,seconds\n";

// A failed QVERIFY returns from this helper alone: the failure is recorded, but the calling test
// runs on with the file missing.
void Write(const QString& path, const QByteArray& bytes)
{
    // Closed, and so flushed, as the function returns, which lets PrepareLine read the bytes right
    // after the call.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Only the number and the result vary: LogLine(58, "ok") ends in ",00001234,58,ok,1.00". The
// checksum is fixed and is not that of the image in Request().
QByteArray LogLine(int serial, const char* result)
{
    return "2026-12-17T07:39:14+00:00,COM1,00 1c a5 08,24,02,00001234," + QByteArray::number(serial) + "," + result
           + ",1.00\n";
}

} // namespace

// One temporary folder serves all the tests. init() clears only the counter and the log, so a test
// that uses another file writes it itself or removes it again.
class LineSetUpTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

    // Only names the counter and the log; nothing is on disk until a test writes it or PrepareLine
    // makes it. Each call gives the same paths, so two requests in one test meet the same counter.
    LineRequest Request() const
    {
        auto image = std::make_shared<MemoryImage>();
        image->FillForLoad();
        // As 37 is odd, the 256 bytes take each value once, wrapping in the cast: i = 7 gives 264,
        // stored as 8.
        for (std::uint32_t i = 0; i < 256; ++i)
            image->Image[i] = static_cast<std::uint8_t>(i * 37 + 5);
        image->ImageEnd = 256;
        LineRequest request;
        // The pair must be one FindChip knows, as its optional is dereferenced unchecked.
        request.Chip = *FindChip("24", "02");
        request.Image = image;
        // Four bytes at 0x10, counting from 10: the number a run begins with when no counter file
        // says otherwise.
        request.Fields.Numbers.push_back({0x10, 4, NumberEncoding::LittleEndian, 10, 1, std::nullopt});
        request.Counter = file(QStringLiteral("counter"));
        request.Log = file(QStringLiteral("log.csv"));
        return request;
    }

private slots:
    // Qt Test calls this before each test function, so every test starts without counter and log.
    // Removing a file that is not there just returns false.
    void init()
    {
        QFile::remove(file(QStringLiteral("counter")));
        QFile::remove(file(QStringLiteral("log.csv")));
    }

    // The reservations a run left open and the numbers that passed come from
    // the whole log; numbering goes on from the counter.
    void theWholeLogIsReadBack()
    {
        Write(file(QStringLiteral("counter")), "60\n");
        // 58 is reserved and then closed by its "ok"; 57 and 59 stay open. The highest number, 59,
        // lies below the counter's 60, so the log is not ahead of it.
        Write(file(QStringLiteral("log.csv")), LogHeader + LogLine(57, "reserved") + LogLine(58, "reserved")
                                                   + LogLine(58, "ok") + LogLine(59, "reserved"));
        const LineRequest request = Request();
        const LinePreparation prepared = PrepareLine(request);
        QVERIFY(!prepared.Refusal);
        QVERIFY(prepared.Ready);
        const PreparedLine& line = *prepared.Ready;
        QCOMPARE(line.NextSerial(), std::optional<std::uint64_t>(60));
        // The checksum covers the bytes up to ImageEnd, not the whole buffer.
        QCOMPARE(line.ImageCrc, Crc32(request.Image->Image.data(), 256));
        QCOMPARE(line.Setup.Family, QStringLiteral("24"));
        QCOMPARE(line.Setup.Size, QStringLiteral("02"));
        QVERIFY(!line.Setup.Station.isEmpty());
        QVERIFY(line.Records()->PassedBefore(58));
        QVERIFY(!line.Records()->PassedBefore(57));
        std::vector<std::uint64_t> open;
        for (const OpenReservation& reservation : line.Records()->OpenReservations({}))
            open.push_back(reservation.Serial);
        QCOMPARE(open, (std::vector<std::uint64_t>{57, 59}));
        // The counter holds 60, not the start: said, not refused.
        QCOMPARE(prepared.Notes.size(), std::size_t{1});
        QCOMPARE(prepared.Notes[0].What, LineNote::Kind::StartNotUsed);
        QCOMPARE(prepared.Notes[0].Number, std::uint64_t{60});
    }

    // What was noted before the refusal is told with it.
    void notesComeWithARefusal()
    {
        Write(file(QStringLiteral("counter")), "60\n");
        // The log is about to be named by a link to the counter, so the two paths differ as text
        // and only the file behind them is the same.
        QVERIFY(QFile::link(file(QStringLiteral("counter")), file(QStringLiteral("counter.link"))));
        LineRequest request = Request();
        // One byte holds at most 255, which leaves few enough numbers from 60 on to earn the
        // second note.
        request.Fields.Numbers.front().Length = 1;
        request.Log = file(QStringLiteral("counter.link"));
        const LinePreparation prepared = PrepareLine(request);
        // Removed before the first check that could leave the test, since init() does not know
        // this name.
        QFile::remove(file(QStringLiteral("counter.link")));
        QVERIFY(prepared.Refusal);
        QVERIFY(!prepared.Ready);
        QCOMPARE(prepared.Refusal->What, LineRefusal::Kind::CounterIsLog);
        QCOMPARE(prepared.Refusal->Other, request.Log);
        QCOMPARE(prepared.Notes.size(), std::size_t{2});
        QCOMPARE(prepared.Notes[0].What, LineNote::Kind::StartNotUsed);
        QCOMPARE(prepared.Notes[1].What, LineNote::Kind::FewNumbersLeft);
        // Both ends count: 60 to 255 is 196 numbers.
        QCOMPARE(prepared.Notes[1].Number, std::uint64_t{255 - 60 + 1});
        // Refused, the counter is let go: the next start may lock it.
        QVERIFY(PrepareLine(Request()).Ready);
    }

    void aLogAheadOfItsCounterIsRefused()
    {
        // With no counter file the run would begin at 10, far below the 1500 already used.
        Write(file(QStringLiteral("log.csv")), LogHeader + LogLine(1500, "ok"));
        const LinePreparation prepared = PrepareLine(Request());
        QVERIFY(prepared.Refusal);
        QCOMPARE(prepared.Refusal->What, LineRefusal::Kind::LogAheadOfCounter);
        QCOMPARE(prepared.Refusal->Number, std::uint64_t{1500});
        QCOMPARE(prepared.Refusal->Next, std::uint64_t{10});
    }

    // Appended to, the image would carry log lines into the next run's chips.
    void theLogMayNotBeTheImage()
    {
        Write(file(QStringLiteral("image.bin")), QByteArray(256, 'x'));
        LineRequest request = Request();
        request.ImagePath = file(QStringLiteral("image.bin"));
        // The same file spelled another way, so comparing the path text would miss it.
        request.Log = QStringLiteral("%1/./image.bin").arg(dir.path());
        const LinePreparation prepared = PrepareLine(request);
        QVERIFY(prepared.Refusal);
        QCOMPARE(prepared.Refusal->What, LineRefusal::Kind::LogIsImage);
        // Still its 256 bytes: the refusal came before a header was written to it.
        QCOMPARE(QFile(file(QStringLiteral("image.bin"))).size(), 256);
    }

    // Without serial numbers a counter file is no part of the run.
    void noCounterWithoutNumbers()
    {
        LineRequest request = Request();
        request.Fields = {};
        const LinePreparation prepared = PrepareLine(request);
        QVERIFY(prepared.Ready);
        QVERIFY(!QFile::exists(file(QStringLiteral("counter"))));
        QCOMPARE(prepared.Ready->NextSerial(), std::nullopt);
        // Having no numbers is not the same as having used them up, which would end the run.
        QVERIFY(!prepared.Ready->NumbersUsedUp());
    }

    // The counter keeps the list it numbers: the same list goes on, another
    // one or none is refused, and the list's end ends the numbers.
    void theCounterKeepsItsList()
    {
        Write(file(QStringLiteral("keys.txt")), "\"K1\"\n\"K2\"\n\"K3\"\n");
        // Also three records, so the count cannot tell the lists apart; only the checksum can.
        Write(file(QStringLiteral("other.txt")), "\"K1\"\n\"K2\"\n\"K4\"\n");
        LineRequest request = Request();
        request.Fields.Numbers.clear();
        request.RecordsFile = {{0x20, file(QStringLiteral("keys.txt"))}};
        {
            // Scoped so that the counter is let go before the later starts, which must lock it
            // again.
            const LinePreparation first = PrepareLine(request);
            QVERIFY(first.Ready);
            QCOMPARE(first.Ready->NextSerial(), std::optional<std::uint64_t>(1));
            QCOMPARE(first.Ready->Setup.Fields.Largest(), 3u);
            std::uint64_t serial = 0;
            QString error;
            QCOMPARE(first.Ready->Records()->Reserve({}, serial, error), ProductionRecords::Status::Done);
        }
        QFile counter(file(QStringLiteral("counter")));
        QVERIFY(counter.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = counter.readAll().split('\n');
        // The first line is the next number to give: 1 was reserved, so 2 is stored.
        QCOMPARE(lines[0], QByteArray("2"));
        QVERIFY2(lines[1].startsWith("list sha256=") && lines[1].endsWith(" records=3"), lines[1].constData());
        counter.close();

        QVERIFY(PrepareLine(request).Ready);
        for (const char* list : {"other.txt", ""}) {
            LineRequest other = request;
            if (*list)
                other.RecordsFile->second = file(QString::fromLatin1(list));
            else {
                other.RecordsFile.reset();
                // A plain number field keeps the counter in use; without any numbers it would not
                // be looked at and nothing would be refused.
                other.Fields.Numbers.push_back({0x10, 4, NumberEncoding::LittleEndian, 1, 1, std::nullopt});
            }
            const LinePreparation refused = PrepareLine(other);
            QVERIFY(refused.Refusal);
            QCOMPARE(refused.Refusal->What, LineRefusal::Kind::ListChanged);
            QVERIFY2(refused.Refusal->Detail.contains(QStringLiteral("was used with the list of 3 records")),
                     qPrintable(refused.Refusal->Detail));
        }

        // The last two records go; then the list's end is named.
        const LinePreparation last = PrepareLine(request);
        QVERIFY(last.Ready);
        std::uint64_t serial = 0;
        QString error;
        // Neither the start that reserved nothing nor the two refused ones moved the counter, so
        // it goes on at 2.
        for (std::uint64_t expected : {2, 3}) {
            QCOMPARE(last.Ready->Records()->Reserve({}, serial, error), ProductionRecords::Status::Done);
            QCOMPARE(serial, expected);
        }
        // The next number would be 4, past the list's 3 records.
        QCOMPARE(last.Ready->Records()->Reserve({}, serial, error), ProductionRecords::Status::Failed);
        QVERIFY2(error.contains(QStringLiteral("the list %1 is used up (3 records)").arg(file(QStringLiteral("keys.txt")))),
                 qPrintable(error));
    }

    void fieldsThatDoNotFitAreRefused()
    {
        Write(file(QStringLiteral("keys.txt")), "00112233\n44556677\n");
        LineRequest request = Request();
        // Eight hex digits make 4 bytes a record, so the records take 0x12 to 0x15 and the number
        // 0x10 to 0x13: they share 0x12 and 0x13.
        request.RecordsFile = {{0x12, file(QStringLiteral("keys.txt"))}};
        const LinePreparation refused = PrepareLine(request);
        QVERIFY(refused.Refusal);
        QCOMPARE(refused.Refusal->What, LineRefusal::Kind::FieldsDoNotFit);
        QCOMPARE(refused.Refusal->Detail,
                 QStringLiteral("--serial 0x0010:4:10:le and --records 0x0012 (4 bytes a record) overlap"));
    }
};

QTEST_GUILESS_MAIN(LineSetUpTest)
#include "tst_line_setup.moc"
