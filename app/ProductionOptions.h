#pragma once

#include "ProductionSettings.h"

#include <QStringList>

namespace vetlis {

// "vetlis --production IMAGE [--format bin|hex] [--family F --size S]
// [--serial ADDR:LEN:START[:be]] [--counter C] [--counter-name N] [--log L]
// [--port P]...": the option names and meanings of "vetlis-cli produce", for a
// desktop shortcut per product. What is given overrides the saved set-up for
// this start; --serial needs --counter, a file or a database, and
// --counter-name a database, as on the command line. --production,
// --emulate and --programmers are the start's own and pass. The complaint, in
// the person's words, when an option is unknown or its value will not do;
// empty when the set-up was taken.
QString ApplyProductionOptions(const QStringList& arguments, ProductionSettings& settings);

// Whether the command line says more than which window and which programmers:
// an image, an option of the set-up, or one that is to be refused.
bool HasProductionOptions(const QStringList& arguments);

} // namespace vetlis
