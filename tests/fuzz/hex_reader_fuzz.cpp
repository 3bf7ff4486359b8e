// Feeds arbitrary bytes to the Intel HEX reader as a whole file. Beyond what the
// sanitizers catch it checks the reader's promises: a result that is success or
// an error 1 to 4 with a line from 1 up; the same outcome when the file comes in
// pieces, as it does from a file on disk; and, for a file that loads, that the
// writer's file of the loaded bytes loads back to the very same image.

#include "image/HexReader.h"
#include "image/ImageWriters.h"
#include "image/MemoryImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

using namespace vetlis;

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "hex_reader_fuzz: broken promise: %s\n", what);
        std::abort();
    }
}

MemoryImage loaded;
MemoryImage inPieces;
MemoryImage reloaded;

// The round trip stays cheap: only images whose end is at most this are rewritten.
constexpr std::uint32_t RoundTripLimit = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    loaded.FillForLoad();
    const HexLoadResult result = LoadHexFile(std::span(data, size), loaded);
    Check(result.Line >= 1, "line number from 1");
    Check(result.ok() || (result.Result >= HexErrorNoColon && result.Result <= HexErrorRecordType),
          "result is success or error 1 to 4");
    Check(!result.Message().empty(), "message");

    // In pieces whose sizes the input's own bytes choose, 1 to 16.
    inPieces.FillForLoad();
    HexLoader loader(inPieces);
    for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + data[at] % 16);
        if (!loader.Take(std::span(data + at, piece)))
            break;
        at += piece;
    }
    const HexLoadResult pieces = loader.Finish();
    Check(pieces.Result == result.Result && pieces.Line == result.Line, "same outcome in pieces");
    Check(inPieces.ImageEnd == loaded.ImageEnd, "same end in pieces");
    Check(std::memcmp(inPieces.Image.data(), loaded.Image.data(), ImageCapacity) == 0, "same bytes in pieces");
    if (!result.ok() || loaded.ImageEnd > RoundTripLimit)
        return 0;

    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* file = open_memstream(&text, &length);
    Check(file != nullptr, "memory stream");
    Check(WriteHexFile(file, loaded, loaded.ImageEnd), "write");
    reloaded.FillForLoad();
    const HexLoadResult again =
        LoadHexFile(std::span(reinterpret_cast<const std::uint8_t*>(text), length), reloaded);
    std::fclose(file);
    std::free(text);
    Check(again.ok(), "written file loads");
    Check(reloaded.ImageEnd == loaded.ImageEnd, "same end");
    Check(std::memcmp(reloaded.Image.data(), loaded.Image.data(), ImageCapacity) == 0, "same bytes");
    return 0;
}
