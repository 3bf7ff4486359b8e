/*
 * Keeps the books of a shift in memory and turns them into JSON and back. Run totals live in two
 * parts, the finished runs and the run under way, and are added up only when asked for. Chips
 * passed are counted separately, per station and per time slice counted from the shift's start,
 * and become hourly rates on request. Reading goes through one checked path that builds a whole
 * tally or gives none, so a damaged file never yields half a shift.
 */
#include "ShiftTally.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vetlis {

namespace {

const QString Kind = QStringLiteral("vetlis production shift");
// Any other number in a file is refused, not converted, so raising this makes the shifts already
// kept unreadable.
constexpr int Version = 1;
// A slice only just begun would show a few chips as a wild rate.
constexpr qint64 ShortestSliceSeconds = 60;
// A year of slices: a clock far off, or a file that says so, makes no endless plot.
constexpr int MostSlices = 366 * 24 * 3600 / ShiftTally::SliceSeconds;

ShiftCounts operator+(const ShiftCounts& a, const ShiftCounts& b)
{
    return {a.Passed + b.Passed, a.Failed + b.Failed, a.Interrupted + b.Interrupted};
}

// A count as the file holds it: a whole number, not negative, that fits.
std::optional<int> Count(const QJsonValue& value)
{
    // A missing key reads as undefined, not as a number, so it is refused here and not taken for
    // zero.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined. 2.5 fails the last test, since its floor is 2.
    if (number < 0 || number > std::numeric_limits<int>::max() || number != std::floor(number))
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

ShiftCounts ShiftTally::Totals() const
{
    return earlier_ + run_;
}

// Must come before the new run's first totals, or they would replace the last run's. Calling it
// twice does no harm: the second time there are only zeros to add.
void ShiftTally::RunStarting()
{
    earlier_ = earlier_ + run_;
    run_ = {};
}

void ShiftTally::RunTotals(const ShiftCounts& run)
{
    // Replaces and does not add, as the figures are the run's totals so far: reports of 5 and then
    // 8 passed leave 8, not 13.
    run_ = run;
}

void ShiftTally::AddStation(const QString& station)
{
    if (!stations_.contains(station))
        stations_.append(station);
}

// Whole slices since the start: 1500 seconds in gives 1500 / 600 = 2, the third slice. The upper
// clamp keeps the index below MostSlices, the same bound FromJson holds a file to.
int ShiftTally::SliceAt(const QDateTime& when) const
{
    // A clock set back before the shift's start counts into its first slice.
    return static_cast<int>(std::clamp<qint64>(began_.secsTo(when) / SliceSeconds, 0, MostSlices - 1));
}

void ShiftTally::Passed(const QString& station, const QDateTime& when)
{
    AddStation(station);
    ++passed_[station][SliceAt(when)];
}

std::vector<StationRates> ShiftTally::Rates(const QDateTime& now) const
{
    const int current = SliceAt(now);
    int last = current;
    // After the clock is set back, chips may already stand in slices later than now. The lines
    // must reach the latest of them, or the write by index below would run past the vector's end.
    for (const auto& [station, slices] : passed_) {
        if (!slices.empty())
            last = std::max(last, slices.rbegin()->first);
    }
    // At 1230 seconds the current slice is 2 and has had 30 seconds, which is raised to 60. The
    // upper bound matters when the clamped slice no longer matches the clock.
    const qint64 currentSeconds =
        std::clamp<qint64>(began_.secsTo(now) - qint64(current) * SliceSeconds, ShortestSliceSeconds, SliceSeconds);
    std::vector<StationRates> rates;
    // Going by the station list, not the map, keeps the order in which stations were added and
    // gives an idle one a line of zeros. Every line has the same length.
    for (const QString& station : stations_) {
        StationRates line{station, std::vector<int>(static_cast<std::size_t>(last) + 1, 0)};
        const auto found = passed_.find(station);
        if (found != passed_.end()) {
            for (const auto& [slice, count] : found->second) {
                const qint64 seconds = slice == current ? currentSeconds : SliceSeconds;
                // Half the divisor is added to round to the nearest: 1 chip in 420 seconds is
                // (3600 + 210) / 420 = 9, for 8.57. The product is taken in 64 bits so that a
                // large count does not overflow.
                line.PerHour[static_cast<std::size_t>(slice)] = static_cast<int>((qint64(count) * 3600 + seconds / 2) / seconds);
            }
        }
        rates.push_back(std::move(line));
    }
    return rates;
}

void ShiftTally::Rejected(RejectEntry reject)
{
    rejects_.push_back(std::move(reject));
    // New entries go to the back, so the surplus is cut from the front, where the oldest are.
    if (rejects_.size() > MostRejects)
        rejects_.erase(rejects_.begin(), rejects_.begin() + static_cast<std::ptrdiff_t>(rejects_.size() - MostRejects));
}

QByteArray ShiftTally::ToJson() const
{
    QJsonArray stations;
    for (const QString& station : stations_) {
        QJsonArray slices;
        if (const auto found = passed_.find(station); found != passed_.end()) {
            for (const auto& [slice, count] : found->second)
                slices.append(QJsonArray{slice, count});
        }
        stations.append(QJsonObject{{QStringLiteral("name"), station}, {QStringLiteral("passed"), slices}});
    }
    // A serial number as text: a JSON number would round one past 2^53.
    QJsonArray rejects;
    for (const RejectEntry& reject : rejects_)
        rejects.append(QJsonObject{
            {QStringLiteral("when"), reject.When.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("station"), reject.Station},
            {QStringLiteral("serial"), reject.Serial ? QJsonValue(QString::number(*reject.Serial)) : QJsonValue()},
            {QStringLiteral("reason"), reject.Reason},
        });
    // The run under way is written merged with the earlier ones; after a reload all of it counts
    // as earlier.
    const ShiftCounts totals = Totals();
    const QJsonObject shift{
        {QStringLiteral("kind"), Kind},
        {QStringLiteral("version"), Version},
        {QStringLiteral("began"), began_.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("passed"), totals.Passed},
        {QStringLiteral("failed"), totals.Failed},
        {QStringLiteral("interrupted"), totals.Interrupted},
        {QStringLiteral("sliceSeconds"), SliceSeconds},
        {QStringLiteral("stations"), stations},
        {QStringLiteral("rejects"), rejects},
    };
    return QJsonDocument(shift).toJson(QJsonDocument::Indented);
}

std::optional<ShiftTally> ShiftTally::FromJson(const QByteArray& json, QString& trouble)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        trouble = QStringLiteral("файл повреждён (%1, байт %2)").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    // A document that is an array gives an empty object here, so it fails the kind test.
    const QJsonObject shift = document.object();
    if (shift.value(QStringLiteral("kind")).toString() != Kind) {
        trouble = QStringLiteral("это не файл смены");
        return std::nullopt;
    }
    if (shift.value(QStringLiteral("version")).toInt() != Version
        || shift.value(QStringLiteral("sliceSeconds")).toInt() != SliceSeconds) {
        trouble = QStringLiteral("файл смены другой версии программы");
        return std::nullopt;
    }
    // Set ahead for every bare return below, and cleared only once the whole file has been
    // accepted.
    trouble = QStringLiteral("файл повреждён");
    const QDateTime began = QDateTime::fromString(shift.value(QStringLiteral("began")).toString(), Qt::ISODateWithMs);
    const auto passed = Count(shift.value(QStringLiteral("passed")));
    const auto failed = Count(shift.value(QStringLiteral("failed")));
    const auto interrupted = Count(shift.value(QStringLiteral("interrupted")));
    if (!began.isValid() || !passed || !failed || !interrupted || !shift.value(QStringLiteral("stations")).isArray())
        return std::nullopt;
    ShiftTally tally(began.toLocalTime());
    tally.earlier_ = {*passed, *failed, *interrupted};
    for (const QJsonValue& entry : shift.value(QStringLiteral("stations")).toArray()) {
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        const QJsonValue slices = entry.toObject().value(QStringLiteral("passed"));
        if (name.isEmpty() || tally.stations_.contains(name) || !slices.isArray())
            return std::nullopt;
        tally.stations_.append(name);
        for (const QJsonValue& pair : slices.toArray()) {
            // Reading past the end of a short array gives an undefined value, which Count refuses,
            // so the size may be tested afterwards.
            const auto slice = Count(pair.toArray().at(0));
            const auto count = Count(pair.toArray().at(1));
            if (pair.toArray().size() != 2 || !slice || *slice >= MostSlices || !count
                || tally.passed_[name].count(*slice) > 0)
                return std::nullopt;
            tally.passed_[name][*slice] = *count;
        }
    }
    // A file from before the rejects were kept has none.
    const QJsonValue rejects = shift.value(QStringLiteral("rejects"));
    if (!rejects.isUndefined() && !rejects.isArray())
        return std::nullopt;
    for (const QJsonValue& entry : rejects.toArray()) {
        const QJsonObject reject = entry.toObject();
        const QDateTime when = QDateTime::fromString(reject.value(QStringLiteral("when")).toString(), Qt::ISODateWithMs);
        // Only an explicit null means a chip without a number. A missing key or a JSON number
        // gives an empty text, which does not parse, and the file is refused.
        const QJsonValue serialText = reject.value(QStringLiteral("serial"));
        bool numbered = false;
        const std::uint64_t serial = serialText.toString().toULongLong(&numbered);
        if (!when.isValid() || !reject.value(QStringLiteral("station")).isString()
            || !reject.value(QStringLiteral("reason")).isString() || (!serialText.isNull() && !numbered))
            return std::nullopt;
        // Passing through Rejected applies the same limit to a file with too many entries.
        tally.Rejected({when.toLocalTime(), reject.value(QStringLiteral("station")).toString(),
                        serialText.isNull() ? std::nullopt : std::optional<std::uint64_t>(serial),
                        reject.value(QStringLiteral("reason")).toString()});
    }
    trouble.clear();
    return tally;
}

} // namespace vetlis
