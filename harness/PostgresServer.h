#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace vetlis::test {

// A PostgreSQL server of the test's own: a new cluster in a temporary folder,
// copied from one made once per build (so every server of a build has the
// same system identifier: a test's spool folder must be its own),
// listening on a private socket folder and a free port of 127.0.0.1, run as
// "nobody" when the test runs as root (the server refuses root), stopped and
// removed when the object goes. Local socket connections are trusted; TCP
// connections need a password.
class PostgresServer {
public:
    // Whether a commit waits for the disk. The tests kill the server, never
    // the machine under it, and what a killed server wrote the system still
    // has: they need no sync. A benchmark measures the server as a site runs it.
    enum class Commits { Unsynced, Synced };

    explicit PostgresServer(Commits commits = Commits::Unsynced);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Why the server did not come up; empty when it runs.
    const QString& Error() const { return error_; }

    // Through the socket folder, as the superuser unless user says otherwise.
    QString Uri(const QString& database = QStringLiteral("postgres"),
                const QString& user = QStringLiteral("postgres")) const;
    // Through TCP with a password.
    QString TcpUri(const QString& user, const QString& password, const QString& database) const;
    QString SocketFolder() const { return dir_.filePath(QStringLiteral("socket")); }
    int Port() const { return port_; }

    // The superuser's statements, for setting up roles and databases; the
    // server's reason when one fails.
    QString Sql(const QString& statements, const QString& database = QStringLiteral("postgres")) const;
    // A new, empty database named prefix_N, so that no test sees another's
    // rows; its name, or nothing when it could not be made.
    QString CreateDatabase(const QString& prefix);
    // One query's rows, every field as text ("" for NULL).
    QList<QStringList> Rows(const QString& query, const QString& database = QStringLiteral("postgres")) const;
    // The first field of every row.
    QStringList Column(const QString& query, const QString& database = QStringLiteral("postgres")) const;

    // As pg_ctl stop -m immediate: as a crash or a pulled cable would leave it.
    bool Kill();
    bool Start();
    // After Kill: up again on a port newly chosen, as a server moved elsewhere.
    bool StartOnAnotherPort();
    // Every process of the server stopped (SIGSTOP) or let go on (SIGCONT),
    // as a hung machine or a paused virtual machine leaves it: its sockets
    // stay open, take what is sent and answer nothing. Let go on before the
    // server stops.
    bool Freeze(bool frozen);

private:
    int databases_ = 0;
    QString FreshCluster();
    bool RunTool(const QString& tool, const QStringList& arguments, int timeoutMs);
    bool Stop();
    QString LogTail() const;

    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    Commits commits_;
    std::unique_ptr<QProcess> postmaster_;
    bool running_ = false;
    bool frozen_ = false;
    QString error_;
};

} // namespace vetlis::test
