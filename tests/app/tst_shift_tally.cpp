// A shift's books apart from any window: its totals over runs, each
// programmer's chips per hour in slices of the shift, and its file.
#include "app/ShiftFile.h"
#include "app/ShiftTally.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vetlis;

Q_DECLARE_METATYPE(vetlis::ShiftCounts)

namespace {

const QDateTime Began(QDate(2026, 12, 18), QTime(6, 0), Qt::UTC);

QDateTime Minutes(double minutes)
{
    return Began.addMSecs(static_cast<qint64>(minutes * 60000));
}

// Two programmers: the first made three chips in the first ten minutes and two
// in the next, the second one chip; a third made nothing at all.
ShiftTally TwoSlices()
{
    ShiftTally shift(Began);
    for (const char* station : {"COM3", "COM4", "COM5"})
        shift.AddStation(QString::fromLatin1(station));
    for (const double at : {1.0, 2.0, 9.5, 12.0, 19.0})
        shift.Passed(QStringLiteral("COM3"), Minutes(at));
    shift.Passed(QStringLiteral("COM4"), Minutes(5));
    shift.RunTotals({6, 2, 1});
    return shift;
}

std::vector<int> RatesOf(const ShiftTally& shift, const QString& station, const QDateTime& now)
{
    for (const StationRates& line : shift.Rates(now)) {
        if (line.Station == station)
            return line.PerHour;
    }
    return {};
}

} // namespace

class ShiftTallyTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString shiftFile() const { return dir.filePath(QStringLiteral("production-shift.json")); }

private slots:
    void init()
    {
        QDir folder(dir.path());
        for (const QString& name : folder.entryList(QDir::Files))
            folder.remove(name);
    }

    // Each run counts from nothing; the shift adds them up, and a run's
    // later totals replace its earlier ones.
    void totalsAddUpOverRuns()
    {
        ShiftTally shift(Began);
        shift.RunTotals({1, 0, 0});
        shift.RunTotals({3, 1, 0});
        QCOMPARE(shift.Totals(), (ShiftCounts{3, 1, 0}));
        shift.RunStarting();
        QCOMPARE(shift.Totals(), (ShiftCounts{3, 1, 0}));
        shift.RunTotals({2, 0, 1});
        QCOMPARE(shift.Totals(), (ShiftCounts{5, 1, 1}));
        shift.RunStarting();
        shift.RunStarting();
        QCOMPARE(shift.Totals(), (ShiftCounts{5, 1, 1}));
    }

    // Chips per hour in ten-minute slices from the shift's start; the slice
    // under way counts the time it has had, and never less than a minute.
    void ratesPerSlice_data()
    {
        QTest::addColumn<double>("now");   // minutes into the shift
        QTest::addColumn<std::vector<int>>("com3");
        QTest::addColumn<std::vector<int>>("com4");
        QTest::newRow("at the end of the second slice") << 19.99 << std::vector<int>{18, 12} << std::vector<int>{6, 0};
        QTest::newRow("half way through the third") << 25.0 << std::vector<int>{18, 12, 0} << std::vector<int>{6, 0, 0};
        QTest::newRow("after a long stop") << 61.0 << std::vector<int>{18, 12, 0, 0, 0, 0, 0}
                                           << std::vector<int>{6, 0, 0, 0, 0, 0, 0};
    }
    void ratesPerSlice()
    {
        QFETCH(double, now);
        QFETCH(std::vector<int>, com3);
        QFETCH(std::vector<int>, com4);
        const ShiftTally shift = TwoSlices();
        QCOMPARE(RatesOf(shift, QStringLiteral("COM3"), Minutes(now)), com3);
        QCOMPARE(RatesOf(shift, QStringLiteral("COM4"), Minutes(now)), com4);
        // A programmer that made nothing is there, flat.
        QCOMPARE(RatesOf(shift, QStringLiteral("COM5"), Minutes(now)), std::vector<int>(com3.size(), 0));
        QCOMPARE(shift.Stations(), (QStringList{"COM3", "COM4", "COM5"}));
    }

    void sliceUnderWay_data()
    {
        QTest::addColumn<double>("now");
        QTest::addColumn<int>("perHour");
        QTest::newRow("five minutes in: two chips are 24 an hour") << 25.0 << 24;
        QTest::newRow("seconds in: counted as a minute") << 20.25 << 120;
    }
    void sliceUnderWay()
    {
        QFETCH(double, now);
        QFETCH(int, perHour);
        ShiftTally shift = TwoSlices();
        shift.Passed(QStringLiteral("COM4"), Minutes(20.1));
        shift.Passed(QStringLiteral("COM4"), Minutes(20.2));
        QCOMPARE(RatesOf(shift, QStringLiteral("COM4"), Minutes(now)).back(), perHour);
    }

    // A clock put back before the shift's start counts into its first slice;
    // one far ahead draws no endless plot.
    void clockOffTheShift()
    {
        ShiftTally shift(Began);
        shift.Passed(QStringLiteral("COM3"), Minutes(-30));
        QCOMPARE(RatesOf(shift, QStringLiteral("COM3"), Minutes(-30)), std::vector<int>{60});
        shift.Passed(QStringLiteral("COM3"), Began.addYears(30));
        QVERIFY(RatesOf(shift, QStringLiteral("COM3"), Began.addYears(30)).size() <= std::size_t(366 * 24 * 6));
    }

    void fileKeepsTheShift()
    {
        ShiftTally shift = TwoSlices();
        shift.RunStarting();
        shift.RunTotals({1, 0, 0});
        // Its rejects too, the largest serial number and none among them.
        shift.Rejected({Minutes(3.25), QStringLiteral("COM3"), 18446744073709551615ull, QStringLiteral("ошибка записи")});
        shift.Rejected({Minutes(4), QStringLiteral("COM4"), std::nullopt, QStringLiteral("несовпадение по адресу 0x0010")});
        QCOMPARE(SaveShiftFile(shiftFile(), shift), QString());
        const ShiftFileLoad kept = LoadShiftFile(shiftFile());
        QCOMPARE(kept.Trouble, QString());
        QVERIFY(kept.Shift);
        QCOMPARE(kept.Shift->Began(), Began);
        QCOMPARE(kept.Shift->Totals(), (ShiftCounts{7, 2, 1}));
        QCOMPARE(kept.Shift->Stations(), shift.Stations());
        QCOMPARE(kept.Shift->Rejects(), shift.Rejects());
        for (const QString& station : shift.Stations())
            QCOMPARE(RatesOf(*kept.Shift, station, Minutes(25)), RatesOf(shift, station, Minutes(25)));
        // Taken up again, the next run adds to what the shift had.
        ShiftTally resumed = *kept.Shift;
        resumed.RunTotals({2, 0, 0});
        QCOMPARE(resumed.Totals(), (ShiftCounts{9, 2, 1}));
    }

    void noFileYet()
    {
        const ShiftFileLoad kept = LoadShiftFile(shiftFile());
        QVERIFY(!kept.Shift);
        QCOMPARE(kept.Trouble, QString());
    }

    // Whatever is under the name and is not a shift of this program is put
    // aside whole under a name of its own, and the person is told where.
    void fileThatIsNotAShift_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QByteArray whole = TwoSlices().ToJson();
        const auto edited = [&](const char* from, const char* to) { return QByteArray(whole).replace(from, to); };
        QTest::newRow("cut short by a crash") << whole.left(whole.size() / 2) << "файл повреждён";
        QTest::newRow("empty") << QByteArray() << "файл повреждён";
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe PK\x03\x04", 8) << "файл повреждён";
        QTest::newRow("some other program's JSON") << QByteArray(R"({"windowState": 3})") << "это не файл смены";
        QTest::newRow("a list") << QByteArray("[1, 2, 3]") << "это не файл смены";
        QTest::newRow("a later version") << edited("\"version\": 1", "\"version\": 2") << "другой версии";
        QTest::newRow("other slices") << edited("\"sliceSeconds\": 600", "\"sliceSeconds\": 300") << "другой версии";
        QTest::newRow("negative total") << edited("\"passed\": 6", "\"passed\": -6") << "файл повреждён";
        QTest::newRow("fractional total") << edited("\"failed\": 2", "\"failed\": 2.5") << "файл повреждён";
        QTest::newRow("no start") << edited("\"began\"", "\"begun\"") << "файл повреждён";
        QJsonObject farOn = QJsonDocument::fromJson(whole).object();
        QJsonArray stations = farOn[QStringLiteral("stations")].toArray();
        QJsonObject first = stations[0].toObject();
        first[QStringLiteral("passed")] = QJsonArray{QJsonArray{100 * 365 * 24 * 6, 1}};
        stations[0] = first;
        farOn[QStringLiteral("stations")] = stations;
        QTest::newRow("a slice a century on") << QJsonDocument(farOn).toJson() << "файл повреждён";
        QTest::newRow("a programmer twice") << edited("\"COM4\"", "\"COM3\"") << "файл повреждён";
        QJsonObject badReject = QJsonDocument::fromJson(whole).object();
        badReject[QStringLiteral("rejects")] = QJsonArray{QJsonObject{{QStringLiteral("when"), QStringLiteral("yesterday")}}};
        QTest::newRow("a reject without its time") << QJsonDocument(badReject).toJson() << "файл повреждён";
    }
    void fileThatIsNotAShift()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(content != TwoSlices().ToJson());
        QFile file(shiftFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        const ShiftFileLoad kept = LoadShiftFile(shiftFile());
        QVERIFY(!kept.Shift);
        QVERIFY2(kept.Trouble.contains(reason), qPrintable(kept.Trouble));
        QVERIFY(!QFile::exists(shiftFile()));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("production-shift.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(kept.Trouble.contains(dir.filePath(aside.front())), qPrintable(kept.Trouble));
        QFile put(dir.filePath(aside.front()));
        QVERIFY(put.open(QIODevice::ReadOnly));
        QCOMPARE(put.readAll(), content);
    }

    // A save that cannot be made says why, and leaves the shift kept before as it was.
    void saveThatCannotBeMade()
    {
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!SaveShiftFile(dir.filePath(QStringLiteral("not-a-folder/production-shift.json")), TwoSlices()).isEmpty());
    }

    void saveReplacesTheOldShiftWhole()
    {
        QCOMPARE(SaveShiftFile(shiftFile(), TwoSlices()), QString());
        ShiftTally next(Began.addDays(1));
        QCOMPARE(SaveShiftFile(shiftFile(), next), QString());
        const ShiftFileLoad kept = LoadShiftFile(shiftFile());
        QVERIFY(kept.Shift);
        QCOMPARE(kept.Shift->Began(), Began.addDays(1));
        QCOMPARE(kept.Shift->Totals(), ShiftCounts{});
        QVERIFY(kept.Shift->Stations().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"production-shift.json"});
    }

    // Beside an ini file of settings, whatever the folder.
    void fileBesideTheSettings()
    {
        const QSettings store(dir.filePath(QStringLiteral("sub/vetlis.ini")), QSettings::IniFormat);
        QCOMPARE(ShiftFileBeside(store), dir.filePath(QStringLiteral("sub/production-shift.json")));
    }
};

QTEST_GUILESS_MAIN(ShiftTallyTest)
#include "tst_shift_tally.moc"
