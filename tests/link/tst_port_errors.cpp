// A port that will not open says why: held by another program, not allowed to
// this user, not there at all. Real pseudo-terminals stand in for the devices.

#include "PtyPair.h"
#include "Unprivileged.h"

#include "link/ComPort.h"
#include "link/PortError.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vetlis;
using namespace vetlis::test;

Q_DECLARE_METATYPE(vetlis::PortProblem)

namespace {

// Opens port and returns what it threw, if anything.
std::optional<PortError> OpenError(ComPort& port)
{
    try {
        port.Open();
    } catch (const PortError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class PortErrorsTest : public QObject {
    Q_OBJECT

private slots:
    void tellsTheCasesApart_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<PortProblem>("problem");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("no such device") << "missing" << PortProblem::NoDevice << "не найден";
        QTest::newRow("no permission") << "denied" << PortProblem::NoPermission << "группу dialout";
        QTest::newRow("exclusive mode") << "exclusive" << PortProblem::Busy << "занят другой программой.";
        QTest::newRow("locked by a port of this program")
            << "locked" << PortProblem::Busy << QStringLiteral("(процесс %1)").arg(::getpid());
    }
    void tellsTheCasesApart()
    {
        QFETCH(QString, setup);
        QFETCH(PortProblem, problem);
        QFETCH(QString, phrase);
        PtyPair pty;
        const QByteArray device = QFile::encodeName(pty.terminalPath());
        const QString path = setup == QLatin1String("missing") ? QStringLiteral("/dev/vetlis-no-such-port")
                                                               : pty.terminalPath();
        ComPort holder;
        int exclusive = -1;
        if (setup == QLatin1String("denied")) {
            QVERIFY(::chmod(device.constData(), ::geteuid() == 0 ? 0600 : 0) == 0);
        } else if (setup == QLatin1String("exclusive")) {
            // Root passes the exclusive mode; the port is given to "nobody" instead.
            if (::geteuid() == 0)
                QVERIFY(::chown(device.constData(), 65534, 65534) == 0);
            exclusive = ::open(device.constData(), O_RDWR | O_NOCTTY);
            QVERIFY(exclusive >= 0);
            QVERIFY(::ioctl(exclusive, TIOCEXCL) == 0);
        } else if (setup == QLatin1String("locked")) {
            holder.SetPortName(path);
            holder.Open();
        }

        ComPort port;
        port.SetPortName(path, QStringLiteral("COM3"));
        std::optional<PortError> error;
        {
            std::optional<Unprivileged> user;
            if (setup == QLatin1String("denied") || setup == QLatin1String("exclusive")) {
                user.emplace();
                if (!user->active())
                    QSKIP("cannot run without root's rights here");
            }
            error = OpenError(port);
        }
        if (exclusive >= 0)
            ::close(exclusive);

        QVERIFY(error);
        QVERIFY(!port.IsOpen());
        const QString text = QString::fromStdString(error->what());
        QVERIFY2(text.contains(phrase), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("COM3 (%1)").arg(path)), qPrintable(text));
        QCOMPARE(error->Problem(), problem);
        if (problem != PortProblem::NoPermission)
            QVERIFY2(!text.contains(QStringLiteral("dialout")), qPrintable(text));
    }

    // A holder killed between making its lock file and writing its process id
    // into it leaves an empty lock behind; once it has stood a while it keeps
    // no one out. A fresh one may be another program's lock in the making.
    void unfinishedLockIsCleared_data()
    {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("opens");
        QTest::newRow("left by a killed program") << 60 << true;
        QTest::newRow("being made right now") << 0 << false;
    }
    void unfinishedLockIsCleared()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, opens);
        PtyPair pty;
        QString name = pty.terminalPath().mid(5);
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        QFile lock(QStringLiteral("/var/lock/LCK..") + name);
        if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            QSKIP("no lock folder this test may write to");
        lock.close();
        const auto removeLock = qScopeGuard([&lock] { lock.remove(); });
        if (ageSeconds > 0) {
            QVERIFY(lock.open(QIODevice::Append));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
            lock.close();
        }

        ComPort port;
        port.SetPortName(pty.terminalPath());
        const std::optional<PortError> error = OpenError(port);
        QCOMPARE(!error, opens);
        QCOMPARE(port.IsOpen(), opens);
    }

    void portFreedOpensAgain()
    {
        // Once the holder lets go, the lock it left does not stand in the way.
        PtyPair pty;
        ComPort first;
        first.SetPortName(pty.terminalPath());
        first.Open();
        ComPort second;
        second.SetPortName(pty.terminalPath());
        QVERIFY(OpenError(second));
        first.Close();
        QVERIFY(!OpenError(second));
        QVERIFY(second.IsOpen());
    }
};

QTEST_GUILESS_MAIN(PortErrorsTest)
#include "tst_port_errors.moc"
