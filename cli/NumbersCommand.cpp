#include "NumbersCommand.h"

#include "production/database/NumberSpaceReport.h"

#include <cstdio>

namespace vetlis {

namespace {

constexpr int ExitDatabase = 4;

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

} // namespace

int RunNumbers(const CliRequest& request)
{
    NumberSpaceReport report;
    if (const QString error = ReadNumberSpace(request.Files[0], request.CounterName, report); !error.isEmpty()) {
        Print(stderr, QStringLiteral("vetlis-cli: %1\n").arg(error));
        return ExitDatabase;
    }
    QString text = QStringLiteral("number space:       %1\n").arg(request.CounterName);
    text += QStringLiteral("next number:        %1\n").arg(report.Next);
    text += QStringLiteral("reserved:           %1\n").arg(report.Reserved);
    text += QStringLiteral("passed:             %1\n").arg(report.Passed);
    text += QStringLiteral("failed:             %1").arg(report.Failed);
    text += report.Unknown > 0 ? QStringLiteral(" (%1 unknown: the station ended before the result)\n").arg(report.Unknown)
                               : QStringLiteral("\n");
    text += QStringLiteral("without an outcome: %1\n").arg(report.Unfinished.size());
    for (const UnfinishedReservation& open : report.Unfinished)
        text += QStringLiteral("  %1  %2 %3%4, reserved %5\n")
                    .arg(open.Serial, open.Host, open.Port,
                         open.Programmer.isEmpty() ? QString() : QStringLiteral(" (programmer %1)").arg(open.Programmer),
                         open.ReservedAt);
    Print(stdout, text);
    return 0;
}

} // namespace vetlis
