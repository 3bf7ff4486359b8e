#pragma once

#include "platform/Terminal.h"

#include <QString>

namespace vetlis {

// Text for the person on standard output or error, written at once.
inline void Print(platform::Stream stream, const QString& text)
{
    platform::WriteText(stream, text.toStdString());
}

inline void PrintLine(platform::Stream stream, const QString& text)
{
    Print(stream, text + QLatin1Char('\n'));
}

} // namespace vetlis
