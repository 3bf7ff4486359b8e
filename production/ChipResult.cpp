/*
 * Turns a chip's outcome into the fixed words for the log, where FileRecords::Check compares them
 * with the text for Ok to find the serials that passed.
 */
#include "ChipResult.h"

namespace vetlis {

QString ChipResultText(const ChipResult& result)
{
    switch (result.What) {
    case ChipResult::Kind::Ok: return QStringLiteral("ok");
    // At least four hex digits: 16 gives 0x0010, while 0x12345 keeps all five.
    case ChipResult::Kind::Mismatch: return QString::asprintf("mismatch at 0x%04x", result.MismatchAddress);
    case ChipResult::Kind::WriteError: return QStringLiteral("write error");
    case ChipResult::Kind::NoChip: return QStringLiteral("no chip");
    case ChipResult::Kind::NoLink: return QStringLiteral("no link");
    case ChipResult::Kind::Stopped: return QStringLiteral("stopped");
    case ChipResult::Kind::Unknown: break;
    }
    return QStringLiteral("unknown");
}

} // namespace vetlis
