#include "DatabaseRecords.h"

#include "ConnectionText.h"
#include "DatabaseSchema.h"
#include "NumberSpaceReport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <string>

namespace vetlis {

namespace {

// One statement, one transaction: the number leaves the space and its row is
// written together, or neither happens.
const char* const ReserveNumber = R"sql(
WITH taken AS (
    UPDATE vetlis_number_spaces SET next_number = next_number + $6::numeric
    WHERE name = $1 AND next_number <= $2::numeric
    RETURNING next_number - $6::numeric AS serial)
INSERT INTO vetlis_chips (number_space, serial, reserved_at, station_host, port, programmer)
SELECT $1, serial, now(), $3, $4, $5 FROM taken
RETURNING serial::text
)sql";

// The first outcome of a number wins; only a reservation closed as unknown
// yields to the real one, which a spool may bring later. Written twice (a
// reply lost on the way back), the row stays as it is. A live outcome ends by
// the server's clock; one that waited in the spool by the station's, moved by
// the offset between the clocks measured before the chip ended ($13: live,
// $14: the offset), never by the time it is written.
const std::string InsertChip = R"sql(
INSERT INTO vetlis_chips (number_space, serial, record_key, finished_at, station_finished_at, station_host, port,
                          programmer, family, size, image_crc32, result, seconds, field_bytes)
VALUES ($1, $2::numeric, $3,
        CASE WHEN $13::boolean THEN now()
             ELSE $4::timestamptz + coalesce($14::bigint, 0) * interval '1 millisecond' END,
        $4::timestamptz, $5, $6, $7, $8, $9, $10, $11, $12::double precision, $15)
)sql";

const std::string RecordNumberedChip = InsertChip + R"sql(ON CONFLICT (number_space, serial) DO UPDATE SET
    finished_at = EXCLUDED.finished_at, station_finished_at = EXCLUDED.station_finished_at, family = EXCLUDED.family,
    size = EXCLUDED.size, image_crc32 = EXCLUDED.image_crc32, result = EXCLUDED.result, seconds = EXCLUDED.seconds,
    field_bytes = EXCLUDED.field_bytes
WHERE vetlis_chips.result IS NULL OR vetlis_chips.result = 'unknown'
)sql";

const std::string RecordUnnumberedChip = InsertChip + "ON CONFLICT (record_key) DO NOTHING\n";

// A number space that chips without numbers made has no next number until a
// run with serial numbers seeds it.
const char* const SeedNumberSpace = R"sql(
INSERT INTO vetlis_number_spaces (name, next_number) VALUES ($1, $2::numeric)
ON CONFLICT (name) DO UPDATE SET next_number = EXCLUDED.next_number WHERE vetlis_number_spaces.next_number IS NULL
)sql";

// A number space made before it kept its layout takes the first station's.
const char* const AdoptLayout = R"sql(
UPDATE vetlis_number_spaces SET serial_address = coalesce(serial_address, $2::bigint),
    serial_length = coalesce(serial_length, $3::integer), serial_byte_order = coalesce(serial_byte_order, $4),
    image_crc32 = coalesce(image_crc32, $5)
WHERE name = $1 AND (serial_address IS NULL OR serial_length IS NULL OR serial_byte_order IS NULL
                     OR image_crc32 IS NULL)
)sql";

QString ByteOrderText(NumberEncoding encoding)
{
    switch (encoding) {
    case NumberEncoding::LittleEndian: return QStringLiteral("little-endian");
    case NumberEncoding::BigEndian: return QStringLiteral("big-endian");
    case NumberEncoding::Decimal: return QStringLiteral("ASCII decimal");
    case NumberEncoding::Hex: return QStringLiteral("ASCII hex");
    }
    return {};
}

// The fields, the step and the list are adopted together by the first
// station of a version that keeps them.
const char* const AdoptFields = R"sql(
UPDATE vetlis_number_spaces SET field_layout = $2, number_step = $3::numeric, list_sha256 = $4,
    list_records = $5::numeric
WHERE name = $1 AND field_layout IS NULL
)sql";

QString ListText(const QString& sha256, const QString& count)
{
    return sha256.isEmpty() ? QStringLiteral("no list")
                            : QStringLiteral("the list of %1 records (SHA-256 %2)").arg(count, sha256);
}

QString CrcText(std::uint32_t crc)
{
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

// "the serial number at 0x0010, 4 bytes little-endian, in the image with CRC-32 1234abcd"
QString LayoutText(const QString& address, const QString& length, const QString& byteOrder, const QString& crc)
{
    return QStringLiteral("the serial number at %1, %2 bytes %3, in the image with CRC-32 %4")
        .arg(address, length, byteOrder, crc);
}

QByteArray Bound(const QString& text)
{
    return text.isNull() ? QByteArray() : text.toUtf8();
}

// Station names are never NULL in the rows; an unknown one is empty.
QByteArray Name(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return bytes.isNull() ? QByteArray("") : bytes;
}

QByteArray Number(std::uint64_t number)
{
    return QByteArray::number(static_cast<qulonglong>(number));
}

} // namespace

DatabaseRecords::DatabaseRecords(DatabaseSetup setup) : setup_(std::move(setup)), spool_(QString())
{
    if (setup_.SpoolFolder.isEmpty())
        setup_.SpoolFolder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vetlis/spool");
}

// A server moved to another host or port, or reached through another name,
// is the same database by its system identifier and name.
QString DatabaseRecords::ChooseSpool()
{
    const StatementResult identity =
        connection_.Run("SELECT system_identifier::text, current_database() FROM pg_control_system()");
    if (!identity.Done())
        return identity.Error();
    const QString system = identity.Text(0, 0);
    const QString database = identity.Text(0, 1);
    const QByteArray key = (system + QLatin1Char('\n') + database + QLatin1Char('\n') + setup_.NumberSpace).toUtf8();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(20));
    const QString named = QStringLiteral("%1 (system identifier %2, number space \"%3\")")
                              .arg(DescribeConnection(setup_.Connection), system, setup_.NumberSpace);
    server_ = system + QLatin1Char('/') + database;
    spool_ = OutcomeSpool(QDir(setup_.SpoolFolder).filePath(name + QStringLiteral(".spool")), named, server_);
    return {};
}

// Outcomes that wait for a database no longer reached from here would wait
// unseen for ever.
void DatabaseRecords::NameOtherSpools()
{
    const QDir folder(setup_.SpoolFolder);
    for (const QString& file : folder.entryList({QStringLiteral("*.spool")}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(file);
        if (path == spool_.Path())
            continue;
        const SpoolContents left = OutcomeSpool::Peek(path);
        if (left.Outcomes == 0)
            continue;
        if (!left.Server.isEmpty() && left.Server == server_) {
            notes_.append(QStringLiteral("%1 outcomes of the number space \"%2\" of this database wait in %3: a run "
                                         "with --counter-name %2 writes them")
                              .arg(left.Outcomes)
                              .arg(left.NumberSpace, path));
            continue;
        }
        notes_.append(QStringLiteral("%1 outcomes of another database wait in %2 (%3): a run on that database writes "
                                     "them; if this database was restored from that one, moving its lines to the end "
                                     "of %4 lets the next start here write them")
                          .arg(left.Outcomes)
                          .arg(path,
                               left.Database.isEmpty() ? QStringLiteral("its database is not named in it")
                                                       : left.Database,
                               spool_.Path()));
    }
}

// Rows of outcomes kept in the spool while the database was away keep the
// time the chip ended by the server's clock: the station's time moved by the
// difference of the clocks, measured whenever the station connects.
QString DatabaseRecords::MeasureClock()
{
    const qint64 before = setup_.Clock().toMSecsSinceEpoch();
    const StatementResult server =
        connection_.Run("SELECT floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint::text");
    const qint64 after = setup_.Clock().toMSecsSinceEpoch();
    if (!server.Done())
        return server.Error();
    clockOffsetMs_ = server.Text(0, 0).toLongLong() - (before + (after - before) / 2);
    return {};
}

// Every chip's row belongs to its number space, chips without a number too:
// the number space is made here when it is new, without a next number unless
// Start gives one.
QString DatabaseRecords::PrepareNumberSpace()
{
    const QByteArray space = setup_.NumberSpace.toUtf8();
    const StatementResult made =
        setup_.Start ? connection_.Run(SeedNumberSpace, {space, Number(*setup_.Start)})
                     : connection_.Run("INSERT INTO vetlis_number_spaces (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
                                       {space});
    if (!made.Done())
        return made.Error();
    const StatementResult next =
        connection_.Run("SELECT next_number::text FROM vetlis_number_spaces WHERE name = $1", {space});
    if (!next.Done())
        return next.Error();
    if (next.Rows() != 1 || next.IsNull(0, 0))
        return {};
    // Past the last number the space may hold more than 64 bits take.
    bool fits = false;
    const std::uint64_t goesOn = next.Text(0, 0).toULongLong(&fits);
    CountNumbersLeft(fits ? goesOn : ~std::uint64_t{0});
    if (setup_.Start && goesOn > *setup_.Start)
        notes_.append(QStringLiteral("START %1 is below the next number of the number space \"%2\": it goes on "
                                     "from %3")
                          .arg(*setup_.Start)
                          .arg(setup_.NumberSpace)
                          .arg(goesOn));
    else if (setup_.Start && goesOn < *setup_.Start)
        notes_.append(QStringLiteral("START %1 is not used: the number space \"%2\" exists and goes on from %3")
                          .arg(*setup_.Start)
                          .arg(setup_.NumberSpace)
                          .arg(goesOn));
    return {};
}

QString DatabaseRecords::CheckLayout()
{
    if (!setup_.Layout)
        return {};
    const NumberSpaceLayout& mine = *setup_.Layout;
    const QByteArray space = setup_.NumberSpace.toUtf8();
    const auto& serial = mine.Serial;
    const StatementResult adopted = connection_.Run(
        AdoptLayout, {space, serial ? QByteArray::number(serial->Address) : QByteArray(),
                      serial ? QByteArray::number(serial->Length) : QByteArray(),
                      serial ? ByteOrderText(serial->Encoding).toUtf8() : QByteArray(), CrcText(mine.ImageCrc).toUtf8()});
    if (!adopted.Done())
        return adopted.Error();
    const StatementResult kept = connection_.Run(
        "SELECT serial_address::text, serial_length::text, serial_byte_order, image_crc32 "
        "FROM vetlis_number_spaces WHERE name = $1",
        {space});
    if (!kept.Done())
        return kept.Error();
    // Records alone keep no number field; a station that writes one would
    // read its numbers where the others wrote none.
    const QString theirs = kept.IsNull(0, 0)
        ? QStringLiteral("no serial number, in the image with CRC-32 %1").arg(kept.Text(0, 3))
        : LayoutText(SerialAddressText(kept.Text(0, 0).toULongLong()), kept.Text(0, 1), kept.Text(0, 2), kept.Text(0, 3));
    const QString ours = serial ? LayoutText(SerialAddressText(serial->Address), QString::number(serial->Length),
                                             ByteOrderText(serial->Encoding), CrcText(mine.ImageCrc))
                                : QStringLiteral("no serial number, in the image with CRC-32 %1").arg(CrcText(mine.ImageCrc));
    if (theirs != ours)
        return QStringLiteral("the number space \"%1\" is kept for %2; this station writes %3. A station set up "
                              "differently needs a number space of its own: give it another --counter-name")
            .arg(setup_.NumberSpace, theirs, ours);
    return CheckFieldsAndList();
}

QString DatabaseRecords::CheckFieldsAndList()
{
    const NumberSpaceLayout& mine = *setup_.Layout;
    const QByteArray space = setup_.NumberSpace.toUtf8();
    const StatementResult adopted = connection_.Run(
        AdoptFields, {space, mine.Fields.toUtf8(), Number(setup_.Step),
                      mine.List ? mine.List->Sha256.toUtf8() : QByteArray(),
                      mine.List ? QByteArray::number(static_cast<qulonglong>(mine.List->Count)) : QByteArray()});
    if (!adopted.Done())
        return adopted.Error();
    const StatementResult kept = connection_.Run(
        "SELECT field_layout, coalesce(list_sha256, ''), coalesce(list_records::text, '') "
        "FROM vetlis_number_spaces WHERE name = $1",
        {space});
    if (!kept.Done())
        return kept.Error();
    if (kept.Text(0, 0) != mine.Fields)
        return QStringLiteral("the number space \"%1\" is kept for the fields %2; this station writes %3. A station "
                              "set up differently needs a number space of its own: give it another --counter-name")
            .arg(setup_.NumberSpace, kept.Text(0, 0), mine.Fields);
    const QString theirList = ListText(kept.Text(0, 1), kept.Text(0, 2));
    const QString ourList = mine.List ? ListText(mine.List->Sha256, QString::number(static_cast<qulonglong>(mine.List->Count)))
                                      : ListText({}, {});
    if (theirList != ourList)
        return QStringLiteral("the number space \"%1\" was used with %2; this station has %3: records would be "
                              "written twice or skipped. Another list needs a number space of its own")
            .arg(setup_.NumberSpace, theirList, ourList);
    return {};
}

void DatabaseRecords::CountNumbersLeft(std::uint64_t next)
{
    numbersLeft_ = next > setup_.Largest ? 0 : (setup_.Largest - next) / setup_.Step + 1;
}

QString DatabaseRecords::Open()
{
    std::lock_guard lock(mutex_);
    if (const QString error = connection_.Open(setup_.Connection); !error.isEmpty())
        return error;
    if (const StatementResult schema = PrepareSchema(connection_); !schema.Done())
        return schema.Error();
    if (const QString error = ChooseSpool(); !error.isEmpty())
        return error;
    if (const QString error = MeasureClock(); !error.isEmpty())
        return error;
    if (const QString error = PrepareNumberSpace(); !error.isEmpty())
        return error;
    if (const QString error = CheckLayout(); !error.isEmpty())
        return error;
    QString error;
    const int left = DrainLocked(error);
    if (left < 0)
        return error;
    if (left > 0)
        notes_.append(QStringLiteral("%1 outcomes stay in %2").arg(left).arg(spool_.Path()));
    NameOtherSpools();
    return {};
}

QStringList DatabaseRecords::Notes() const
{
    return notes_;
}

bool DatabaseRecords::Reachable(QString& error)
{
    if (!away_ && connection_.Connected())
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (away_ && now - lastAttempt_ < setup_.ReconnectPause) {
        error = awayReason_;
        return false;
    }
    lastAttempt_ = now;
    if (const QString reason = connection_.Reconnect(); !reason.isEmpty()) {
        away_ = true;
        awayReason_ = error = reason;
        return false;
    }
    away_ = false;
    Reconnected();
    MeasureClock();
    QString spoolError;
    DrainLocked(spoolError);
    return !away_;
}

DatabaseRecords::Status DatabaseRecords::Went(const StatementResult& result, QString& error)
{
    if (result.Done())
        return Status::Done;
    error = result.Error();
    if (result.What() == StatementResult::Status::Away) {
        away_ = true;
        awayReason_ = error;
        lastAttempt_ = std::chrono::steady_clock::now();
        return Status::Away;
    }
    return Status::Failed;
}

// A connection the server, a pooler or a firewall dropped while it idled
// fails its next statement at once: one quiet reconnect and a second try tell
// that from a database that is away. Neither statement run through here
// does harm twice: an outcome is written once, and a reservation whose reply
// was lost leaves its number reserved without an outcome, as a crash would.
// A server that said nothing within the limit is not asked again at once:
// the station says it waits, and the next ask connects anew.
StatementResult DatabaseRecords::Run(const char* statement, const QList<QByteArray>& parameters)
{
    StatementResult result = connection_.Run(statement, parameters);
    if (result.What() == StatementResult::Status::Away && !result.Unanswered() && !connection_.Connected()
        && connection_.Reconnect().isEmpty() && Reconnected())
        return connection_.Run(statement, parameters);
    return result;
}

// A session's locks go with it: a new connection takes this run's claims
// again. False when another run holds one now.
bool DatabaseRecords::Reconnected()
{
    for (const QString& key : claims_) {
        QString error;
        if (TryClaim(key, error) == Status::Failed) {
            claimLost_ = error;
            return false;
        }
    }
    return true;
}

QString DatabaseRecords::ClaimKey(const StationIdentity& station) const
{
    return setup_.NumberSpace + QLatin1Char('\n') + (station.Host.isEmpty() ? setup_.Host : station.Host)
        + QLatin1Char('\n') + station.Programmer;
}

DatabaseRecords::Status DatabaseRecords::TryClaim(const QString& key, QString& error)
{
    const StatementResult taken =
        connection_.Run("SELECT pg_try_advisory_lock(hashtextextended($1, 7419350812))", {key.toUtf8()});
    if (const Status status = Went(taken, error); status != Status::Done)
        return status;
    if (taken.Text(0, 0) == QLatin1String("t"))
        return Status::Done;
    const QStringList parts = key.split(QLatin1Char('\n'));
    error = QStringLiteral("another station is live as \"%1\" with programmer %2 in the number space \"%3\" (a PC "
                           "cloned from this one?): give each PC its own --station NAME; a station that was cut off "
                           "is let go by the server within seconds")
                .arg(parts.value(1), parts.value(2), parts.value(0));
    return Status::Failed;
}

DatabaseRecords::Status DatabaseRecords::ClaimStation(const StationIdentity& station, QString& error)
{
    std::lock_guard lock(mutex_);
    const QString key = ClaimKey(station);
    if (claims_.contains(key))
        return Status::Done;
    if (!Reachable(error))
        return Status::Away;
    const Status status = TryClaim(key, error);
    if (status != Status::Failed)
        claims_.insert(key);
    return status;
}

// Two PCs cloned from one image share a host name and port names, and an
// adapter plugged in again may get another port name: the programmer's serial
// number beside the station's name tells whose reservations these are.
std::vector<OpenReservation> DatabaseRecords::OpenReservations(const StationIdentity& station)
{
    std::lock_guard lock(mutex_);
    std::vector<OpenReservation> open;
    const StatementResult rows = connection_.Run(
        "SELECT serial::text, station_host, port, programmer FROM vetlis_chips "
        "WHERE number_space = $1 AND result IS NULL AND serial IS NOT NULL AND station_host = $2 "
        "AND programmer = $3 ORDER BY serial",
        {setup_.NumberSpace.toUtf8(), Name(station.Host.isEmpty() ? setup_.Host : station.Host),
         Name(station.Programmer)});
    QString error;
    if (Went(rows, error) != Status::Done)
        return open;
    for (int i = 0; i < rows.Rows(); ++i) {
        const std::uint64_t serial = rows.Text(i, 0).toULongLong();
        if (!reservedHere_.contains(serial))
            open.push_back({serial, {rows.Text(i, 1), rows.Text(i, 2), rows.Text(i, 3)}});
    }
    return open;
}

DatabaseRecords::Status DatabaseRecords::MayStartChip(QString& error)
{
    std::lock_guard lock(mutex_);
    if (!Reachable(error))
        return Status::Away;
    if (!claimLost_.isEmpty()) {
        error = claimLost_;
        return Status::Failed;
    }
    return Went(Run("SELECT 1", {}), error);
}

DatabaseRecords::Status DatabaseRecords::Reserve(const StationIdentity& station, std::uint64_t& serial, QString& error)
{
    std::lock_guard lock(mutex_);
    if (!Reachable(error))
        return Status::Away;
    if (!claimLost_.isEmpty()) {
        error = claimLost_;
        return Status::Failed;
    }
    const QByteArray space = setup_.NumberSpace.toUtf8();
    const StatementResult taken =
        Run(ReserveNumber, {space, Number(setup_.Largest),
                                        Name(station.Host.isEmpty() ? setup_.Host : station.Host),
                                        Name(station.Port), Name(station.Programmer), Number(setup_.Step)});
    if (const Status status = Went(taken, error); status != Status::Done)
        return status;
    if (taken.Rows() == 1) {
        serial = taken.Text(0, 0).toULongLong();
        reservedHere_.insert(serial);
        return Status::Done;
    }
    const StatementResult next =
        connection_.Run("SELECT next_number::text FROM vetlis_number_spaces WHERE name = $1", {space});
    if (const Status status = Went(next, error); status != Status::Done)
        return status;
    if (next.Rows() == 1 && !next.IsNull(0, 0))
        numbersLeft_ = 0;
    error = next.Rows() == 0 ? QStringLiteral("the number space \"%1\" is not in the database").arg(setup_.NumberSpace)
        : next.IsNull(0, 0)
        ? QStringLiteral("the number space \"%1\" has no next number: a run with --serial START seeds it")
              .arg(setup_.NumberSpace)
        : QStringLiteral("no serial numbers left in the number space \"%1\" (the next would be %2, above %3)%4")
              .arg(setup_.NumberSpace, next.Text(0, 0))
              .arg(setup_.Largest)
              .arg(setup_.UsedUpReason.isEmpty() ? QString() : QStringLiteral(": ") + setup_.UsedUpReason);
    return Status::Failed;
}

OutcomeRow DatabaseRecords::RowOf(const ChipRecord& chip) const
{
    OutcomeRow row;
    row.NumberSpace = setup_.NumberSpace;
    if (chip.Serial)
        row.Serial = QString::number(static_cast<qulonglong>(*chip.Serial));
    else
        row.Key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.FinishedAt = setup_.Clock().toString(Qt::ISODateWithMs);
    if (clockOffsetMs_)
        row.ClockOffsetMs = QString::number(*clockOffsetMs_);
    row.Host = chip.Station.Host.isEmpty() ? setup_.Host : chip.Station.Host;
    row.Port = chip.Station.Port;
    row.Programmer = chip.Station.Programmer;
    row.Family = chip.Family;
    row.Size = chip.Size;
    row.ImageCrc = QStringLiteral("%1").arg(chip.ImageCrc, 8, 16, QLatin1Char('0'));
    row.Result = ChipResultText(chip.Result);
    row.Seconds = QString::number(chip.Seconds, 'f', 2);
    if (!chip.FieldBytes.isEmpty())
        row.FieldBytes = chip.FieldBytes;
    return row;
}

DatabaseRecords::Status DatabaseRecords::WriteRow(const OutcomeRow& row, bool live, QString& error)
{
    const StatementResult written = Run(
        (row.Serial.isNull() ? RecordUnnumberedChip : RecordNumberedChip).c_str(),
        {Bound(row.NumberSpace), Bound(row.Serial), Bound(row.Key), Bound(row.FinishedAt), Name(row.Host),
         Name(row.Port), Name(row.Programmer), Bound(row.Family), Bound(row.Size), Bound(row.ImageCrc),
         Bound(row.Result), Bound(row.Seconds), live ? QByteArray("true") : QByteArray("false"),
         Bound(row.ClockOffsetMs), Bound(row.FieldBytes)});
    return Went(written, error);
}

int DatabaseRecords::DrainLocked(QString& error)
{
    return spool_.Drain(
        [this](const OutcomeRow& row) {
            QString rowError;
            return !away_ && WriteRow(row, false, rowError) == Status::Done;
        },
        error);
}

DatabaseRecords::Status DatabaseRecords::RecordOutcome(const ChipRecord& chip, QString& error)
{
    std::lock_guard lock(mutex_);
    const OutcomeRow row = RowOf(chip);
    QString away;
    if (Reachable(away)) {
        const Status status = WriteRow(row, true, error);
        if (status == Status::Done) {
            if (chip.Serial)
                reservedHere_.erase(*chip.Serial);
            return Status::Done;
        }
        if (status == Status::Failed) {
            // Refused by the server: kept here all the same, and the line stops.
            const QString spoolError = spool_.Append(row);
            if (spoolError.isEmpty())
                error += QStringLiteral(" (the outcome is kept in %1)").arg(spool_.Path());
            return Status::Failed;
        }
    }
    if (const QString spoolError = spool_.Append(row); !spoolError.isEmpty()) {
        error = spoolError;
        return Status::Failed;
    }
    return Status::Done;
}

bool DatabaseRecords::PassedBefore(std::uint64_t serial)
{
    std::lock_guard lock(mutex_);
    QString error;
    if (!Reachable(error))
        return false;
    const StatementResult found =
        Run("SELECT 1 FROM vetlis_chips WHERE number_space = $1 AND serial = $2::numeric AND result = 'ok'",
            {setup_.NumberSpace.toUtf8(), Number(serial)});
    return Went(found, error) == Status::Done && found.Rows() == 1;
}

void DatabaseRecords::StopWaiting()
{
    connection_.StopWaiting();
}

std::optional<std::uint64_t> DatabaseRecords::NumbersLeft()
{
    std::lock_guard lock(mutex_);
    return numbersLeft_;
}

int DatabaseRecords::FlushSpool(QString& error)
{
    std::lock_guard lock(mutex_);
    lastAttempt_ = {};
    QString away;
    if (!Reachable(away))
        return spool_.Drain([](const OutcomeRow&) { return false; }, error);
    return DrainLocked(error);
}

} // namespace vetlis
