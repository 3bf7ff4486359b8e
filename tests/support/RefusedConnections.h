#pragma once

// The three ways a database refuses a station, shared by the tests of the
// records and of the command line: a wrong password, a host that never
// answers, a role without the right to create tables.

#include "PostgresServer.h"
#include "SilentListener.h"

#include <QString>
#include <QTest>

namespace vetlis::test {

// The columns "what" (the way) and "reason" (words the refusal is said in), one row each.
inline void AddRefusedConnectionRows()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << "password" << "password authentication failed";
    QTest::newRow("host that does not answer") << "silent" << "timeout";
    QTest::newRow("no right to create tables") << "rights" << "permission denied";
}

// A connection to database refused the way what says, for a new role whose
// password is right; wrong is the password given instead for "password".
// Empty when the role could not be made.
inline QString RefusedConnection(PostgresServer& server, const QString& what, const QString& database,
                                 const SilentListener& silent, const QString& right, const QString& wrong)
{
    const QString role = QStringLiteral("refused_") + database;
    if (!server.Sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, right)).isEmpty())
        return {};
    if (what == QLatin1String("password"))
        return server.TcpUri(role, wrong, database);
    if (what == QLatin1String("silent"))
        return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4").arg(role, right).arg(silent.Port()).arg(database);
    return server.TcpUri(role, right, database);
}

} // namespace vetlis::test
