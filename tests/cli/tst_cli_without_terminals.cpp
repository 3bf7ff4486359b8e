// vetlis-cli --emulate on a system that has no pseudo-terminals: the emulated
// programmer answers inside the tool's own process. The test hides /dev/pts
// and /dev/ptmx in a mount namespace of its own; where the system does not
// let an unprivileged user make one, it skips and says so.
#include "CliProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace clitest;

namespace {

// Hides the terminals, checks they are gone (exit 97 when not), then runs the
// command line given after the script.
const QString HideTerminals = QStringLiteral(
    "mount -t tmpfs none /dev/pts && mount --bind /dev/null /dev/ptmx || exit 96; "
    "[ -z \"$(ls -A /dev/pts)\" ] && [ \"$(stat -c %t:%T /dev/ptmx)\" = 1:3 ] || exit 97; "
    "exec \"$@\"");

Run RunWithoutTerminals(const QStringList& command, const QString& folder)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("unshare"),
                  QStringList{"--user", "--map-root-user", "--mount", "sh", "-c", HideTerminals, "sh"} + command);
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QByteArray Image()
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

} // namespace

class CliWithoutTerminalsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const Run probe = RunWithoutTerminals({QStringLiteral("true")}, dir.path());
        if (probe.ExitCode != 0)
            QSKIP(qPrintable(QStringLiteral("no mount namespace without terminals can be made here (exit %1): %2")
                                 .arg(probe.ExitCode)
                                 .arg(probe.Err.trimmed())));
        // Inside it a pseudo-terminal cannot be had: the hiding holds.
        const Run terminal = RunWithoutTerminals({QStringLiteral("sh"), QStringLiteral("-c"),
                                                  QStringLiteral("exec python3 -c 'import os; os.openpty()'")},
                                                 dir.path());
        QVERIFY2(terminal.ExitCode != 0, "a pseudo-terminal was made with /dev/pts and /dev/ptmx hidden");
        WriteFile(dir.filePath(QStringLiteral("img.bin")), Image());
    }

    void emulatedProgrammerAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("identify") << QStringList{"--emulate", "identify"}
                                  << QStringLiteral("Серийный номер: 00 1c a5 07");
        QTest::newRow("write and verify") << QStringList{"--emulate=24:02", "write", "--verify", "img.bin"}
                                          << QStringLiteral("OK!");
    }
    void emulatedProgrammerAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const Run run = RunWithoutTerminals(QStringList{Cli} + arguments, dir.path());
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out + run.Err));
        QVERIFY2(run.Out.contains(says), qPrintable(run.Out));
    }

    // The bytes come from the emulated chip, not from anywhere near the tool's
    // own buffers: the demo pattern, the whole chip of the size asked for.
    void readBringsTheEmulatedChip()
    {
        const Run run = RunWithoutTerminals({Cli, "--emulate=24:02", "read", "chip.bin"}, dir.path());
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out + run.Err));
        QFile chip(dir.filePath(QStringLiteral("chip.bin")));
        QVERIFY(chip.open(QIODevice::ReadOnly));
        const QByteArray bytes = chip.readAll();
        QCOMPARE(bytes.size(), 256);
        QCOMPARE(bytes.left(16), QByteArray("VETLIS-DEMO-0000"));
        QCOMPARE(bytes.mid(240, 16), QByteArray("VETLIS-DEMO-00F0"));
    }
};

QTEST_MAIN(CliWithoutTerminalsTest)
#include "tst_cli_without_terminals.moc"
