#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

#include <map>
#include <optional>
#include <vector>

namespace vetlis {

// What a shift has made so far, all its runs together.
struct ShiftCounts {
    int Passed = 0;
    int Failed = 0;
    int Interrupted = 0;
    friend bool operator==(const ShiftCounts&, const ShiftCounts&) = default;
};

// A chip that went to the rejects, as the supervisor looks it up.
struct RejectEntry {
    QDateTime When;
    QString Station;                       // the port as the person knows it
    std::optional<std::uint64_t> Serial;
    QString Reason;                        // in the person's words
    friend bool operator==(const RejectEntry&, const RejectEntry&) = default;
};

// One programmer's chips passed per hour, a figure for each slice of the shift
// from its start to now; a slice that has only begun counts the time it has had.
struct StationRates {
    QString Station;
    std::vector<int> PerHour;
};

// A shift's books: its totals over every run, and each programmer's chips
// passed in ten-minute slices of wall-clock time since the shift began, so that
// they can be kept across a restart and drawn. A shift goes on whatever image
// is written: it is the people's working time, not a product's.
class ShiftTally {
public:
    static constexpr int SliceSeconds = 600;

    explicit ShiftTally(QDateTime began) : began_(std::move(began)) {}

    const QDateTime& Began() const { return began_; }
    ShiftCounts Totals() const;

    // The run that reports its totals from now on is a new one: the last
    // run's totals become the shift's.
    void RunStarting();
    // The totals of the run under way, as the line counts them.
    void RunTotals(const ShiftCounts& run);

    // A programmer of the line, drawn even while it makes nothing.
    void AddStation(const QString& station);
    void Passed(const QString& station, const QDateTime& when);
    const QStringList& Stations() const { return stations_; }
    std::vector<StationRates> Rates(const QDateTime& now) const;

    // The shift's rejects, oldest first: the newest MostRejects, so that a
    // long shift of bad chips keeps its file small.
    static constexpr std::size_t MostRejects = 1000;
    void Rejected(RejectEntry reject);
    const std::vector<RejectEntry>& Rejects() const { return rejects_; }

    QByteArray ToJson() const;
    // The shift a file holds; nothing, with the reason in trouble, when it is not
    // a shift file of this program or is damaged.
    static std::optional<ShiftTally> FromJson(const QByteArray& json, QString& trouble);

private:
    int SliceAt(const QDateTime& when) const;

    QDateTime began_;
    ShiftCounts earlier_;   // the finished runs', and what the shift had before a restart
    ShiftCounts run_;
    QStringList stations_;
    std::map<QString, std::map<int, int>> passed_;   // per station: slice -> chips passed
    std::vector<RejectEntry> rejects_;
};

} // namespace vetlis
