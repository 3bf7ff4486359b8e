#include "StatusBoard.h"

#include "production/ProductionLedger.h"

#include <cstdio>

namespace vetlis {

void StatusBoard::Draw()
{
    const QStringList reports = ledger_.TakeReports();
    const auto stations = ledger_.Stations();
    QString text;
    if (linesDrawn_ > 0)
        text += QStringLiteral("\033[%1A").arg(linesDrawn_);
    for (const QString& report : reports)
        text += QStringLiteral("\r\033[K") + report + QLatin1Char('\n');
    for (const auto& station : stations)
        text += QStringLiteral("\r\033[K%1  passed %2  failed %3  %4\n")
                    .arg(station.Port)
                    .arg(station.Passed, 4)
                    .arg(station.Failed, 3)
                    .arg(station.Status);
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    linesDrawn_ = static_cast<int>(stations.size());
}

QString ProductionSummary(const ProductionLedger& ledger, double seconds)
{
    QString text;
    int passed = 0;
    int failed = 0;
    for (const auto& station : ledger.Stations()) {
        text += QStringLiteral("%1 (programmer %2): %3 passed, %4 failed%5\n")
                    .arg(station.Port, station.Programmer.isEmpty() ? QStringLiteral("?") : station.Programmer)
                    .arg(station.Passed)
                    .arg(station.Failed)
                    .arg(station.Lost ? QStringLiteral(", lost") : QString());
        passed += station.Passed;
        failed += station.Failed;
    }
    const double perHour = seconds > 0 ? passed * 3600.0 / seconds : 0;
    text += QStringLiteral("total: %1 passed, %2 failed in %3 s, %4 chips per hour\n")
                .arg(passed)
                .arg(failed)
                .arg(seconds, 0, 'f', 1)
                .arg(perHour, 0, 'f', 0);
    return text;
}

} // namespace vetlis
