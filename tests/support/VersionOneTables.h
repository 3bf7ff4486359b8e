#pragma once

// A database as the first version of vetlis left it, for the tests of its
// upgrade: the records' and the command line's.

namespace vetlis::test {

// The tables as the first version of vetlis made them, with rows as its
// stations wrote them: numbered chips passed, failed and open in "board-a",
// chips without a number in "default", which had no row of its own.
inline const char* const VersionOneTables = R"sql(
CREATE TABLE vetlis_schema (
    version integer NOT NULL
);
CREATE TABLE vetlis_number_spaces (
    name text PRIMARY KEY,
    next_number numeric(20, 0) NOT NULL CHECK (next_number >= 0),
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE vetlis_chips (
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
CREATE INDEX vetlis_chips_open ON vetlis_chips (number_space) WHERE result IS NULL;
INSERT INTO vetlis_schema (version) VALUES (1);
INSERT INTO vetlis_number_spaces (name, next_number) VALUES ('board-a', 1003);
INSERT INTO vetlis_chips (number_space, serial, reserved_at, finished_at, station_host, port, programmer, family, size,
                          image_crc32, result, seconds) VALUES
    ('board-a', 1000, now(), now(), 'bench-1', 'COM1', '00 1c a5 07', '24', '64', '1234abcd', 'ok', 1.25),
    ('board-a', 1001, now(), now(), 'bench-1', 'COM1', '00 1c a5 07', '24', '64', '1234abcd', 'mismatch at 0x0010', 1.5),
    ('board-a', 1002, now(), NULL, 'bench-2', 'COM2', '00 1c a5 08', NULL, NULL, NULL, NULL, NULL);
INSERT INTO vetlis_chips (number_space, record_key, finished_at, station_host, port, programmer, family, size,
                          image_crc32, result, seconds) VALUES
    ('default', 'k1', now(), 'bench-3', 'COM1', '00 1c a5 09', '24', '64', '1234abcd', 'ok', 1.0),
    ('default', 'k2', now(), 'bench-3', 'COM1', '00 1c a5 09', '24', '64', '1234abcd', 'no chip', 0.5);
)sql";

} // namespace vetlis::test
