/*
 * Reports how one number space stands and carries out two repairs on the shared tables. Each
 * function opens its own DatabaseConnection and returns an empty string on success or the reason
 * as text, leaving its results in the reference parameters. ReadNumberSpace reads the space, its
 * counts and its open reservations in one read-only transaction. UpgradeTables leaves the locking
 * and changing to PrepareSchema, and CloseReservation rests on a single conditional UPDATE.
 */
#include "NumberSpaceReport.h"

#include "DatabaseConnection.h"
#include "DatabaseSchema.h"

namespace vetlis {

// Four digits is a minimum, not a limit: 16 gives 0x0010 and 70000 gives 0x11170.
QString SerialAddressText(qulonglong address)
{
    return QStringLiteral("0x%1").arg(address, 4, 16, QLatin1Char('0'));
}

// Pass a fresh report: the unfinished reservations are appended, and a failure part-way leaves the
// fields read so far filled in.
QString ReadNumberSpace(const QString& connection, const QString& numberSpace, NumberSpaceReport& report)
{
    DatabaseConnection database;
    if (const QString error = database.Open(connection); !error.isEmpty())
        return error;
    const QString missing = QStringLiteral("there is no number space \"%1\" in the database").arg(numberSpace);
    bool present = false;
    if (const StatementResult found = SchemaPresent(database, present); !found.Done())
        return found.Error();
    // Without the tables the SELECT below would fail with a server error, so the plainer answer is
    // given first.
    if (!present)
        return missing;
    // One snapshot for the three reads, so the counts agree with each other.
    if (const StatementResult begun = database.RunScript("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        !begun.Done())
        return begun.Error();
    const QByteArray space = numberSpace.toUtf8();
    // The layout's columns are read by name from the row as a whole: tables
    // of an earlier version, not upgraded yet, have none.
    const StatementResult next = database.Run(
        "SELECT next_number::text, to_jsonb(s) ->> 'serial_address', "
        "to_jsonb(s) ->> 'serial_length', to_jsonb(s) ->> 'serial_byte_order', to_jsonb(s) ->> 'image_crc32' "
        "FROM vetlis_number_spaces s WHERE name = $1",
        {space});
    if (!next.Done())
        return next.Error();
    if (next.Rows() == 0)
        return missing;
    report.Next = next.Text(0, 0);
    // Address 0 is a valid place for the number, so a missing layout has to be told by the null;
    // converted, it would show as 0x0000.
    if (!next.IsNull(0, 1))
        report.SerialAddress = SerialAddressText(next.Text(0, 1).toULongLong());
    report.SerialLength = next.Text(0, 2);
    report.ByteOrder = next.Text(0, 3);
    report.ImageCrc = next.Text(0, 4);
    // An open row has a null result, so neither the = nor the <> test counts it. With six ok, two
    // write errors, one unknown and one open, Reserved is 10, Passed 6, Failed 3 and Unknown 1.
    const StatementResult counts = database.Run(
        "SELECT count(*) FILTER (WHERE serial IS NOT NULL), count(*) FILTER (WHERE serial IS NOT NULL AND result = 'ok'), "
        "count(*) FILTER (WHERE serial IS NOT NULL AND result <> 'ok'), "
        "count(*) FILTER (WHERE serial IS NOT NULL AND result = 'unknown'), "
        "count(*) FILTER (WHERE serial IS NULL), count(*) FILTER (WHERE serial IS NULL AND result = 'ok') "
        "FROM vetlis_chips WHERE number_space = $1",
        {space});
    if (!counts.Done())
        return counts.Error();
    report.Reserved = counts.Text(0, 0).toLongLong();
    report.Passed = counts.Text(0, 1).toLongLong();
    report.Failed = counts.Text(0, 2).toLongLong();
    report.Unknown = counts.Text(0, 3).toLongLong();
    report.Unnumbered = counts.Text(0, 4).toLongLong();
    report.UnnumberedPassed = counts.Text(0, 5).toLongLong();
    // Inside the transaction now() stands still, so the ages are all measured to the same instant;
    // 90.7 seconds is given as 90.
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

QString UpgradeTables(const QString& connection, int& version)
{
    DatabaseConnection database;
    if (const QString error = database.Open(connection); !error.isEmpty())
        return error;
    if (const StatementResult prepared = PrepareSchema(database); !prepared.Done())
        return prepared.Error();
    // Read back after the commit, so version is what the database holds; it stays untouched when a
    // step before failed.
    const StatementResult found = database.Run("SELECT max(version) FROM vetlis_schema");
    if (!found.Done())
        return found.Error();
    version = found.Text(0, 0).toInt();
    return {};
}

QString CloseReservation(const QString& connection, const QString& numberSpace, const QString& serial, bool& closed)
{
    closed = false;
    DatabaseConnection database;
    if (const QString error = database.Open(connection); !error.isEmpty())
        return error;
    // The test for a null result sits in the UPDATE itself, so an outcome that a station records
    // meanwhile is not overwritten. An unknown number, or one with an outcome, gives no row:
    // closed stays false and no error is returned.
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
