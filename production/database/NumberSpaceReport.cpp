#include "NumberSpaceReport.h"

#include "DatabaseConnection.h"
#include "DatabaseSchema.h"

namespace vetlis {

QString ReadNumberSpace(const QString& connection, const QString& numberSpace, NumberSpaceReport& report)
{
    DatabaseConnection database;
    if (const QString error = database.Open(connection); !error.isEmpty())
        return error;
    const QString missing = QStringLiteral("there is no number space \"%1\" in the database").arg(numberSpace);
    bool present = false;
    if (const StatementResult found = SchemaPresent(database, present); !found.Done())
        return found.Error();
    if (!present)
        return missing;
    // One snapshot for the three reads, so the counts agree with each other.
    if (const StatementResult begun = database.RunScript("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        !begun.Done())
        return begun.Error();
    const QByteArray space = numberSpace.toUtf8();
    const StatementResult next =
        database.Run("SELECT next_number::text FROM vetlis_number_spaces WHERE name = $1", {space});
    if (!next.Done())
        return next.Error();
    if (next.Rows() == 0)
        return missing;
    report.Next = next.Text(0, 0);
    const StatementResult counts = database.Run(
        "SELECT count(*), count(*) FILTER (WHERE result = 'ok'), "
        "count(*) FILTER (WHERE result IS NOT NULL AND result <> 'ok'), count(*) FILTER (WHERE result = 'unknown') "
        "FROM vetlis_chips WHERE number_space = $1 AND serial IS NOT NULL",
        {space});
    if (!counts.Done())
        return counts.Error();
    report.Reserved = counts.Text(0, 0).toLongLong();
    report.Passed = counts.Text(0, 1).toLongLong();
    report.Failed = counts.Text(0, 2).toLongLong();
    report.Unknown = counts.Text(0, 3).toLongLong();
    const StatementResult open = database.Run(
        "SELECT serial::text, station_host, port, programmer, "
        "to_char(reserved_at, 'YYYY-MM-DD HH24:MI:SS TZH:TZM'), "
        "floor(extract(epoch FROM now() - reserved_at))::bigint FROM vetlis_chips "
        "WHERE number_space = $1 AND serial IS NOT NULL AND result IS NULL ORDER BY serial",
        {space});
    if (!open.Done())
        return open.Error();
    for (int i = 0; i < open.Rows(); ++i)
        report.Unfinished.push_back({open.Text(i, 0), open.Text(i, 1), open.Text(i, 2), open.Text(i, 3), open.Text(i, 4),
                                     open.Text(i, 5).toLongLong()});
    database.RunScript("COMMIT");
    return {};
}

QString CloseReservation(const QString& connection, const QString& numberSpace, const QString& serial, bool& closed)
{
    closed = false;
    DatabaseConnection database;
    if (const QString error = database.Open(connection); !error.isEmpty())
        return error;
    const StatementResult updated = database.Run(
        "UPDATE vetlis_chips SET result = 'unknown', finished_at = now() "
        "WHERE number_space = $1 AND serial = $2::numeric AND result IS NULL RETURNING serial::text",
        {numberSpace.toUtf8(), serial.toUtf8()});
    if (!updated.Done())
        return updated.Error();
    closed = updated.Rows() == 1;
    return {};
}

} // namespace vetlis
