#include "NumberingStart.h"

#include <QFile>

namespace vetlis {

// Only read: a look must never make the file, nor wait for the line that holds it.
std::optional<std::uint64_t> NumberingContinuesFrom(const QString& counterFile)
{
    QFile file(counterFile);
    if (counterFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const std::uint64_t next = file.read(32).trimmed().toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(next) : std::nullopt;
}

} // namespace vetlis
