#pragma once

#include "options/CommandLine.h"

namespace vetlis {

// vetlis-cli numbers URI: how a number space of the database stands. The exit
// code: 0, or 4 when the database cannot be read.
int RunNumbers(const CliRequest& request);

} // namespace vetlis
