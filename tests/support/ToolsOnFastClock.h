#pragma once

// The tool's programs started by a test on the fast clock of FastClock.h:
// vetlis-cli's hook for tests set in this process's environment, which every
// process the test starts from then on inherits.

#include "FastClock.h"

#include "cli/TestSpeedUp.h"

#include <QByteArray>
#include <QtGlobal>

namespace vetlis::test {

inline void RunToolsOnFastClock()
{
    qputenv(SpeedUpVariable, QByteArray::number(FastClockSpeedUp));
}

// For a scenario that waits out a programmer gone silent and asks of the
// waits only that they run out, beside programmers that answer at once: the
// tool's own fastest clock.
inline void RunToolsOnFastestClock()
{
    qputenv(SpeedUpVariable, QByteArray::number(MostSpeedUp));
}

// For a scenario whose meaning rests on what is not sped up, such as the
// time a process takes to start.
inline void RunToolsOnTheWiresClock()
{
    qunsetenv(SpeedUpVariable);
}

} // namespace vetlis::test
