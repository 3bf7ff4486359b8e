// Demo mode: the window with an emulated programmer attached as COM1.
#include "DialogAnswerer.h"
#include "MessageRecorder.h"

#include "app/AppState.h"
#include "app/MainWindow.h"

#include "app/DemoProgrammer.h"
#include "link/PortError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vetlis;
using namespace vetlis::test;

// Follows demo mode from the command line to a finished read: the arguments turn into an optional
// chip name, the name starts an emulated programmer, and the window then identifies it and reads
// its memory into a file. An absent request means no demo, while an empty name means the default
// chip.
class DemoModeTest : public QObject {
    Q_OBJECT
private slots:
    void request_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("chip");
        QTest::newRow("none") << QStringList{} << false << QString();
        QTest::newRow("other arguments are not looked at") << QStringList{"-platform", "xcb", "file.hex"} << false << QString();
        QTest::newRow("default chip") << QStringList{"--emulate"} << true << QString();
        QTest::newRow("named chip") << QStringList{"--emulate=93:46"} << true << QStringLiteral("93:46");
    }
    void request()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, demo);
        QFETCH(QString, chip);
        const auto request = DemoRequest(arguments);
        // A failed QCOMPARE returns from the slot, so the dereference below is reached only with a
        // value: "--emulate" gives an empty string, "--emulate=93:46" gives "93:46".
        QCOMPARE(request.has_value(), demo);
        if (demo)
            QCOMPARE(*request, chip);
    }

    void unknownChipIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(PortError, StartDemoProgrammer(QStringLiteral("24:640")));
    }

    void everyButtonWorksWithoutHardware()
    {
        const auto programmer = StartDemoProgrammer(QString());
        const auto contents = programmer->contents();
        QCOMPARE(contents.size(), std::size_t(8192));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(contents.data()), 16), QByteArray("VETLIS-DEMO-0000"));

        MessageRecorder boxes;
        DialogAnswerer dialog;
        QTemporaryDir folder;
        AppState state;
        // The state gets a bare pointer, so programmer must outlive both the state and the window;
        // being declared first, it is destroyed after them.
        state.demo = programmer.get();
        MainWindow demo(state, [] { return PortsWithDemoProgrammer(AvailablePorts()); });
        demo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&demo));
        demo.IdentifyClicked();
        // IdentifyClicked can return before the operation ends; waiting keeps the event loop
        // running, so the box is counted only once it is over.
        QVERIFY(QTest::qWaitFor([&demo] { return !demo.OperationRunning(); }));
        QCOMPARE(boxes.Boxes.size(), 1);
        QCOMPARE(boxes.Boxes.front().Text, QStringLiteral("Ветлис\n\nВерсия: 2.b\n\nСерийный номер: 00 1c a5 07"));

        const QString target = folder.filePath(QStringLiteral("demo.bin"));
        // The answer has to be queued before ChooseFileClicked, and since demo.bin is not there
        // yet, the read is what fills it.
        dialog.Answers.append(target);
        demo.ChooseFileClicked();
        demo.ReadClicked();
        QVERIFY(QTest::qWaitFor([&demo] { return !demo.OperationRunning(); }));
        QCOMPARE(boxes.Boxes.last().Text, QStringLiteral("OK!"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(reinterpret_cast<const char*>(contents.data()), 8192));
    }
};

QTEST_MAIN(DemoModeTest)
#include "tst_demo_mode.moc"
