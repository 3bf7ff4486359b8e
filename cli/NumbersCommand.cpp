/*
 * Answers the numbers command, which reports on a number space of the database, closes one open
 * serial number or upgrades the tables. RunNumbers picks one of these jobs and returns the exit
 * code; closing and upgrading take the place of the report. For the report, ReadNumberSpace fills
 * a NumberSpaceReport, whose fields are set out as text and printed in one go. The database calls
 * return their failure as a text, empty on success, which goes to standard error and ends the
 * command with 4.
 */
#include "NumbersCommand.h"

#include "Print.h"
#include "production/database/NumberSpaceReport.h"

#include <algorithm>
#include <cstdio>

namespace vetlis {

namespace {

// Kept apart from ExitDatabase so that a script can tell a number that was not open from a
// database that failed.
constexpr int ExitNotOpen = 2;
constexpr int ExitDatabase = 4;

// Names come from the database, written by any station or by hand: a control
// character in one (an escape sequence, a line end) is shown as \xNN, never
// handed to the terminal. A message keeps its own line ends and tabs
// (libpq's reasons have them).
QString Shown(const QString& text, bool message = false)
{
    // Two hex digits are enough, as the codes replaced all lie below 0xA0: U+001B becomes \x1b.
    // With message set only line feed and tab pass; a carriage return still becomes \x0d.
    QString shown;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (message && (code == u'\n' || code == u'\t'))
            shown += c;
        else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0))
            shown += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// "40 s", "12 min", "3 h 12 min", "2 d 5 h": enough to tell a stale reservation.
QString AgeText(qint64 seconds)
{
    // A negative age, as clocks that disagree can give, is shown as 0 s.
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(std::max<qint64>(seconds, 0));
    // Each division drops its remainder: 119 s is 1 min, 11520 s is 192 min and so 3 h 12 min,
    // 190800 s is 53 h and so 2 d 5 h.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1 d %2 h").arg(hours / 24).arg(hours % 24);
}

QString OpenLines(const NumberSpaceReport& report)
{
    QString text;
    // One arg call with all the texts fills the places in a single pass, so a host name that holds
    // %1 is printed as it stands. Chained calls would take it for a place to fill.
    for (const UnfinishedReservation& open : report.Unfinished)
        text += QStringLiteral("  %1  %2 %3%4, reserved %5, %6 ago\n")
                    .arg(open.Serial, Shown(open.Host), Shown(open.Port),
                         open.Programmer.isEmpty() ? QString() : QStringLiteral(" (programmer %1)").arg(Shown(open.Programmer)),
                         open.ReservedAt, AgeText(open.AgeSeconds));
    return text;
}

// CloseReservation answers in two ways: a returned text means the database failed, while closed
// still false without a text means that there was no open number to close.
int CloseOne(const CliRequest& request)
{
    bool closed = false;
    if (const QString error = CloseReservation(request.Files[0], request.CounterName, request.CloseSerial, closed);
        !error.isEmpty()) {
        Print(platform::Stream::Error, QStringLiteral("vetlis-cli: %1\n").arg(Shown(error, true)));
        return ExitDatabase;
    }
    if (!closed) {
        Print(platform::Stream::Error, QStringLiteral("vetlis-cli: serial number %1 is not open in the number space \"%2\": it has an "
                                     "outcome, or was never reserved\n")
                          .arg(request.CloseSerial, Shown(request.CounterName)));
        return ExitNotOpen;
    }
    Print(platform::Stream::Output, QStringLiteral("serial number %1 closed as unknown\n").arg(request.CloseSerial));
    return 0;
}

int Upgrade(const CliRequest& request)
{
    int version = 0;
    if (const QString error = UpgradeTables(request.Files[0], version); !error.isEmpty()) {
        Print(platform::Stream::Error, QStringLiteral("vetlis-cli: %1\n").arg(error));
        return ExitDatabase;
    }
    Print(platform::Stream::Output, QStringLiteral("the tables are at schema version %1\n").arg(version));
    return 0;
}

// "0x0010, 4 bytes little-endian, image CRC-32 1234abcd"
QString LayoutLine(const NumberSpaceReport& report)
{
    // An empty address stands for a layout not stored yet; the other three fields are not looked
    // at then.
    if (report.SerialAddress.isEmpty())
        return QStringLiteral("not kept yet (the first station with --serial gives it)");
    return QStringLiteral("%1, %2 bytes %3, image CRC-32 %4")
        .arg(report.SerialAddress, report.SerialLength, report.ByteOrder, report.ImageCrc);
}

} // namespace

int RunNumbers(const CliRequest& request)
{
    // Upgrade is tested first, so a request that also names a serial number to close leaves that
    // number alone.
    if (request.Upgrade)
        return Upgrade(request);
    if (!request.CloseSerial.isEmpty())
        return CloseOne(request);
    NumberSpaceReport report;
    if (const QString error = ReadNumberSpace(request.Files[0], request.CounterName, report); !error.isEmpty()) {
        Print(platform::Stream::Error, QStringLiteral("vetlis-cli: %1\n").arg(Shown(error, true)));
        return ExitDatabase;
    }
    // With nothing open the text is empty and the exit code still 0.
    if (request.OpenOnly) {
        Print(platform::Stream::Output, OpenLines(report));
        return 0;
    }
    QString text = QStringLiteral("number space:       %1\n").arg(Shown(request.CounterName));
    // A null string, not merely an empty one, marks a number space without a next number.
    text += QStringLiteral("next number:        %1\n")
                .arg(report.Next.isNull() ? QStringLiteral("none yet (no run with --serial has used it)") : report.Next);
    text += QStringLiteral("serial field:       %1\n").arg(LayoutLine(report));
    text += QStringLiteral("reserved:           %1\n").arg(report.Reserved);
    text += QStringLiteral("passed:             %1\n").arg(report.Passed);
    // Left without its line end, which the next statement adds, after the unknown count if there
    // is one.
    text += QStringLiteral("failed:             %1").arg(report.Failed);
    text += report.Unknown > 0 ? QStringLiteral(" (%1 unknown: the station ended before the result)\n").arg(report.Unknown)
                               : QStringLiteral("\n");
    text += QStringLiteral("without an outcome: %1\n").arg(report.Unfinished.size());
    text += OpenLines(report);
    if (report.Unnumbered > 0)
        text += QStringLiteral("without a number:   %1 (%2 passed)\n").arg(report.Unnumbered).arg(report.UnnumberedPassed);
    Print(platform::Stream::Output, text);
    return 0;
}

} // namespace vetlis
