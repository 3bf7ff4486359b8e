/*
 * Runs a PostgreSQL server of the tests' own and lets them query, freeze, crash and restart it.
 * Construction copies a cached cluster into the server's folder and starts postgres on it; error_
 * ends up empty only if that worked. Start launches the process and waits until it takes
 * connections, Stop ends it, and Kill also clears running_, without which Start refuses. The SQL
 * helpers open a new connection over the Unix socket for each call, so they carry no session from
 * one call to the next.
 */
#include "PostgresServer.h"

#include "production/database/DatabaseConnection.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include <csignal>
#include <cstdio>

#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vetlis::test {

namespace {

// Serves as both user and group id, and owns the server's folder when the tests run as root.
constexpr uid_t Nobody = 65534;

// The newest server installed: Debian keeps each version's tools apart.
QString ServerTools()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, so 17 comes before 9, which text order would reverse. A name that is
    // not a whole number counts as 0 and goes last.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : found)
        if (QFileInfo::exists(versions.filePath(version + QStringLiteral("/bin/initdb"))))
            return versions.filePath(version + QStringLiteral("/bin"));
    return {};
}

// Binds to port 0, which makes the system pick a free port, and reads its choice back. The socket
// is closed again so that the server can bind the port itself. A result of 0 means that no port
// was found.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// These also go into the cache key in FreshCluster, so a changed option leads to a new cluster
// instead of the old one being reused. Local trust is what lets Uri do without a password; TCP
// connections need one, which TcpUri carries.
const QStringList ClusterOptions = {QStringLiteral("-U"),
                                    QStringLiteral("postgres"),
                                    QStringLiteral("--auth-local=trust"),
                                    QStringLiteral("--auth-host=scram-sha-256"),
                                    QStringLiteral("-E"),
                                    QStringLiteral("UTF8"),
                                    QStringLiteral("--locale=C"),
                                    QStringLiteral("--no-sync")};

// The server refuses to run as root.
void RunAsNobody(QProcess& process)
{
    if (::geteuid() == 0)
        process.setChildProcessModifier([] {
            // The user id goes last, since without root the process could no longer change its
            // groups. If a step fails the child exits before running the program, so nothing runs
            // as root by accident.
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                ::_exit(126);
        });
}

// The status the server writes into the eighth line of its postmaster.pid
// once it takes connections, under its own process id in the first.
bool ServerReady(const QString& pidFile, qint64 pid)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A server that was killed leaves its file behind, still saying ready, so the process id must
    // match the one just started. The status is padded with blanks, hence the trimming.
    return lines.size() > 7 && lines[0].trimmed().toLongLong() == pid && lines[7].trimmed() == "ready";
}

// cp -a keeps the owner, the modes the server insists on, and the links.
bool CopyFolder(const QString& from, const QString& to)
{
    QProcess copy;
    // The target must not exist yet: cp would put the folder inside it instead of making it the
    // copy.
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return copy.waitForFinished(120000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
}

} // namespace

PostgresServer::PostgresServer(Commits commits) : bin_(ServerTools()), port_(FreePort()), commits_(commits)
{
    if (bin_.isEmpty()) {
        error_ = QStringLiteral("no PostgreSQL server installed under /usr/lib/postgresql");
        return;
    }
    QDir(dir_.path()).mkdir(QStringLiteral("socket"));
    // Started as root, initdb and postgres run as Nobody and must be able to create their files in
    // these folders.
    if (::geteuid() == 0) {
        (void)::chown(dir_.path().toLocal8Bit().constData(), Nobody, Nobody);
        (void)::chown(SocketFolder().toLocal8Bit().constData(), Nobody, Nobody);
    }
    const QString cluster = FreshCluster();
    if (cluster.isEmpty() || !CopyFolder(cluster, dir_.filePath(QStringLiteral("data")))) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the fresh cluster %1 could not be copied").arg(cluster);
        return;
    }
    if (Start())
        error_.clear();
}

// initdb takes seconds and makes the same cluster every time: the first
// server of a build makes it once beside the tests, named for the server's
// version and the options, and every server after copies it. A copy is made
// under a name of its own and renamed into place, so two tests starting at
// once both end up with a whole cluster.
QString PostgresServer::FreshCluster()
{
    // bin_ contains the version's folder, so another server version gives another key.
    const QByteArray key = QCryptographicHash::hash((bin_ + ClusterOptions.join(QLatin1Char(' '))).toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(12);
    const QDir clusters(QStringLiteral(VETLIS_HARNESS_CACHE));
    const QString fresh = clusters.filePath(QStringLiteral("postgres-") + QString::fromLatin1(key));
    if (QFileInfo::exists(fresh))
        return fresh;
    // Made in dir_, which Nobody can write to, so initdb needs no rights in the cache folder.
    const QString made = dir_.filePath(QStringLiteral("fresh"));
    if (!RunTool(QStringLiteral("initdb"), QStringList{QStringLiteral("-D"), made} + ClusterOptions, 120000))
        return {};
    // Beside its final place, because rename works only within one file system. The process id
    // keeps the copies of tests running at once apart.
    const QString placing = fresh + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    // Without a usable cache the cluster just made still serves this one server.
    if (!clusters.mkpath(QStringLiteral(".")) || !CopyFolder(made, placing))
        return made;
    // rename does not replace a folder that has something in it. The test that comes second
    // therefore fails here, drops its copy and uses the one already in place.
    if (std::rename(placing.toLocal8Bit().constData(), fresh.toLocal8Bit().constData()) != 0)
        QDir(placing).removeRecursively();
    return QFileInfo::exists(fresh) ? fresh : made;
}

PostgresServer::~PostgresServer()
{
    // This runs before the members are destroyed, so the server is ended while its folder and
    // process object still exist.
    if (running_)
        Kill();
}

QString PostgresServer::LogTail() const
{
    QFile log(dir_.filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // The log is appended to over restarts, so its end belongs to the latest run.
    return QString::fromLocal8Bit(log.readAll().right(2000));
}

bool PostgresServer::RunTool(const QString& tool, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    // Both streams end up in one text, which error_ quotes when the tool fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The tests' own working directory may be closed to Nobody.
    process.setWorkingDirectory(dir_.path());
    RunAsNobody(process);
    process.start(bin_ + QLatin1Char('/') + tool, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    error_ = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return false;
}

// The server itself rather than pg_ctl, which looks whether the server is up
// or gone only every tenth of a second: a test that kills its server and
// starts it again would wait for those looks each time.
bool PostgresServer::Start()
{
    if (running_) {
        error_ = QStringLiteral("postgres is running already");
        return false;
    }
    postmaster_ = std::make_unique<QProcess>();
    postmaster_->setWorkingDirectory(dir_.path());
    postmaster_->setStandardInputFile(QProcess::nullDevice());
    postmaster_->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier runs when a test starts the server again.
    postmaster_->setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    RunAsNobody(*postmaster_);
    const QString data = dir_.filePath(QStringLiteral("data"));
    // The socket's file name contains the port, so clients need the right port for the Unix socket
    // as well as for TCP.
    QStringList options{QStringLiteral("-D"), data, QStringLiteral("-k"), SocketFolder(), QStringLiteral("-p"),
                        QString::number(port_), QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1")};
    // Survives a crash of the server, whose writes the system still holds, but not a crash of the
    // machine.
    if (commits_ == Commits::Unsynced)
        options << QStringLiteral("-c") << QStringLiteral("fsync=off");
    postmaster_->start(bin_ + QStringLiteral("/postgres"), options);
    if (!postmaster_->waitForStarted(60000)) {
        error_ = QStringLiteral("postgres could not be run: ") + postmaster_->errorString();
        return false;
    }
    const QString pidFile = QDir(data).filePath(QStringLiteral("postmaster.pid"));
    QElapsedTimer clock;
    clock.start();
    // The process id changes with each start, so a file left by the run before does not end this
    // loop early.
    while (!ServerReady(pidFile, postmaster_->processId())) {
        // Doubles as the pause between looks.
        const bool ended = postmaster_->waitForFinished(5);
        if (ended || clock.elapsed() > 60000) {
            // Stop sets an error of its own when it fails; the line after this replaces it with
            // the reason for the failed start.
            if (!ended)
                Stop();
            error_ = QStringLiteral("postgres did not start: ") + LogTail();
            return false;
        }
    }
    running_ = true;
    return true;
}

// The data stays and only the port changes, so addresses obtained from Uri or TcpUri before no
// longer fit. End the server with Kill first, because Start refuses while running_ is set.
bool PostgresServer::StartOnAnotherPort()
{
    const int before = port_;
    while (port_ == before)
        port_ = FreePort();
    return Start();
}

// SIGQUIT is pg_ctl's immediate stop: the server ends its backends and goes,
// as a crash would leave the database.
bool PostgresServer::Stop()
{
    if (!postmaster_ || postmaster_->state() == QProcess::NotRunning) {
        error_ = QStringLiteral("postgres is not running");
        return false;
    }
    // A stopped process does not handle SIGQUIT until it is continued, so a frozen server would
    // let the wait below run out.
    Freeze(false);
    ::kill(static_cast<pid_t>(postmaster_->processId()), SIGQUIT);
    if (postmaster_->waitForFinished(60000))
        return true;
    error_ = QStringLiteral("postgres did not stop: ") + LogTail();
    return false;
}

// The postmaster first, so that it starts no process the signal misses.
bool PostgresServer::Freeze(bool frozen)
{
    // With nothing to signal, the result tells whether the wanted state is already the recorded
    // one.
    if (!postmaster_ || postmaster_->state() == QProcess::NotRunning || frozen == frozen_)
        return frozen == frozen_;
    const pid_t postmaster = static_cast<pid_t>(postmaster_->processId());
    const int signal = frozen ? SIGSTOP : SIGCONT;
    if (frozen)
        ::kill(postmaster, signal);
    // The backends and helper processes are direct children of the postmaster, so one pass
    // comparing parent ids finds them.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this look; it is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        // Cut after the last bracket: "812 (postgres) S 790 ..." leaves "S 790 ...", so field 0 is
        // the state and field 1 the parent, 790.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == postmaster)
            ::kill(pid, signal);
    }
    // Thawing goes in the reverse order, with the postmaster last.
    if (!frozen)
        ::kill(postmaster, signal);
    frozen_ = frozen;
    return true;
}

bool PostgresServer::Kill()
{
    const bool stopped = Stop();
    // Cleared only when Stop succeeded; otherwise Start keeps refusing.
    running_ = running_ && !stopped;
    return stopped;
}

QString PostgresServer::Uri(const QString& database, const QString& user) const
{
    // The host is empty before the path and given as a folder in the query, which makes libpq use
    // the Unix socket there.
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4").arg(database, SocketFolder()).arg(port_).arg(user);
}

QString PostgresServer::TcpUri(const QString& user, const QString& password, const QString& database) const
{
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4").arg(user, password).arg(port_).arg(database);
}

QString PostgresServer::CreateDatabase(const QString& prefix)
{
    // The counter rises on each call, even a failed one, so equal prefixes still give different
    // names. The name is put into the statement unquoted and the server folds it to lower case, so
    // prefix must be a plain lower-case identifier.
    const QString name = QStringLiteral("%1_%2").arg(prefix).arg(++databases_);
    return Sql(QStringLiteral("CREATE DATABASE %1").arg(name)).isEmpty() ? name : QString();
}

// Returns an empty string on success, otherwise the error of the connection or the script. error_
// is not touched.
QString PostgresServer::Sql(const QString& statements, const QString& database) const
{
    DatabaseConnection connection;
    if (const QString error = connection.Open(Uri(database)); !error.isEmpty())
        return error;
    const StatementResult done = connection.RunScript(statements.toUtf8().constData());
    return done.Done() ? QString() : done.Error();
}

QStringList PostgresServer::Column(const QString& query, const QString& database) const
{
    QStringList values;
    // A row without columns adds an empty string, so the list has one entry per row.
    for (const QStringList& row : Rows(query, database))
        values.append(row.value(0));
    return values;
}

QList<QStringList> PostgresServer::Rows(const QString& query, const QString& database) const
{
    QList<QStringList> rows;
    DatabaseConnection connection;
    // A failed connection gives an empty list, just like a query that finds no rows; use Sql where
    // the error matters.
    if (!connection.Open(Uri(database)).isEmpty())
        return rows;
    const StatementResult result = connection.Run(query.toUtf8().constData());
    for (int i = 0; i < result.Rows(); ++i) {
        QStringList row;
        for (int column = 0; column < result.Columns(); ++column)
            row.append(result.Text(i, column));
        rows.append(row);
    }
    return rows;
}

} // namespace vetlis::test
