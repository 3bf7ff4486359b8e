#pragma once

#include "ChipCatalogue.h"
#include "OperationUi.h"

#include "image/FileChoice.h"
#include "programmer/Programmer.h"
#include "image/ImageFormat.h"
#include "image/MemoryImage.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace vetlis {


// How an operation ended.
enum class Outcome {
    Done,
    NoChip,
    Failed,       // write error, or a mismatch
    NoLink,
    FileError,    // target cannot be created or written; port cannot be opened
    Declined,     // the overwrite question was answered No
    Interrupted,  // stopped on request between blocks
};

// "i": shows the version and serial number, or MsgNoLink. Throws PortError when
// the port cannot be opened.
Outcome IdentifyProgrammer(Programmer& programmer, OperationUi& ui);

// Addresses Start .. End-1 of the chip.
struct ChipRange {
    std::uint32_t Start;
    std::uint32_t End;
    bool operator==(const ChipRange&) const = default;
};
using ChipRanges = std::vector<ChipRange>;

enum class WriteMode {
    EveryPage,     // sends every page of the image
    ChangedPages,  // reads ahead and sends only the pages whose bytes differ
};

// Writes addresses 0 .. ImageEnd-1 (ImageEnd first bounded by the chip, and
// kept so); the chip holds the same bytes after either mode. When written is
// given, it receives the whole blocks the pages sent fall in, so a verify
// need read back only those: the rest was read equal.
Outcome WriteChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                  OperationUi& ui, WriteMode mode = WriteMode::EveryPage, ChipRanges* written = nullptr);

// WriteChip with gaps (one flag an address, or empty) filled from the chip
// first: an Intel HEX file's gaps kept as the chip holds them, not written as
// 0xFF. The chip is read for that only when there is a gap below the image's
// end; image holds what the chip was given afterwards.
Outcome WriteKeepingGaps(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                         const std::vector<bool>& gaps, WriteMode mode, OperationUi& ui,
                         ChipRanges* written = nullptr);

// Compares addresses 0 .. ImageEnd-1 (bounded as for a write) with the chip,
// or only those of them in the given ranges.
Outcome CompareChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                    OperationUi& ui, const ChipRanges* only = nullptr);

// "Ветлис\n\nВерсия: 2.b\n\nСерийный номер: 00 1c a5 07"
QString IdentificationMessage(const Identification& id);
// "Несовпадение по адресу 0x0010, ожидалось: 0xff, получено: 0x00"
QString MismatchMessage(std::uint32_t address, std::uint8_t expected, std::uint8_t received);

// Whether a read may replace its target without the overwrite question: only
// the empty file the file choice created for it.
enum class ReplaceTarget { AskFirst, WithoutAsking };

// Reads the whole chip and saves it to target; the image changes only when every
// block has arrived and the file has been saved. The format is asked for at the
// moment of saving.
Outcome ReadChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                 const std::filesystem::path& target, ReplaceTarget replace,
                 const std::function<ImageFormat()>& formatAtSave, OperationUi& ui);

// Reads the whole chip into contents (ImageEnd = ChipSize) without touching any
// file; only failures are shown.
Outcome ReadChipContents(Programmer& programmer, const ChipParameters& chip, MemoryImage& contents,
                         OperationUi& ui);

} // namespace vetlis
