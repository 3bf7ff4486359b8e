/*
 * Turns the emulator's arguments into settings. ParseCommandLine separates each option from its
 * value, and Apply checks the value and stores it; a non-empty string from Apply is the reason for
 * a refusal and ends the parsing. The text of --size is kept aside until all options are read,
 * because its meaning depends on the family, which may come later on the line.
 */
#include "CommandLine.h"

#include "ChipSizes.h"

#include <charconv>
#include <optional>
#include <vector>

namespace vetlis::emu {

// The defaults in parentheses are written out by hand and do not follow a change in Options. The
// extern declaration in the header gives this const pointer external linkage; without it the name
// would be local to this file.
const char* const UsageText =
    "Usage: vetlis-emu [options]\n"
    "An emulated Ветлис programmer on a pseudo-terminal. Prints the terminal's path,\n"
    "then serves until SIGINT or SIGTERM.\n"
    "\n"
    "Chip and device:\n"
    "  --family 24|25|93|none  chip family in the socket, none for an empty socket (24)\n"
    "  --size NAME|BYTES       catalogue name of the family (64, 640, 86...) or capacity\n"
    "  --load FILE             chip contents from a raw binary file\n"
    "  --save FILE             chip contents to a raw binary file on exit\n"
    "  --write-protect         refuse every write with status 2\n"
    "  --version MAJ.MIN       firmware version in hex (2.b)\n"
    "  --serial XX:XX:XX:XX    serial number in hex (00:1c:a5:07)\n"
    "  --link PATH             place a symlink to the terminal at PATH\n"
    "  --paced                 spend the line time of 115200 baud on every byte\n"
    "  --page-time MS          page write time when paced (5)\n"
    "  --usb-latency MS        hold replies as a USB adapter with this latency timer\n"
    "                          does: until its next tick unless 62 bytes are waiting\n"
    "Production line:\n"
    "  --take-out DIR          after a chip is written and verified, take it out and save it\n"
    "                          in DIR as chip-SSSSSSSS-NNNN.bin; a blank chip follows\n"
    "  --empty-for MS          how long the socket stays empty between chips (1000)\n"
    "Faults (exchanges counted from 1):\n"
    "  --silent                never answer\n"
    "  --drop K                drop reply K\n"
    "  --corrupt K             send reply K with a wrong CRC\n"
    "  --late K                send reply K late (1.5 s), holding later requests\n"
    "  --late-count N          and the N-1 replies after it, each as late again\n"
    "  --late-by MS            how late (1500)\n"
    "  --split N               send every reply in N pieces\n"
    "  --garbage N             send N garbage bytes before every reply\n"
    "  --close-after K         close the terminal after exchange K\n"
    "  --weak-chip K           chip K reads bit 0 of address 0 flipped (fails its verify)\n"
    "  --help                  this text\n";

namespace {

// The text must be a number from end to end: "12ms" stops at the m and is refused, as are an empty
// text, a leading space and a plus sign. A minus sign is accepted, so callers check the range
// themselves.
std::optional<long> ParseInteger(std::string_view text, int base = 10)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint8_t> ParseHexByte(std::string_view text)
{
    // At most two characters, so "b" gives 11 and "1c" gives 28, while "01c" is refused although
    // its value would fit. "-1" passes the length check and falls to the range check below.
    const std::optional<long> value = text.size() <= 2 ? ParseInteger(text, 16) : std::nullopt;
    if (!value || *value < 0 || *value > 0xFF)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Gives at least one part, even for an empty text, so callers may use front() and back()
// unchecked. "2.b" gives "2" and "b"; "2." gives "2" and an empty part. The parts are views into
// the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

// Gives the family codes the catalogue lookup takes; 0 stands for the empty socket and is
// different from no result, which means the text was not understood.
std::optional<int> ParseFamily(std::string_view text)
{
    if (text == "24") return 1;
    if (text == "25") return 2;
    if (text == "93") return 3;
    if (text == "none") return 0;
    return std::nullopt;
}

// Has to name each option whose branch in Apply reads the value. One left out would be applied
// with an empty value, and the argument after it would be taken for an option.
bool TakesValue(std::string_view option)
{
    static constexpr std::string_view valued[] = {
        "--family", "--size", "--load", "--save", "--version", "--serial", "--link", "--page-time", "--usb-latency",
        "--drop", "--corrupt", "--late", "--late-count", "--late-by", "--split", "--garbage", "--close-after",
        "--take-out", "--empty-for", "--weak-chip",
    };
    for (const std::string_view name : valued) {
        if (name == option)
            return true;
    }
    return false;
}

// Applies one option with its value; the reason when it is refused.
std::string Apply(EmuSettings& settings, std::string_view& sizeText, std::string_view option, std::string_view value)
{
    Options& options = settings.Emulator;
    Faults& faults = options.Fault;
    // Stores a whole number from least to 1,000,000, a range that fits an int, and leaves the
    // target alone when it refuses. Despite the name, 0 passes when least is 0.
    const auto positive = [&](int& target, long least) -> std::string {
        const std::optional<long> number = ParseInteger(value);
        if (!number || *number < least || *number > 1'000'000)
            return std::string(option) + " needs a number from " + std::to_string(least);
        target = static_cast<int>(*number);
        return {};
    };

    if (option == "--family") {
        const std::optional<int> family = ParseFamily(value);
        if (!family)
            return "--family must be 24, 25, 93 or none";
        options.Family = *family;
    } else if (option == "--size") {
        // Only remembered here; ParseCommandLine looks the chip up once the family is settled.
        sizeText = value;
    } else if (option == "--load") {
        settings.LoadFile = value;
    } else if (option == "--save") {
        settings.SaveFile = value;
    } else if (option == "--write-protect") {
        options.WriteProtected = true;
    } else if (option == "--version") {
        const std::vector<std::string_view> parts = Split(value, '.');
        const std::optional<std::uint8_t> major = ParseHexByte(parts.front());
        // A version without a dot, or with more than one, leaves minor empty and is refused below.
        const std::optional<std::uint8_t> minor = parts.size() == 2 ? ParseHexByte(parts.back()) : std::nullopt;
        if (!major || !minor)
            return "--version must be MAJ.MIN in hex, e.g. 2.b";
        options.VersionMajor = *major;
        options.VersionMinor = *minor;
    } else if (option == "--serial") {
        const std::vector<std::string_view> parts = Split(value, ':');
        if (parts.size() != options.Serial.size())
            return "--serial must be four hex bytes, e.g. 00:1c:a5:07";
        // Bytes are stored as they are read, so a bad third byte leaves the first two changed.
        // Settings count only while Error is empty.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::optional<std::uint8_t> byte = ParseHexByte(parts[i]);
            if (!byte)
                return "--serial must be four hex bytes, e.g. 00:1c:a5:07";
            options.Serial[i] = *byte;
        }
    } else if (option == "--link") {
        options.SymlinkPath = value;
    } else if (option == "--paced") {
        options.Paced = true;
    } else if (option == "--page-time") {
        double milliseconds = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
        if (value.empty() || error != std::errc() || end != value.data() + value.size() || milliseconds < 0)
            return "--page-time needs a number of milliseconds";
        // Fractions are welcome: 2.5 becomes 2500 µs, and anything finer than a microsecond is cut
        // off.
        options.PageWriteTime = std::chrono::microseconds(static_cast<long long>(milliseconds * 1000));
    } else if (option == "--usb-latency") {
        const std::optional<long> milliseconds = ParseInteger(value);
        // Zero is refused because the emulator takes a zero latency to mean that there is no USB
        // adapter.
        if (!milliseconds || *milliseconds < 1 || *milliseconds > 255)
            return "--usb-latency needs a number of milliseconds from 1 to 255";
        options.UsbLatency = std::chrono::milliseconds(*milliseconds);
    } else if (option == "--silent") {
        faults.Silent = true;
    } else if (option == "--drop") {
        // Exchanges are numbered from 1, so a 0 would match none of them.
        return positive(faults.DropReply, 1);
    } else if (option == "--corrupt") {
        return positive(faults.CorruptReply, 1);
    } else if (option == "--late") {
        return positive(faults.LateReply, 1);
    } else if (option == "--late-count") {
        return positive(faults.LateCount, 1);
    } else if (option == "--late-by") {
        // positive fills an int, hence the detour before the value becomes a duration. Zero is
        // allowed here.
        int milliseconds = 0;
        if (std::string refused = positive(milliseconds, 0); !refused.empty())
            return refused;
        faults.LateBy = std::chrono::milliseconds(milliseconds);
    } else if (option == "--split") {
        return positive(faults.SplitPieces, 1);
    } else if (option == "--garbage") {
        return positive(faults.GarbageBytes, 0);
    } else if (option == "--close-after") {
        return positive(faults.CloseAfter, 1);
    } else if (option == "--weak-chip") {
        return positive(faults.WeakChip, 1);
    } else if (option == "--take-out") {
        if (value.empty())
            return "--take-out needs a folder";
        // The folder option also switches the taking out on; there is no separate flag for it.
        options.TakeOut = true;
        options.TakeOutFolder = value;
    } else if (option == "--empty-for") {
        int milliseconds = 0;
        if (std::string error = positive(milliseconds, 0); !error.empty())
            return error;
        options.EmptyFor = std::chrono::milliseconds(milliseconds);
    } else if (option == "--help") {
        // Help is only noted and parsing goes on, so a bad option later on the line still ends in
        // an error.
        settings.HelpWanted = true;
    } else {
        return "unknown option " + std::string(option);
    }
    return {};
}

} // namespace

// Stops at the first error, leaving the settings filled as far as that option. An option given
// twice keeps its last value.
ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments)
{
    ParsedCommandLine parsed;
    std::string_view sizeText;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view option = arguments[i];
        std::string_view value;
        // Splits at the first equals sign only, so "--link=/tmp/a=b" gives the value "/tmp/a=b".
        const std::size_t equals = option.find('=');
        if (equals != std::string_view::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            if (!TakesValue(option)) {
                parsed.Error = std::string(option) + " takes no value";
                return parsed;
            }
        } else if (TakesValue(option)) {
            if (i + 1 == arguments.size()) {
                parsed.Error = std::string(option) + " needs a value";
                return parsed;
            }
            // The next argument is taken whatever it looks like: "--load --paced" loads a file
            // named "--paced". Advancing i keeps the loop from reading the value as an option.
            value = arguments[++i];
        }
        parsed.Error = Apply(parsed.Settings, sizeText, option, value);
        if (!parsed.Error.empty())
            return parsed;
    }

    Options& options = parsed.Settings.Emulator;
    // An empty socket has no chip to look up, so --size is then ignored without an error.
    if (options.Family != 0) {
        // An empty value, as in "--size=", counts as not given and picks the default chip.
        const std::optional<ChipSize> chip =
            sizeText.empty() ? DefaultChipSize(options.Family) : FindChipSize(options.Family, sizeText);
        if (!chip) {
            parsed.Error = "--size " + std::string(sizeText) + " is no chip of that family";
            return parsed;
        }
        options.Size = chip->Size;
        options.PageSize = chip->PageSize;
    }
    return parsed;
}

} // namespace vetlis::emu
