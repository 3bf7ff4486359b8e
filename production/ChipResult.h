#pragma once

#include <QString>

#include <cstdint>

namespace vetlis {

// How one chip of a production run ended. Unknown is a number reserved by a
// run that ended (a crash, a power cut) before it could record the outcome.
struct ChipResult {
    enum class Kind { Ok, Mismatch, WriteError, NoChip, NoLink, Stopped, Unknown };

    Kind What = Kind::Unknown;
    std::uint32_t MismatchAddress = 0;   // with Mismatch: the first differing address

    bool Passed() const { return What == Kind::Ok; }
    friend bool operator==(const ChipResult&, const ChipResult&) = default;
};

// As the records and the status lines put it: "ok", "mismatch at 0x0010",
// "write error", "no chip", "no link", "stopped", "unknown".
QString ChipResultText(const ChipResult& result);

} // namespace vetlis
