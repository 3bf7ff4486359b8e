#include "chip/Messages.h"

#include "CliProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace clitest;

class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    void identifyAgainstTheEmulatorProcess()
    {
        EmulatorProcess emu({QStringLiteral("--version"), QStringLiteral("2.b"), QStringLiteral("--serial"),
                             QStringLiteral("00:1c:a5:07")});
        QVERIFY(!emu.path().isEmpty());
        const Run run = RunCli({QStringLiteral("--port"), emu.path(), QStringLiteral("identify")});
        QCOMPARE(run.Out, QStringLiteral("Ветлис\n\nВерсия: 2.b\n\nСерийный номер: 00 1c a5 07\n"));
        QCOMPARE(run.ExitCode, 0);
    }

    void outcomesAndExitCodes_data()
    {
        QTest::addColumn<QStringList>("emulator");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QString image = QStringLiteral("image.bin");
        QTest::newRow("silent programmer") << QStringList{"--silent"} << QStringList{"identify"} << 3 << vetlis::MsgNoLink;
        QTest::newRow("empty socket") << QStringList{"--family", "none"} << QStringList{"write", image} << 1 << vetlis::MsgNoChip;
        QTest::newRow("protected chip") << QStringList{"--write-protect"} << QStringList{"write", image} << 2 << vetlis::MsgWriteError;
        QTest::newRow("mismatch") << QStringList{} << QStringList{"compare", image} << 2
                                  << QStringLiteral("Несовпадение по адресу 0x0000, ожидалось: 0x01, получено: 0xff");
        QTest::newRow("other family") << QStringList{"--family", "93", "--size", "46"} << QStringList{"read", "--yes", image} << 1 << vetlis::MsgNoChip;
        QTest::newRow("written") << QStringList{} << QStringList{"write", "--verify", image} << 0 << QString();
    }
    void outcomesAndExitCodes()
    {
        QFETCH(QStringList, emulator);
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        WriteFile(file("image.bin"), QByteArray("\x01\x02\x03\x04", 4));
        for (QString& argument : command)
            if (argument == QLatin1String("image.bin"))
                argument = file(argument);
        EmulatorProcess emu(emulator);
        const Run run = RunCli(QStringList{"--port", emu.path()} + command);
        QCOMPARE(run.ExitCode, exitCode);
        if (error.isEmpty())
            QCOMPARE(run.Out, QStringLiteral("4 bytes, CRC-32 b63cfbcd\nOK!\n"));
        else
            QCOMPARE(run.Err.trimmed(), error);
        QCOMPARE(ReadFile(file("image.bin")), QByteArray("\x01\x02\x03\x04", 4));
    }

    void usageAndFileErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("no command") << QStringList{} << 64 << QString();
        QTest::newRow("unknown command") << QStringList{"flash"} << 64 << QString();
        QTest::newRow("size not in family") << QStringList{"--family", "93", "--size", "64", "identify"} << 64 << QString();
        QTest::newRow("missing file") << QStringList{"--emulate", "write", "/nonexistent/x.bin"} << 4 << vetlis::MsgCannotOpen;
        QTest::newRow("bad hex") << QStringList{"--emulate", "write", "BAD"} << 4 << QStringLiteral("Ошибка 1 в строке 1!");
        QTest::newRow("missing port") << QStringList{"--port", "/dev/vetlis-no-such-port", "identify"} << 4
                                      << QStringLiteral("Cannot open /dev/vetlis-no-such-port: No such file or directory");
    }
    void usageAndFileErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        WriteFile(file("bad.hex"), "garbage\n");
        arguments.replaceInStrings(QStringLiteral("BAD"), file("bad.hex"));
        const Run run = RunCli(arguments);
        QCOMPARE(run.ExitCode, exitCode);
        if (!error.isEmpty())
            QCOMPARE(run.Err.trimmed(), error);
    }

    void readAsksBeforeOverwriting()
    {
        const QString target = file("existing.bin");
        WriteFile(target, "keep me");
        Run run = RunCli({"--emulate", "read", target});
        QCOMPARE(run.ExitCode, 5);
        QVERIFY(run.Err.contains(vetlis::MsgOverwrite));
        QCOMPARE(ReadFile(target), QByteArray("keep me"));

        run = RunCli({"--emulate", "--yes", "read", target});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(target).size(), 8192);
        QVERIFY(ReadFile(target).startsWith("VETLIS-DEMO-0000"));
    }

    void eraseBlankAndDumpOfTheChip()
    {
        Run run = RunCli({"--emulate", "blank"});
        QCOMPARE(run.ExitCode, 2);
        WriteFile(file("small.bin"), QByteArray("\x01\x02\x03\x04", 4));
        run = RunCli({"--emulate", "write", "--verify", file("small.bin")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QStringLiteral("4 bytes, CRC-32 b63cfbcd\nOK!\n"));
        run = RunCli({"--emulate", "erase"});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QStringLiteral("OK!\n"));
        run = RunCli({"--emulate=93:46", "dump", "--chip"});
        QCOMPARE(run.ExitCode, 0);
        const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.first(), QStringLiteral("0000  56 45 54 4c 49 53 2d 44  45 4d 4f 2d 30 30 30 30  |VETLIS-DEMO-0000|"));
        QVERIFY(lines.last().startsWith(QStringLiteral("0070  ")));
    }

    void convertsBothWays()
    {
        QByteArray bytes;
        for (int i = 0; i < 300; ++i)
            bytes.append(char(i * 7));
        WriteFile(file("in.bin"), bytes);
        Run run = RunCli({"convert", file("in.bin"), file("out.HEX")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(ReadFile(file("out.HEX")).startsWith(":10000000"));
        run = RunCli({"convert", "--out-format", "bin", file("out.HEX"), file("back.img")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(file("back.img")), bytes);
    }

    void helpForEveryCommand_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c : {"identify", "write", "read", "compare", "erase", "blank", "dump", "convert", "chips", "ports", "produce"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void helpForEveryCommand()
    {
        QFETCH(QString, command);
        const Run run = RunCli({command, "--help"});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.startsWith(QStringLiteral("Usage: vetlis-cli [options] ") + command));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
