#pragma once

#include "ProductionSettings.h"

#include <QStringList>

namespace vetlis {

// "vetlis --production [IMAGE] [options]": the options of "vetlis-cli
// produce" that the production window takes, read by the same table and with
// the same meanings, for a desktop shortcut per product. What is given
// overrides the saved set-up for this start; --serial needs --counter, a file
// or a database, and --counter-name a database, as on the command line.
// --production, --emulate and --programmers are the start's own and change
// nothing here. The complaint, for the person, when an option is unknown or its
// value will not do; empty when the set-up was taken.
QString ApplyProductionOptions(const QStringList& arguments, ProductionSettings& settings);

// Whether the command line says more than which window and which programmers:
// an image, an option of the set-up, or one that is to be refused.
bool HasProductionOptions(const QStringList& arguments);

// --programmers K (1 when not given). Throws PortError with the complaint when
// the command line will not do.
int ProgrammersAsked(const QStringList& arguments);

} // namespace vetlis
