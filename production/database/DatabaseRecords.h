#pragma once

#include "DatabaseConnection.h"
#include "OutcomeSpool.h"

#include "production/ProductionRecords.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vetlis {

struct DatabaseSetup {
    QString Connection;                    // a URI or key=value settings, as libpq takes them
    QString NumberSpace = QStringLiteral("default");
    std::optional<std::uint64_t> Start;    // seeds the number space when it does not exist yet
    std::uint64_t Largest = ~std::uint64_t{0} - 1;
    QString Host;                          // this station's name in the records
    QStringList Ports;                     // this run's ports: their old reservations are ours to close
    QString SpoolPath;                     // none: SpoolPathFor
};

// Serial numbers and chip records in a PostgreSQL database that any number of
// stations share. A number is reserved by one short transaction that takes it
// from the number space and writes its row; the outcome fills that row. While
// the database is away no number is handed out (Reserve says Away), and
// outcomes go to a spool file on this PC that is written to the database once
// it answers again.
class DatabaseRecords : public ProductionRecords {
public:
    explicit DatabaseRecords(DatabaseSetup setup);

    // Connects, makes the tables on first use, seeds the number space with
    // Start when it is new and writes what an earlier run left in the spool.
    // The reason (the server's or libpq's) when the database cannot be used.
    QString Open();
    // Things the person should know from Open: a Start that the number space
    // has passed, outcomes still in the spool.
    QStringList Notes() const;

    std::vector<OpenReservation> OpenReservations() override;
    Status Reserve(const StationIdentity& station, std::uint64_t& serial, QString& error) override;
    Status RecordOutcome(const ChipRecord& chip, QString& error) override;
    bool PassedBefore(std::uint64_t serial) override;

    // Writes the spool to the database if it answers: how many outcomes stay
    // in the spool (-1 when it cannot be read, reason in error).
    int FlushSpool(QString& error);
    const QString& SpoolPath() const { return spool_.Path(); }

    // Where the outcomes of one database and number space wait on this PC.
    static QString SpoolPathFor(const QString& connection, const QString& numberSpace);

private:
    StatementResult Run(const char* statement, const QList<QByteArray>& parameters);
    bool Reachable(QString& error);
    Status Went(const StatementResult& result, QString& error);
    Status WriteRow(const OutcomeRow& row, QString& error);
    int DrainLocked(QString& error);
    OutcomeRow RowOf(const ChipRecord& chip) const;

    DatabaseSetup setup_;
    OutcomeSpool spool_;
    QStringList notes_;
    std::mutex mutex_;
    DatabaseConnection connection_;
    bool away_ = false;
    QString awayReason_;
    std::chrono::steady_clock::time_point lastAttempt_ {};
};

} // namespace vetlis
