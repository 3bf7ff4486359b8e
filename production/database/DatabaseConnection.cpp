#include "DatabaseConnection.h"

#include "ConnectionText.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace vetlis {

namespace {

// The server said so: worth asking again later.
bool ServerAway(const char* sqlState)
{
    const QByteArray state(sqlState);
    return state.startsWith("08")                                        // connection exception
        || state == "57P01" || state == "57P02" || state == "57P03"     // shut down, crashed, starting
        || state == "53300"                                              // too many connections
        || state == "40001" || state == "40P01"                          // serialisation, deadlock
        || state == "55P03" || state == "57014";                         // lock or statement timeout
}

// A station holds no lock for long and sends no long statement: a number
// space held by someone else (a DBA's SELECT ... FOR UPDATE) or a frozen
// backend is given up on within seconds, and the station says it waits,
// instead of stalling the line without a word.
const char* const Timeouts = "SET lock_timeout = '2s'; SET statement_timeout = '5s'";

// Notices (a shutdown's warning among them) are the server's small talk;
// libpq would print them on stderr.
void IgnoreNotice(void*, const char*) {}

QString Words(const char* text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

StatementResult::StatementResult(Status status, QString error, pg_result* rows)
    : status_(status), error_(std::move(error)), rows_(rows)
{
}

StatementResult::~StatementResult()
{
    if (rows_ != nullptr)
        PQclear(rows_);
}

StatementResult::StatementResult(StatementResult&& other) noexcept
    : status_(other.status_), error_(std::move(other.error_)), rows_(std::exchange(other.rows_, nullptr))
{
}

StatementResult& StatementResult::operator=(StatementResult&& other) noexcept
{
    std::swap(status_, other.status_);
    std::swap(error_, other.error_);
    std::swap(rows_, other.rows_);
    return *this;
}

int StatementResult::Rows() const
{
    return rows_ != nullptr ? PQntuples(rows_) : 0;
}

int StatementResult::Columns() const
{
    return rows_ != nullptr ? PQnfields(rows_) : 0;
}

bool StatementResult::IsNull(int row, int column) const
{
    return rows_ == nullptr || PQgetisnull(rows_, row, column) != 0;
}

QString StatementResult::Text(int row, int column) const
{
    return IsNull(row, column) ? QString() : QString::fromUtf8(PQgetvalue(rows_, row, column));
}

DatabaseConnection::~DatabaseConnection()
{
    if (connection_ != nullptr)
        PQfinish(connection_);
}

QString DatabaseConnection::Open(const QString& connection)
{
    // A host that never answers must not hold a station for minutes: a time
    // to connect and TCP keep-alives unless the person gave their own. The
    // connection text comes last, so what it says wins.
    text_ = connection;
    if (const QString problem = ConnectionTextProblem(connection); !problem.isEmpty())
        return QStringLiteral("not understood as a database: %1").arg(problem);
    std::vector<const char*> keywords = {"fallback_application_name", "keepalives_idle", "keepalives_interval",
                                         "keepalives_count", "tcp_user_timeout"};
    std::vector<const char*> values = {"vetlis", "5", "2", "3", "10000"};
    if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
        keywords.push_back("connect_timeout");
        values.push_back("5");
    }
    const QByteArray text = connection.trimmed().toUtf8();
    keywords.push_back("dbname");
    values.push_back(text.constData());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    if (connection_ != nullptr)
        PQfinish(connection_);
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (connection_ != nullptr)
        PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
    return Prepared();
}

QString DatabaseConnection::Reconnect()
{
    if (connection_ == nullptr)
        return QStringLiteral("not connected");
    PQreset(connection_);
    return Prepared();
}

// Set per session, not in the connection's options, which a pooler refuses.
QString DatabaseConnection::Prepared()
{
    if (!Connected())
        return ConnectionError();
    const StatementResult set = RunScript(Timeouts);
    return set.Done() ? QString() : set.Error();
}

bool DatabaseConnection::Connected() const
{
    return connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK;
}

QString DatabaseConnection::ConnectionError() const
{
    if (connection_ == nullptr)
        return QStringLiteral("out of memory");
    // libpq and the server may quote the connection text back, a database
    // named by a whole URI among it.
    return WithoutPasswords(Words(PQerrorMessage(connection_)), text_);
}

StatementResult DatabaseConnection::Run(const char* statement, const QList<QByteArray>& parameters)
{
    if (!Connected())
        return {StatementResult::Status::Away, ConnectionError(), nullptr};
    std::vector<const char*> values;
    values.reserve(static_cast<std::size_t>(parameters.size()));
    for (const QByteArray& parameter : parameters)
        values.push_back(parameter.isNull() ? nullptr : parameter.constData());
    return Judge(PQexecParams(connection_, statement, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0));
}

StatementResult DatabaseConnection::RunScript(const char* statements)
{
    if (!Connected())
        return {StatementResult::Status::Away, ConnectionError(), nullptr};
    return Judge(PQexec(connection_, statements));
}

StatementResult DatabaseConnection::Judge(pg_result* result)
{
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {StatementResult::Status::Done, {}, result};
    const char* sqlState = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString error = result != nullptr ? Words(PQresultErrorMessage(result)) : QString();
    error = error.isEmpty() ? ConnectionError() : WithoutPasswords(error, text_);
    // Every error the server sends has a state; one without was made by
    // libpq itself, which means the line to the server broke.
    const bool away = !Connected() || sqlState == nullptr || ServerAway(sqlState);
    if (result != nullptr)
        PQclear(result);
    return {away ? StatementResult::Status::Away : StatementResult::Status::Failed, error, nullptr};
}

} // namespace vetlis
