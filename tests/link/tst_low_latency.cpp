/*
 * Checks that a serial device gets the low-latency flag while it is open and its former flags back
 * afterwards. A fake driver stands in for the system calls and logs each write, so the tests can
 * tell a needless write from a needed one. A pseudo-terminal then shows that a device without such
 * flags opens and carries data without a warning. The reading of an adapter's latency timer is
 * tried on a small directory tree built in a temporary folder.
 */
#include "link/ComPort.h"
#include "link/LowLatency.h"

#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

using namespace vetlis;

namespace {

// A bit apart from LowLatencyFlag, there to show that setting and restoring leave the device's
// other flags as they were.
constexpr int OtherFlags = 0x0040;

// A driver with a flags word per device, or none, that may refuse new flags.
class DriverFlags : public SerialFlags {
public:
    // Empty means a device that has no flags word: Get then returns nothing and Set fails.
    std::optional<int> flags;
    bool refuseSet = false;
    QList<int> written;            // every set, refused or not
    QList<SerialHandle> writtenTo;

    std::optional<int> Get(SerialHandle) override { return flags; }
    bool Set(SerialHandle device, int newFlags) override
    {
        // Logged before the refusal is decided, so a test also sees attempts that had no effect.
        written.append(newFlags);
        writtenTo.append(device);
        if (!flags || refuseSet)
            return false;
        flags = newFlags;
        return true;
    }
};

// Just a number to recognise in writtenTo; the fake driver opens nothing.
constexpr SerialHandle Device = 7;

} // namespace

class LowLatencyTest : public QObject {
    Q_OBJECT

private slots:
    void flagWhileOpenAndBack_data()
    {
        QTest::addColumn<bool>("keepsFlags");
        QTest::addColumn<int>("atStart");
        QTest::addColumn<bool>("refuseSet");
        QTest::addColumn<int>("whileOpen");
        QTest::addColumn<QList<int>>("written");

        QTest::newRow("flag clear: set, then put back")
            << true << OtherFlags << false << (OtherFlags | LowLatencyFlag)
            << QList<int>{OtherFlags | LowLatencyFlag, OtherFlags};
        // A flag that was set before opening is not ours to clear, so neither opening nor closing
        // may write.
        QTest::newRow("flag already set: left alone")
            << true << (OtherFlags | LowLatencyFlag) << false << (OtherFlags | LowLatencyFlag) << QList<int>{};
        QTest::newRow("no flags (pseudo-terminal): nothing written")
            << false << 0 << false << 0 << QList<int>{};
        // The one entry is the refused attempt. As the flags did not change, closing must not
        // write a second one.
        QTest::newRow("setting refused: nothing to put back")
            << true << OtherFlags << true << OtherFlags << QList<int>{OtherFlags | LowLatencyFlag};
    }

    void flagWhileOpenAndBack()
    {
        QFETCH(bool, keepsFlags);
        QFETCH(int, atStart);
        QFETCH(bool, refuseSet);
        QFETCH(int, whileOpen);
        QFETCH(QList<int>, written);

        DriverFlags driver;
        // Without this the flags stay empty, and the comparisons of flag values further down are
        // skipped, so the zeros in that row are only fillers.
        if (keepsFlags)
            driver.flags = atStart;
        driver.refuseSet = refuseSet;
        LowLatency lowLatency(driver);

        lowLatency.Engage(Device);
        if (keepsFlags)
            QCOMPARE(*driver.flags, whileOpen);
        lowLatency.Release();
        lowLatency.Release(); // closing, then the port's destructor

        // The exact list also catches a second Release that writes the old flags again: the first
        // row allows two writes, not three.
        QCOMPARE(driver.written, written);
        for (const SerialHandle device : driver.writtenTo)
            QCOMPARE(device, Device);
        if (keepsFlags)
            QCOMPARE(*driver.flags, atStart);
    }

    // A pulled adapter's descriptor may already be someone else's.
    void vanishedDeviceIsNotTouched()
    {
        DriverFlags driver;
        driver.flags = OtherFlags;
        LowLatency lowLatency(driver);

        lowLatency.Engage(Device);
        QVERIFY(lowLatency.Engaged());
        lowLatency.Forget();
        lowLatency.Release();
        // Only the write from Engage is there. After Forget, Release must leave the descriptor
        // alone, even though the flag was never put back.
        QCOMPARE(driver.written, QList<int>{OtherFlags | LowLatencyFlag});
    }

    void eachOpeningSetsTheFlagAgain()
    {
        DriverFlags driver;
        driver.flags = OtherFlags;
        LowLatency lowLatency(driver);

        // The second pass would fail if Release left the object believing that it was still
        // engaged.
        for (int opening = 0; opening < 2; ++opening) {
            lowLatency.Engage(Device);
            QCOMPARE(*driver.flags, OtherFlags | LowLatencyFlag);
            lowLatency.Release();
            QCOMPARE(*driver.flags, OtherFlags);
        }
    }

    void pseudoTerminalRefusesFlagsAndOpensSilently()
    {
        PtyPair pty;
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        const int fd = ::open(pty.terminalPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        QVERIFY(!SystemSerialFlags().Get(fd));
        QVERIFY(!SystemSerialFlags().Set(fd, LowLatencyFlag));
        ::close(fd);

        // The pattern matches any text, so from here on a single warning fails the test. It has to
        // be set before the port is opened.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        ComPort port;
        port.SetPortName(pty.terminalPath());
        for (int opening = 0; opening < 2; ++opening) {
            port.Open();
            QVERIFY(port.IsOpen());
            QVERIFY(!port.LatencyTimer());

            const std::uint8_t request[] = {'<', 0x01, 0x02};
            port.QueueBytes(request, sizeof request);
            QCOMPARE(pty.readAvailable(), QByteArray("<\x01\x02", 3));
            pty.write("ok");
            // The two bytes are left unread. On the second pass a count of 2 rather than 4
            // therefore also shows that nothing survived the closing and reopening.
            QTRY_COMPARE(port.Waiting(), 2);
            port.Close();
            QVERIFY(!port.IsOpen());
        }
    }

    void adapterLatencyTimer_data()
    {
        QTest::addColumn<QByteArray>("timerFile"); // null: there is none
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("expected");         // -1: none

        QTest::newRow("16 ms") << QByteArray("16\n") << false << 16;
        QTest::newRow("1 ms") << QByteArray("1\n") << false << 1;
        QTest::newRow("by-id link followed") << QByteArray("16\n") << true << 16;
        QTest::newRow("no timer") << QByteArray() << false << -1;
        QTest::newRow("not a number") << QByteArray("fast\n") << false << -1;
        // Unlike the null array in the row for no timer, this one is empty but not null, so the
        // file is created with nothing in it.
        QTest::newRow("empty") << QByteArray("") << false << -1;
    }

    void adapterLatencyTimer()
    {
        QFETCH(QByteArray, timerFile);
        QFETCH(bool, throughLink);
        QFETCH(int, expected);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("devices/ttyUSB3")) && dir.mkpath(QStringLiteral("dev"))
                && dir.mkpath(QStringLiteral("serial/by-id")));
        QFile device(dir.filePath(QStringLiteral("dev/ttyUSB3")));
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.close();
        // The file object ends with this block, which closes the file and flushes the text to disk
        // before it is looked up.
        if (!timerFile.isNull()) {
            QFile timer(dir.filePath(QStringLiteral("devices/ttyUSB3/latency_timer")));
            QVERIFY(timer.open(QIODevice::WriteOnly));
            QCOMPARE(timer.write(timerFile), timerFile.size());
        }
        QString port = device.fileName();
        if (throughLink) {
            // The link's own name has no folder under devices. The timer is found only if the link
            // is resolved to ttyUSB3 first.
            port = dir.filePath(QStringLiteral("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
            QVERIFY(QFile::link(device.fileName(), port));
        }

        const std::optional<int> timer = AdapterLatencyTimerIn(port, dir.filePath(QStringLiteral("devices")));
        // A missing value becomes -1, which no row uses as a real timer setting.
        QCOMPARE(timer.value_or(-1), expected);
    }
};

QTEST_GUILESS_MAIN(LowLatencyTest)
#include "tst_low_latency.moc"
