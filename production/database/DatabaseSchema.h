#pragma once

#include "DatabaseConnection.h"

namespace vetlis {

// The version of the tables this build reads and writes. Version 1 is brought
// up to it in place.
constexpr int SchemaVersion = 3;

// Makes the tables on first use and brings the tables of an earlier version
// up to this one, in one transaction under a lock so that stations starting
// together do it once; refuses tables of a newer version, and an upgrade that
// the role may not make (naming the owner who may). Done, or the reason
// (nothing is left half made).
StatementResult PrepareSchema(DatabaseConnection& connection);

// Whether the tables are there (for commands that only read them).
StatementResult SchemaPresent(DatabaseConnection& connection, bool& present);

} // namespace vetlis
