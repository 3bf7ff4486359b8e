#pragma once

#include "DatabaseConnection.h"
#include "OutcomeSpool.h"

#include "production/ChipFields.h"
#include "production/ProductionRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace vetlis {

// Where the chips of a number space carry their number, and the image around
// it: stations that numbered chips differently would hand out numbers that
// are read back as others.
// The list a number space's numbers write, record K for the Kth number.
struct ListIdentity {
    QString Sha256;
    std::uint64_t Count = 0;

    friend bool operator==(const ListIdentity&, const ListIdentity&) = default;
};

struct NumberSpaceLayout {
    // The number field that carries the number space's own numbers; none with records alone.
    struct FirstField {
        std::uint32_t Address = 0;
        int Length = 0;
        NumberEncoding Encoding = NumberEncoding::LittleEndian;

        friend bool operator==(const FirstField&, const FirstField&) = default;
    };
    std::optional<FirstField> Serial;
    std::uint32_t ImageCrc = 0;
    // Every field, where and how it is written, as ChipFields::LayoutText has it.
    QString Fields;
    std::optional<ListIdentity> List;

    friend bool operator==(const NumberSpaceLayout&, const NumberSpaceLayout&) = default;
};

struct DatabaseSetup {
    QString Connection;                    // a URI or key=value settings, as libpq takes them
    QString NumberSpace = QStringLiteral("default");
    std::optional<std::uint64_t> Start;    // seeds the number space when it does not exist yet
    std::uint64_t Largest = ~std::uint64_t{0} - 1;
    std::uint64_t Step = 1;                // between one chip's number and the next
    QString UsedUpReason;                  // why the numbers end, for the message when they have
    QString Host;                          // this station's name in the records
    QString SpoolFolder;                   // where outcomes wait while the database is away; none: the user's data folder
    // A station that numbers chips: refused by a number space kept for
    // another layout, and given to one that has none yet.
    std::optional<NumberSpaceLayout> Layout;
    // This station's clock, which may be wrong (a wrong time zone): the rows
    // keep the server's time and this one beside it.
    std::function<QDateTime()> Clock = &QDateTime::currentDateTimeUtc;
    // A database that went away is asked again at most this often: a station
    // that waits for it keeps asking for a number, and each ask must not
    // block the others. Tests run the line on a faster clock.
    std::chrono::milliseconds ReconnectPause{1000};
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

    // Connects, makes or upgrades the tables, makes the number space (seeded
    // with Start when it has no next number yet), checks the Layout against
    // the number space's and writes what an earlier run left in the spool.
    // The spool is this database's and number space's wherever the server is
    // reached from: its name is made of the server's system identifier, the
    // database's name and the number space, not of the connection text.
    // The reason (the server's or libpq's) when the database cannot be used.
    QString Open();
    // Things the person should know from Open: a Start that the number space
    // has passed, outcomes still in the spool, outcomes in a spool of
    // another database or number space beside it.
    QStringList Notes() const;

    std::vector<OpenReservation> OpenReservations(const StationIdentity& station) override;
    // A session lock on the number space, station name and programmer, held
    // for as long as the run's connection lives and taken again when it is
    // made anew; the server lets a cut-off station's go within seconds.
    Status ClaimStation(const StationIdentity& station, QString& error) override;
    // Asks the server: a connection that looks open may lead to a server that is gone.
    Status MayStartChip(QString& error) override;
    Status Reserve(const StationIdentity& station, std::uint64_t& serial, QString& error) override;
    Status RecordOutcome(const ChipRecord& chip, QString& error) override;
    bool PassedBefore(std::uint64_t serial) override;
    // Not under the mutex: it ends the wait of the call that holds it.
    void StopWaiting() override;

    // The numbers the number space still has for the serial field, as Open
    // found them or Reserve ran out of them; none before Open or for a number
    // space that does not exist yet.
    std::optional<std::uint64_t> NumbersLeft();

    // Writes the spool to the database if it answers: how many outcomes stay
    // in the spool (-1 when it cannot be read, reason in error).
    int FlushSpool(QString& error);
    // Known once Open has reached the database.
    const QString& SpoolPath() const { return spool_.Path(); }

private:
    StatementResult Run(const char* statement, const QList<QByteArray>& parameters);
    bool Reachable(QString& error);
    bool Reconnected();
    Status TryClaim(const QString& key, QString& error);
    QString ClaimKey(const StationIdentity& station) const;
    Status Went(const StatementResult& result, QString& error);
    Status WriteRow(const OutcomeRow& row, bool live, QString& error);
    QString MeasureClock();
    QString PrepareNumberSpace();
    QString CheckLayout();
    QString CheckFieldsAndList();
    void CountNumbersLeft(std::uint64_t next);
    int DrainLocked(QString& error);
    QString ChooseSpool();
    void NameOtherSpools();
    OutcomeRow RowOf(const ChipRecord& chip) const;

    DatabaseSetup setup_;
    // Numbers this object reserved: live, never an earlier run's leftovers.
    std::set<std::uint64_t> reservedHere_;
    // The stations this run claimed, taken again on every new connection; a
    // claim another run took meanwhile stops the line (claimLost_ says why).
    std::set<QString> claims_;
    QString claimLost_;
    OutcomeSpool spool_;
    // The server's system identifier and the database's name, once Open has reached it.
    QString server_;
    QStringList notes_;
    std::mutex mutex_;
    DatabaseConnection connection_;
    std::optional<std::uint64_t> numbersLeft_;
    // The server's clock less this station's, as last measured.
    std::optional<qint64> clockOffsetMs_;
    bool away_ = false;
    QString awayReason_;
    std::chrono::steady_clock::time_point lastAttempt_ {};
};

} // namespace vetlis
