#include "DatabaseConnection.h"

#include "ConnectionText.h"
#include "Libpq.h"

#include "platform/SocketWait.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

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
// The server's side of a TCP connection, so that a station cut off (a power
// cut, a pulled cable) leaves no session holding its locks for the hours of
// the system's keep-alive. Best effort: a server on a system without one of
// them says so, and the station goes on.
const char* const ServerKeepalives = "SET tcp_keepalives_idle = 5; SET tcp_keepalives_interval = 2; "
                                     "SET tcp_keepalives_count = 3; SET tcp_user_timeout = 10000";

// Notices (a shutdown's warning among them) are the server's small talk;
// libpq would print them on stderr.
void IgnoreNotice(void*, const char*) {}

QString Words(const char* text)
{
    return QString::fromUtf8(text).trimmed();
}

// Loaded by the first connection; a StatementResult exists only once it is.
const Libpq& Pq()
{
    QString error;
    return *LoadedLibpq(error);
}

QString Seconds(std::chrono::milliseconds length)
{
    return QString::number(static_cast<double>(length.count()) / 1000.0, 'g', 3);
}

// A cancel reaches the server on a connection of its own, and PQcancel waits
// for the server to close it: a frozen server would hold the station in that
// wait too. It is sent from a thread of its own, which ends when the server
// answers or the process does.
void SendCancel(pg_cancel* cancel)
{
    if (cancel == nullptr)
        return;
    std::thread([cancel] {
        char reason[256];
        Pq().cancel(cancel, reason, sizeof reason);
        Pq().freeCancel(cancel);
    }).detach();
}

} // namespace

StatementResult::StatementResult(Status status, QString error, pg_result* rows)
    : status_(status), error_(std::move(error)), rows_(rows)
{
}

StatementResult::~StatementResult()
{
    if (rows_ != nullptr)
        Pq().clear(rows_);
}

StatementResult::StatementResult(StatementResult&& other) noexcept
    : status_(other.status_), error_(std::move(other.error_)), rows_(std::exchange(other.rows_, nullptr)),
      unanswered_(other.unanswered_)
{
}

StatementResult& StatementResult::operator=(StatementResult&& other) noexcept
{
    std::swap(status_, other.status_);
    std::swap(error_, other.error_);
    std::swap(rows_, other.rows_);
    std::swap(unanswered_, other.unanswered_);
    return *this;
}

int StatementResult::Rows() const
{
    return rows_ != nullptr ? Pq().ntuples(rows_) : 0;
}

int StatementResult::Columns() const
{
    return rows_ != nullptr ? Pq().nfields(rows_) : 0;
}

bool StatementResult::IsNull(int row, int column) const
{
    return rows_ == nullptr || Pq().getisnull(rows_, row, column) != 0;
}

QString StatementResult::Text(int row, int column) const
{
    return IsNull(row, column) ? QString() : QString::fromUtf8(Pq().getvalue(rows_, row, column));
}

DatabaseConnection::~DatabaseConnection()
{
    if (connection_ != nullptr)
        Pq().finish(connection_);
}

QString DatabaseConnection::Open(const QString& connection)
{
    // A host that never answers must not hold a station for minutes: a time
    // to connect and TCP keep-alives unless the person gave their own. The
    // connection text comes last, so what it says wins.
    text_ = connection;
    if (const QString problem = ConnectionTextProblem(connection); !problem.isEmpty())
        return QStringLiteral("not understood as a database: %1").arg(problem);
    keywords_ = {"fallback_application_name", "keepalives_idle", "keepalives_interval", "keepalives_count",
                 "tcp_user_timeout"};
    values_ = {"vetlis", "5", "2", "3", "10000"};
    if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
        keywords_.push_back("connect_timeout");
        values_.push_back("5");
    }
    keywords_.push_back("dbname");
    values_.push_back(connection.trimmed().toUtf8());
    return Connect();
}

QString DatabaseConnection::Reconnect()
{
    if (keywords_.empty())
        return QStringLiteral("not connected");
    return Connect();
}

// Connects without blocking, so that the tool's limit and a stop end the try
// as they end a statement: libpq's own connect_timeout is only kept by its
// blocking connect.
QString DatabaseConnection::Connect()
{
    Abandon();
    const Libpq& pq = Pq();
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (std::size_t i = 0; i < keywords_.size(); ++i) {
        keywords.push_back(keywords_[i].constData());
        values.push_back(values_[i].constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    connection_ = pq.connectStartParams(keywords.data(), values.data(), 1);
    if (connection_ == nullptr)
        return QStringLiteral("out of memory");
    pq.setNoticeProcessor(connection_, IgnoreNotice, nullptr);
    const std::chrono::milliseconds limit = ConnectLimit();
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (pq.status(connection_) != CONNECTION_BAD && polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
        QString failure;
        if (!WaitForSocket(polled == PGRES_POLLING_WRITING, start, limit, failure)) {
            Abandon();
            return WithoutPasswords(failure, text_);
        }
        polled = pq.connectPoll(connection_);
    }
    if (!Connected())
        return ConnectionError();
    // Sent without blocking too: a server that takes no more bytes holds no station.
    pq.setnonblocking(connection_, 1);
    return Prepared();
}

// libpq's connect_timeout as the text, the environment or this tool set it;
// 0 or none waits for as long as the system does (a stop still ends it).
std::chrono::milliseconds DatabaseConnection::ConnectLimit() const
{
    const Libpq& pq = Pq();
    std::chrono::milliseconds limit = std::chrono::milliseconds::max() / 2;
    PQconninfoOption* options = pq.conninfo(connection_);
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option)
        if (QByteArray(option->keyword) == "connect_timeout" && option->val != nullptr) {
            bool number = false;
            const int seconds = QByteArray(option->val).trimmed().toInt(&number);
            // As libpq takes it: a time-out below two seconds is two.
            if (number && seconds > 0)
                limit = std::chrono::seconds(std::max(seconds, 2));
        }
    pq.conninfoFree(options);
    return limit;
}

// Set per session, not in the connection's options, which a pooler refuses.
QString DatabaseConnection::Prepared()
{
    if (!Connected())
        return ConnectionError();
    const StatementResult set = RunScript(Timeouts);
    if (!set.Done())
        return set.Error();
    if (const StatementResult kept = RunScript(ServerKeepalives); !kept.Done() && !Connected())
        return kept.Error();
    return {};
}

bool DatabaseConnection::Connected() const
{
    return connection_ != nullptr && Pq().status(connection_) == CONNECTION_OK;
}

void DatabaseConnection::StopWaiting()
{
    Clock::rep none = 0;
    stoppedAt_.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    stop_.Request();
}

DatabaseConnection::Clock::time_point DatabaseConnection::Deadline(Clock::time_point start, std::chrono::milliseconds limit) const
{
    Clock::time_point deadline = start + limit;
    if (const Clock::rep stopped = stoppedAt_.load(); stopped != 0)
        deadline = std::min(deadline, std::max(start, Clock::time_point(Clock::duration(stopped))) + StopGrace);
    return deadline;
}

bool DatabaseConnection::WaitForSocket(bool forWriting, Clock::time_point start, std::chrono::milliseconds limit,
                                       QString& failure)
{
    while (true) {
        const bool stopping = stoppedAt_.load() != 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline(start, limit) - Clock::now());
        if (left.count() <= 0) {
            failure = stopping ? QStringLiteral("stopped while waiting for the database")
                               : QStringLiteral("timeout: the database did not answer within %1 s").arg(Seconds(limit));
            return false;
        }
        // Once the stop is known the deadline says it all: its wake stays ready.
        switch (platform::WaitForSocket(Pq().socket(connection_), forWriting, stopping ? -1 : stop_.WakeHandle(), left)) {
        case platform::SocketWait::Ready: return true;
        case platform::SocketWait::Woken:
        case platform::SocketWait::TimedOut: break;
        case platform::SocketWait::Failed:
            failure = ConnectionError();
            if (failure.isEmpty())
                failure = QStringLiteral("the connection to the database broke");
            return false;
        }
    }
}

// The backend may be frozen mid-statement: the cancel asks it to let go of
// its locks once it runs again, and the connection is never used again.
void DatabaseConnection::Abandon()
{
    if (connection_ == nullptr)
        return;
    const Libpq& pq = Pq();
    if (pq.status(connection_) == CONNECTION_OK && pq.isBusy(connection_) != 0)
        SendCancel(pq.getCancel(connection_));
    pq.finish(connection_);
    connection_ = nullptr;
}

QString DatabaseConnection::ConnectionError() const
{
    if (connection_ == nullptr)
        return QStringLiteral("not connected");
    // libpq and the server may quote the connection text back, a database
    // named by a whole URI among it.
    return WithoutPasswords(Words(Pq().errorMessage(connection_)), text_);
}

// What PQexec does, within the limit: sends, then takes every result and
// keeps the last, which after an error is the error.
pg_result* DatabaseConnection::Exchange(bool sent, Clock::time_point start, std::chrono::milliseconds limit,
                                        QString& failure, bool& unanswered)
{
    const Libpq& pq = Pq();
    if (!sent) {
        failure = ConnectionError();
        return nullptr;
    }
    for (int flushed = pq.flush(connection_); flushed != 0; flushed = pq.flush(connection_))
        if (flushed < 0 || !WaitForSocket(true, start, limit, failure)) {
            if (flushed < 0)
                failure = ConnectionError();
            unanswered = flushed >= 0;
            Abandon();
            return nullptr;
        }
    pg_result* last = nullptr;
    while (true) {
        while (pq.isBusy(connection_) != 0) {
            if (!WaitForSocket(false, start, limit, failure)) {
                if (last != nullptr)
                    pq.clear(last);
                unanswered = true;
                Abandon();
                return nullptr;
            }
            // A broken line leaves libpq an error result to give.
            if (pq.consumeInput(connection_) == 0)
                break;
        }
        pg_result* result = pq.getResult(connection_);
        if (result == nullptr)
            return last;
        if (last != nullptr)
            pq.clear(last);
        last = result;
    }
}

StatementResult DatabaseConnection::Run(const char* statement, const QList<QByteArray>& parameters,
                                        std::chrono::milliseconds limit)
{
    if (!Connected())
        return {StatementResult::Status::Away, ConnectionError(), nullptr};
    std::vector<const char*> values;
    values.reserve(static_cast<std::size_t>(parameters.size()));
    for (const QByteArray& parameter : parameters)
        values.push_back(parameter.isNull() ? nullptr : parameter.constData());
    const Clock::time_point start = Clock::now();
    const bool sent = Pq().sendQueryParams(connection_, statement, static_cast<int>(values.size()), nullptr,
                                           values.data(), nullptr, nullptr, 0) != 0;
    return Answered(sent, start, limit);
}

StatementResult DatabaseConnection::RunScript(const char* statements, std::chrono::milliseconds limit)
{
    if (!Connected())
        return {StatementResult::Status::Away, ConnectionError(), nullptr};
    const Clock::time_point start = Clock::now();
    const bool sent = Pq().sendQuery(connection_, statements) != 0;
    return Answered(sent, start, limit);
}

StatementResult DatabaseConnection::Answered(bool sent, Clock::time_point start, std::chrono::milliseconds limit)
{
    QString failure;
    bool unanswered = false;
    pg_result* result = Exchange(sent, start, limit, failure, unanswered);
    StatementResult judged = Judge(result, failure);
    if (unanswered)
        judged.SetUnanswered();
    return judged;
}

StatementResult DatabaseConnection::Judge(pg_result* result, const QString& failure)
{
    const Libpq& pq = Pq();
    const ExecStatusType status = result != nullptr ? pq.resultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {StatementResult::Status::Done, {}, result};
    const char* sqlState = result != nullptr ? pq.resultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString error = result != nullptr ? Words(pq.resultErrorMessage(result)) : WithoutPasswords(failure, text_);
    error = error.isEmpty() ? ConnectionError() : WithoutPasswords(error, text_);
    // Every error the server sends has a state; one without was made by
    // libpq itself or by the limit, which means the line to the server broke.
    const bool away = !Connected() || sqlState == nullptr || ServerAway(sqlState);
    if (result != nullptr)
        pq.clear(result);
    return {away ? StatementResult::Status::Away : StatementResult::Status::Failed, error, nullptr};
}

} // namespace vetlis
