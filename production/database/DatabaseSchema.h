#pragma once

#include "DatabaseConnection.h"

namespace vetlis {

// The version of the tables this build reads and writes; a later build that
// changes them migrates from the number it finds in vetlis_schema.
constexpr int SchemaVersion = 1;

// Makes the tables on first use, under a lock so that stations starting
// together make them once; refuses tables of a newer version. Done, or the
// server's reason (nothing is left half made).
StatementResult PrepareSchema(DatabaseConnection& connection);

// Whether the tables are there (for commands that only read them).
StatementResult SchemaPresent(DatabaseConnection& connection, bool& present);

} // namespace vetlis
