#include "DatabaseSchema.h"

namespace vetlis {

namespace {

// Numbers up to 2^64 - 2 must fit, beyond PostgreSQL's signed bigint.
const char* const CreateTables = R"sql(
BEGIN;
SELECT pg_advisory_xact_lock(7419350811);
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
COMMIT;
)sql";

StatementResult Refusal(const QString& error)
{
    return {StatementResult::Status::Failed, error, nullptr};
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
    if (!present) {
        StatementResult made = connection.RunScript(CreateTables);
        if (!made.Done()) {
            connection.RunScript("ROLLBACK");
            return made;
        }
    }
    StatementResult version = connection.Run("SELECT max(version) FROM vetlis_schema");
    if (!version.Done())
        return version;
    const int found = version.Text(0, 0).toInt();
    if (found > SchemaVersion)
        return Refusal(QStringLiteral("the database holds the tables of a newer vetlis (schema version %1, this one "
                                      "knows %2)")
                           .arg(found)
                           .arg(SchemaVersion));
    if (found < 1)
        return Refusal(QStringLiteral("the table vetlis_schema holds no version"));
    return version;
}

} // namespace vetlis
