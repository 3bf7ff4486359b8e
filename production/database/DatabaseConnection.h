#pragma once

#include "platform/StopRequest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vetlis {

// The answer to one statement: its rows as text, or why there are none.
class StatementResult {
public:
    enum class Status {
        Done,
        Away,     // the server cannot be reached now (or asked to be asked again)
        Failed,   // the server refused the statement: rights, a broken schema
    };

    // rows: libpq's result, which this object frees.
    StatementResult(Status status, QString error, pg_result* rows);
    ~StatementResult();
    StatementResult(StatementResult&&) noexcept;
    StatementResult& operator=(StatementResult&&) noexcept;

    Status What() const { return status_; }
    bool Done() const { return status_ == Status::Done; }
    // Away because the server said nothing within the limit, or a stop came
    // first: asking again at once would only wait again.
    bool Unanswered() const { return unanswered_; }
    void SetUnanswered() { unanswered_ = true; }
    const QString& Error() const { return error_; }
    int Rows() const;
    int Columns() const;
    bool IsNull(int row, int column) const;
    QString Text(int row, int column) const;

private:
    Status status_;
    QString error_;
    pg_result* rows_;
    bool unanswered_ = false;
};

// One libpq connection. Not for two threads at once: its owner serialises;
// StopWaiting alone may come from any thread.
//
// Every exchange with the server has a limit of the tool's own: a server or
// backend that is frozen (stopped, swapped out, behind a dead link that still
// takes packets) answers nothing, and neither its statement timeout nor TCP
// can end the wait. At the limit the statement is cancelled, the connection
// given up, and the caller hears that the database is away.
class DatabaseConnection {
public:
    // How long one statement may take: more than the session's
    // statement_timeout, so that the server's own reason comes first.
    static constexpr std::chrono::milliseconds StatementLimit{7000};
    // How long an exchange may still take once a stop was asked for.
    static constexpr std::chrono::milliseconds StopGrace{500};

    DatabaseConnection() = default;
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // Connects with the connection text (a URI or key=value pairs) within a
    // few seconds unless the text or the environment gives its own time-out.
    // libpq's reason when it cannot, every password in it masked; a text
    // libpq cannot read is refused without a try.
    QString Open(const QString& connection);
    // Connects again with the same settings; libpq's reason when it cannot.
    // Either way the session gives up a lock or a statement after a few
    // seconds (the server's error then counts as Away).
    QString Reconnect();
    bool Connected() const;

    // One statement with its parameters bound as text (a null QByteArray is
    // NULL), never spliced into the statement, answered within limit.
    StatementResult Run(const char* statement, const QList<QByteArray>& parameters = {},
                        std::chrono::milliseconds limit = StatementLimit);
    // Statements without parameters, several at once.
    StatementResult RunScript(const char* statements, std::chrono::milliseconds limit = StatementLimit);

    // The work this connection serves is stopping: the exchange under way and
    // every later one wait StopGrace at most, whatever the server does.
    // Safe from any thread.
    void StopWaiting();

private:
    using Clock = std::chrono::steady_clock;

    QString Connect();
    QString Prepared();
    pg_result* Exchange(bool sent, Clock::time_point start, std::chrono::milliseconds limit, QString& failure,
                        bool& unanswered);
    bool WaitForSocket(bool forWriting, Clock::time_point start, std::chrono::milliseconds limit, QString& failure);
    Clock::time_point Deadline(Clock::time_point start, std::chrono::milliseconds limit) const;
    void Abandon();
    // The answer to what was just sent (sent: whether it went out), judged.
    StatementResult Answered(bool sent, Clock::time_point start, std::chrono::milliseconds limit);
    StatementResult Judge(pg_result* result, const QString& failure);
    QString ConnectionError() const;
    std::chrono::milliseconds ConnectLimit() const;

    pg_conn* connection_ = nullptr;
    QString text_;
    // What Open gave libpq, kept for Reconnect.
    std::vector<QByteArray> keywords_;
    std::vector<QByteArray> values_;
    platform::StopRequest stop_;
    std::atomic<Clock::rep> stoppedAt_ = 0;
};

} // namespace vetlis
