#pragma once

#include "chip/Operations.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace vetlis {

// Empty when every byte is 0xff; otherwise how many are not, of how many, and
// where: "not blank: 20 of 8192 bytes are not 0xff, at 0x0000-0x000f, 0x1ffc-0x1fff".
QString BlankReport(std::span<const std::uint8_t> contents);

// blank: reads the whole chip once and says whether it holds 0xff throughout,
// and if not, where it does not. Failed when it does not.
Outcome CheckBlank(Programmer& programmer, const ChipParameters& chip, OperationUi& ui);

} // namespace vetlis
