#include "DatabaseSchema.h"

namespace vetlis {

namespace {

// Taken by every station that makes or changes the tables, for the length of
// its transaction, so that stations starting together do it once. An upgrade
// of many rows takes longer than a station's statements may: the others wait
// for it, within bounds.
const char* const TakeSchemaLock = "BEGIN; SET LOCAL lock_timeout = '60s'; SET LOCAL statement_timeout = '30min'; "
                                   "SELECT pg_advisory_xact_lock(7419350811)";
// The tool's own limits beyond the server's for the same work, so that the
// server's reason comes first.
constexpr std::chrono::milliseconds SchemaLockLimit = std::chrono::seconds(65);
constexpr std::chrono::milliseconds UpgradeLimit = std::chrono::minutes(31);

// The tables as the first version made them; a new database gets them and is
// then brought up like any other, so that both end with the same columns in
// the same order. Numbers up to 2^64 - 2 must fit, beyond PostgreSQL's signed
// bigint.
const char* const CreateFirstVersion = R"sql(
CREATE TABLE IF NOT EXISTS vetlis_schema (
    version integer NOT NULL
);
CREATE TABLE IF NOT EXISTS vetlis_number_spaces (
    name text PRIMARY KEY,
    next_number numeric(20, 0) NOT NULL CHECK (next_number >= 0),
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS vetlis_chips (
    id bigserial PRIMARY KEY,
    number_space text NOT NULL,
    serial numeric(20, 0),
    record_key text UNIQUE,
    reserved_at timestamptz,
    finished_at timestamptz,
    station_host text NOT NULL,
    port text NOT NULL,
    programmer text NOT NULL,
    family text,
    size text,
    image_crc32 text,
    result text,
    seconds double precision,
    UNIQUE (number_space, serial)
);
CREATE INDEX IF NOT EXISTS vetlis_chips_open ON vetlis_chips (number_space) WHERE result IS NULL;
INSERT INTO vetlis_schema (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM vetlis_schema);
)sql";

// Version 2: every chip's row belongs to a number space that exists (chips
// without a number too, so that a report finds them), a result is one a
// station writes, the schema table has one row, a number space keeps the
// serial field and the image its chips carry, and a chip's end has the
// server's time beside the station's. Existing chips whose number space has
// no row (runs without serial numbers) get one without a next number. Rows
// written before keep the station's time in finished_at, as it was.
const char* const UpgradeToVersion2 = R"sql(
DELETE FROM vetlis_schema;
ALTER TABLE vetlis_schema
    ADD COLUMN one_row boolean NOT NULL DEFAULT true PRIMARY KEY CONSTRAINT vetlis_schema_one_row CHECK (one_row);
INSERT INTO vetlis_schema (version) VALUES (2);
ALTER TABLE vetlis_number_spaces
    ALTER COLUMN next_number DROP NOT NULL,
    ADD COLUMN serial_address bigint CHECK (serial_address BETWEEN 0 AND 4294967295),
    ADD COLUMN serial_length integer CHECK (serial_length BETWEEN 1 AND 8),
    ADD COLUMN serial_byte_order text CHECK (serial_byte_order IN ('little-endian', 'big-endian')),
    ADD COLUMN image_crc32 text CHECK (image_crc32 ~ '^[0-9a-f]{8}$');
INSERT INTO vetlis_number_spaces (name)
    SELECT DISTINCT number_space FROM vetlis_chips ON CONFLICT (name) DO NOTHING;
ALTER TABLE vetlis_chips
    ADD COLUMN station_finished_at timestamptz,
    ADD CONSTRAINT vetlis_chips_number_space FOREIGN KEY (number_space) REFERENCES vetlis_number_spaces (name),
    ADD CONSTRAINT vetlis_chips_result CHECK (
        result IN ('ok', 'write error', 'no chip', 'no link', 'stopped', 'unknown')
        OR result ~ '^mismatch at 0x[0-9a-f]{4,8}$');
)sql";

// Version 3: a number space keeps the whole layout of its chips' fields, its
// step and the list its numbers write; a number may be ASCII text; a chip's
// row keeps the bytes its fields put into it.
const char* const UpgradeToVersion3 = R"sql(
UPDATE vetlis_schema SET version = 3;
ALTER TABLE vetlis_number_spaces
    DROP CONSTRAINT vetlis_number_spaces_serial_byte_order_check,
    ADD CONSTRAINT vetlis_number_spaces_serial_byte_order_check
        CHECK (serial_byte_order IN ('little-endian', 'big-endian', 'ASCII decimal', 'ASCII hex')),
    DROP CONSTRAINT vetlis_number_spaces_serial_length_check,
    ADD CONSTRAINT vetlis_number_spaces_serial_length_check CHECK (serial_length BETWEEN 1 AND 20),
    ADD COLUMN number_step numeric(20, 0) CHECK (number_step >= 1),
    ADD COLUMN field_layout text,
    ADD COLUMN list_sha256 text CHECK (list_sha256 ~ '^[0-9a-f]{64}$'),
    ADD COLUMN list_records numeric(20, 0) CHECK (list_records >= 1);
ALTER TABLE vetlis_chips ADD COLUMN field_bytes text;
)sql";

StatementResult Refusal(const QString& error)
{
    return {StatementResult::Status::Failed, error, nullptr};
}

StatementResult VersionFound(DatabaseConnection& connection, int& version)
{
    StatementResult found = connection.Run("SELECT max(version) FROM vetlis_schema");
    version = found.Done() ? found.Text(0, 0).toInt() : 0;
    if (found.Done() && version > SchemaVersion)
        return Refusal(QStringLiteral("the database holds the tables of a newer vetlis (schema version %1, this one "
                                      "knows %2)")
                           .arg(version)
                           .arg(SchemaVersion));
    if (found.Done() && version < 1)
        return Refusal(QStringLiteral("the table vetlis_schema holds no version"));
    return found;
}

// Changing a table is its owner's right; a station's role without it is told
// who may, before a statement fails half-way through.
StatementResult OwnerMayUpgrade(DatabaseConnection& connection, int version)
{
    StatementResult owner = connection.Run(
        "SELECT pg_get_userbyid(c.relowner), pg_has_role(c.relowner, 'USAGE'), current_user FROM pg_class c "
        "WHERE c.oid = 'vetlis_chips'::regclass");
    if (!owner.Done())
        return owner;
    if (owner.Text(0, 1) == QLatin1String("t"))
        return owner;
    return Refusal(QStringLiteral("the tables are of schema version %1 and this vetlis needs version %2, which only "
                                  "their owner may make: role \"%3\" must run \"vetlis-cli numbers CONNECTION "
                                  "--upgrade\" once (role \"%4\" may not; nothing was changed)")
                       .arg(version)
                       .arg(SchemaVersion)
                       .arg(owner.Text(0, 0), owner.Text(0, 2)));
}

// present: whether the tables were there before the lock was taken. Looked
// for again under it, a table that a station made meanwhile may still be
// missing from this session's cached view of the catalogue; made with IF NOT
// EXISTS instead, which looks under a lock of its own.
StatementResult Upgraded(DatabaseConnection& connection, bool present)
{
    if (!present)
        if (StatementResult made = connection.RunScript(CreateFirstVersion, UpgradeLimit); !made.Done())
            return made;
    int version = 0;
    if (StatementResult found = VersionFound(connection, version); !found.Done() || version == SchemaVersion)
        return found;
    if (StatementResult allowed = OwnerMayUpgrade(connection, version); !allowed.Done())
        return allowed;
    StatementResult upgraded = connection.RunScript(version < 2 ? UpgradeToVersion2 : UpgradeToVersion3, UpgradeLimit);
    if (version < 2 && upgraded.Done())
        upgraded = connection.RunScript(UpgradeToVersion3, UpgradeLimit);
    if (!upgraded.Done() && present)
        return Refusal(QStringLiteral("the tables of schema version %1 could not be brought to version %2 (nothing "
                                      "was changed): %3")
                           .arg(version)
                           .arg(SchemaVersion)
                           .arg(upgraded.Error()));
    return upgraded;
}

} // namespace

StatementResult SchemaPresent(DatabaseConnection& connection, bool& present)
{
    StatementResult found = connection.Run("SELECT to_regclass('vetlis_schema') IS NOT NULL");
    present = found.Done() && found.Text(0, 0) == QLatin1String("t");
    return found;
}

StatementResult PrepareSchema(DatabaseConnection& connection)
{
    bool present = false;
    if (StatementResult found = SchemaPresent(connection, present); !found.Done())
        return found;
    int version = 0;
    if (present)
        if (StatementResult found = VersionFound(connection, version); !found.Done() || version == SchemaVersion)
            return found;
    // Made or upgraded under the lock: what was found before it may have
    // been made or upgraded meanwhile by a station starting beside this one.
    StatementResult upgraded = connection.RunScript(TakeSchemaLock, SchemaLockLimit);
    if (upgraded.Done())
        upgraded = Upgraded(connection, present);
    if (!upgraded.Done()) {
        connection.RunScript("ROLLBACK");
        return upgraded;
    }
    return connection.RunScript("COMMIT", UpgradeLimit);
}

} // namespace vetlis
