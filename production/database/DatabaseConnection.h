#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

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

    StatementResult(Status status, QString error, pg_result* rows);
    ~StatementResult();
    StatementResult(StatementResult&&) noexcept;
    StatementResult& operator=(StatementResult&&) noexcept;

    Status What() const { return status_; }
    bool Done() const { return status_ == Status::Done; }
    const QString& Error() const { return error_; }
    int Rows() const;
    int Columns() const;
    bool IsNull(int row, int column) const;
    QString Text(int row, int column) const;

private:
    Status status_;
    QString error_;
    pg_result* rows_;
};

// One libpq connection. Not for two threads at once: its owner serialises.
class DatabaseConnection {
public:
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
    // NULL), never spliced into the statement.
    StatementResult Run(const char* statement, const QList<QByteArray>& parameters = {});
    // Statements without parameters, several at once.
    StatementResult RunScript(const char* statements);

private:
    QString Prepared();
    StatementResult Judge(pg_result* result);
    QString ConnectionError() const;

    pg_conn* connection_ = nullptr;
    QString text_;
};

} // namespace vetlis
