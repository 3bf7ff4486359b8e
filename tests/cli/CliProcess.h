/*
 * Starts the two built binaries for end-to-end tests. An EmulatorProcess takes its terminal's path
 * from the first line the emulator prints; a test passes that path to RunCli as the port, and
 * RunCli blocks until the tool ends. The emulator object must outlive each run that uses its path.
 */
#pragma once

// vetlis-cli and vetlis-emu as their own processes, the way a person runs them.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace clitest {

inline const QString Cli = QStringLiteral(VETLIS_BINARY_DIR "/cli/vetlis-cli");
inline const QString Emu = QStringLiteral(VETLIS_BINARY_DIR "/emulator/vetlis-emu");

struct Run {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

inline Run RunCli(const QStringList& arguments, const QString& workingDirectory = {})
{
    QProcess process;
    // A question the tool asks meets end of file at once instead of hanging the test.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setWorkingDirectory(workingDirectory);
    process.start(Cli, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    // A crash, or the kill after 60 seconds, gives -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

class EmulatorProcess {
public:
    explicit EmulatorProcess(const QStringList& arguments)
    {
        process_.start(Emu, arguments);
        // Without a line in five seconds the path stays empty.
        if (process_.waitForReadyRead(5000))
            path_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~EmulatorProcess()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString path() const { return path_; }

private:
    QProcess process_;
    QString path_;
};

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace clitest
