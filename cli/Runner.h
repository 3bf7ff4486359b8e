#pragma once

#include <QStringList>

namespace vetlis {

// Runs one command line of vetlis-cli and returns its exit code.
int RunCli(const QStringList& arguments);

} // namespace vetlis
