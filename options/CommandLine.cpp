/*
 * Turns the words of a command line into a CliRequest and prints the help and manual text from the
 * same two tables, Commands and Options. An option's row holds its names, the set of commands that
 * take it, its texts and a function that stores its value, so parsing and documentation read one
 * source. ParseCommandLine and ParseProductionWindowLine both let ReadOptions walk the words
 * first, then run the checks that need all options at once, such as the choice of chip. Each check
 * returns a complaint as text, empty when there is none, and the first complaint ends the parse.
 * The request may then be filled only in part, so a caller has to look at Error before using it.
 */
#include "CommandLine.h"

#include "chip/PartNames.h"

#include "chip/ChipCatalogue.h"
#include "link/PortNames.h"
#include "production/database/ConnectionText.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace vetlis {

namespace {

using CommandSet = unsigned;

// Gives each command one bit, so a set of commands is a plain unsigned combined with | and tested
// with &. The enumerator's value is the shift, so it must stay below the number of bits in an
// unsigned.
constexpr CommandSet Bit(Command command)
{
    return 1u << static_cast<unsigned>(command);
}

// The commands that work on a programmer and its chip. Options join this set with others to say
// where they apply, so a new chip command has to be added here to get --port, --emulate and
// --verbose.
constexpr CommandSet ChipCommands = Bit(Command::Identify) | Bit(Command::Write) | Bit(Command::Read)
    | Bit(Command::Compare) | Bit(Command::Erase) | Bit(Command::Blank) | Bit(Command::Dump);
// identify asks the programmer about itself and needs no chip, so --family and --size leave it out
// of their sets.
constexpr CommandSet ChosenChip = ChipCommands & ~Bit(Command::Identify);
// produce's options that mean the same in the production window.
constexpr CommandSet Production = Bit(Command::Produce) | Bit(Command::ProductionWindow);
// Commands outside this set, such as convert, chips, ports and numbers, don't show --emulate in
// their own help.
constexpr CommandSet EmulatedCommands = ChipCommands | Production;
// All bits set, including the production window's, so a row with this set passes the window's
// check too. ProductionWindowOptions compares with exactly this value to leave such rows out of
// its list.
constexpr CommandSet EveryCommand = ~0u;
// With no bit set the row matches no command: it appears in the whole help, where the set isn't
// looked at, and in no single command's help.
constexpr CommandSet WholeHelpOnly = 0;

// One row per command a user can type. The name finds the row, the texts build the help, and the
// file counts are checked before a command's own rules run.
struct CommandInfo {
    Command Id;
    const char* Name;
    const char* Synopsis;
    const char* Summary;
    // Both limits are inclusive and count the words left after the command name has been taken
    // off: convert needs exactly 2, dump takes 0 or 1.
    int MinFiles;
    int MaxFiles;
};

// The help lists the commands in this order. Command::ProductionWindow has no row, so no typed
// name can select it; it exists only as a bit in the options' sets.
const CommandInfo Commands[] = {
    {Command::Identify, "identify", "identify", "show the programmer's firmware version and serial number", 0, 0},
    {Command::Write, "write", "write [--verify [--all]] [--every-page] [--keep-gaps] FILE",
     "write FILE into the chip, only the pages that differ (--verify: compare afterwards)",
     1, 1},
    {Command::Read, "read", "read [--yes] FILE", "read the whole chip into FILE (asks before overwriting)", 1, 1},
    {Command::Compare, "compare", "compare [--all] FILE", "compare the chip with FILE", 1, 1},
    {Command::Erase, "erase", "erase", "write 0xFF over the whole chip", 0, 0},
    {Command::Blank, "blank", "blank", "check that the whole chip holds 0xFF", 0, 0},
    {Command::Dump, "dump", "dump FILE | dump --chip", "hex dump of FILE, or of the chip", 0, 1},
    {Command::Convert, "convert", "convert [--yes] IN OUT",
     "convert between Intel HEX and plain binary (asks before overwriting)", 2, 2},
    {Command::Chips, "chips", "chips", "list the chip catalogue with sizes and page sizes", 0, 0},
    {Command::Ports, "ports", "ports", "list COM1..COM4 with what they map to, and the serial ports found", 0, 0},
    {Command::Produce, "produce", "produce IMAGE --port P...",
     "production line: write and verify chip after chip, every programmer at once", 1, 1},
    {Command::Numbers, "numbers", "numbers URI",
     "a number space in a PostgreSQL database: next number, passed, failed, open", 1, 1},
};

// Printed under produce's help in place of ExitCodesText, because produce gives some exit codes a
// meaning of their own.
const char* const ProduceNotes =
    "Each programmer waits for a chip, writes IMAGE with the chip's serial number,\n"
    "compares it, logs it and waits until it is taken out or swapped for another. A\n"
    "serial number is stored as used and logged as reserved before its chip is\n"
    "written, and never given again, not even when the chip fails; a chip counts as\n"
    "passed once its result is logged. Numbers a killed run left reserved without a\n"
    "result are named at the next start and logged as unknown. A programmer that\n"
    "stops answering, or has not answered yet, is looked for every few seconds.\n"
    "Ctrl-C (or SIGTERM, SIGHUP) lets the chips in progress finish and logs them; a\n"
    "second one ends them within a second, still logged. Exit 0: every chip started\n"
    "passed; 2: a chip failed; 3: a programmer was lost at the end; 4: the counter\n"
    "or log file cannot be used; 6: the serial number field has no number left;\n"
    "64: usage.\n";

// Closes the whole help and the help of each command but produce.
const char* const ExitCodesText =
    "Exit codes: 0 done, 1 no chip, 2 write error or mismatch, 3 no link,\n"
    "            4 file, port or database error, 5 overwrite declined, 64 usage,\n"
    "            128+n stopped by signal n between blocks (130 for Ctrl-C).\n";

// Compares the whole name and its case: "Read" finds nothing. The result points into the static
// table and so stays valid; nullptr means no such command, which UsageText turns into the whole
// help and ParseCommandLine into an error.
const CommandInfo* FindCommand(const QString& name)
{
    for (const CommandInfo& info : Commands)
        if (name == QLatin1String(info.Name))
            return &info;
    return nullptr;
}

// Accepts exactly the lower-case words. The empty result serves as the failure sign in the format
// options' Apply functions, which store it and test it in one expression.
std::optional<ImageFormat> ParseFormat(const QString& text)
{
    if (text == QLatin1String("hex"))
        return ImageFormat::IntelHex;
    if (text == QLatin1String("bin"))
        return ImageFormat::PlainBinary;
    return std::nullopt;
}

// Takes the option's value into the request; the complaint when it is no value for it.
using ApplyOption = QString (*)(CliRequest& request, const QString& value);

// Everything known about one option. ReadOptions uses Names, Argument and Apply, the help uses
// Help, the manual uses Manual, and Takes decides both where the option is shown and which of the
// production checks it meets.
struct OptionInfo {
    // The names are split at a comma followed by one space, so that separator must be kept
    // exactly.
    const char* Names;     // "--yes" or "-h, --help"; the last is the long name
    // A leading '[' is what marks the value as optional and allowed only in the same word; text
    // without it means a value is required, either after '=' or as the next word.
    const char* Argument;  // what follows the option: nullptr for none, "=..." for one in the same word
    // ReadOptions doesn't look at this set. The callers do afterwards, each in its own way, so an
    // option outside its commands isn't always refused.
    CommandSet Takes;      // the commands that take it
    // Read as Latin-1, with a line break where the help shall break. The indent of further lines
    // is added by HelpEntry and doesn't belong in the text.
    const char* Help;      // the help's lines after the name column
    // Goes into the page unescaped, so a dash has to be written \\- here, and no line may begin
    // with a dot or an apostrophe, which roff would take for a request.
    const char* Manual;    // the manual page's paragraph, roff
    // Returns an empty string once the value is taken. It is a plain function pointer, so the
    // lambdas in the table can't capture anything and must reach all state through the request.
    ApplyOption Apply;
    // For the options the production window takes: what the option wants, in
    // the window's words, when a value will not do.
    const char* WindowHint = nullptr;
};

// Reads a decimal number and checks it against limits that are both inclusive. Text that is no
// number, or one too large for 64 bits, clears ok and fails. out is overwritten on failure too, so
// the callers read into a local and copy it to the request only after success.
bool InRange(const QString& text, qint64 least, qint64 most, qint64& out)
{
    bool ok = false;
    out = text.toLongLong(&ok);
    return ok && out >= least && out <= most;
}

// Row order is the order of the help, of the manual and of the names in error messages. A row the
// production window takes needs a WindowHint as well, or ProductionWindowHint has nothing to say
// about it. Apply runs as soon as its option is read, when later options are still unknown, so a
// rule that involves two options belongs in CheckCombination or ResolveChips.
const OptionInfo Options[] = {
    {"--port", "PORT", ChipCommands | Production,
     "COM1..COM4 (COM5 and up alike) or a device path such as\n"
     "/dev/ttyUSB0 (default COM1); produce: once per programmer,\n"
     "all of them at the same time",
     "COM1 to COM4 (on Linux /dev/ttyS0 to /dev/ttyS3; COM5 up to COM256 follow\n"
     "the same rule) or a device path such as /dev/ttyUSB0 or a\n"
     "/dev/serial/by\\-id link. Default COM1. \\fBports\\fR lists what the system has.\n"
     "For \\fBproduce\\fR, once per programmer: all of them work at the same time.",
     [](CliRequest& r, const QString& v) {
         // COMn with no such number anywhere would be a device of that name.
         static const QRegularExpression comName(QStringLiteral("^COM[0-9]+$"), QRegularExpression::CaseInsensitiveOption);
         // Means something only when the pattern below matches. For COM7 it is 7; for a device
         // path it is usually 0 and is ignored. Digits too many for an int also give 0, so such a
         // COM name is refused by the lower limit.
         const int number = v.mid(3).toInt();
         if (comName.match(v).hasMatch() && (number < 1 || number > HighestComNumber))
             return QStringLiteral("--port takes COM1 to COM%1 or a device path").arg(HighestComNumber);
         // Port ends up as the last one given, while Ports gathers them all in order. produce goes
         // by Ports, where repeating the option is how several programmers are named.
         r.Port = v;
         r.Ports.append(v);
         return QString();
     },
     "порт: COM1..COM256 или путь к устройству, например /dev/ttyUSB0"},
    {"--family", "24|25|93", ChosenChip | Production,
     "chip family (default 24, or the part named by --size)",
     "Chip family: 24 (I2C), 25 (SPI), 93 (MicroWire). Default 24, or the family of\n"
     "the part named by \\fB\\-\\-size\\fR.",
     [](CliRequest& r, const QString& v) {
         const std::optional<int> family = FamilyIndexOf(v.toStdString());
         if (!family)
             return QStringLiteral("--family takes 24, 25 or 93");
         // This is the family's place in the catalogue, not the number typed: 24 is index 0, the
         // value ResolveChips tests for.
         r.FamilyIndex = *family;
         // Kept apart from the index so that a family typed by the user can be told from one left
         // at its default.
         r.FamilyGiven = true;
         return QString();
     },
     "24, 25 или 93"},
    {"--size", "SIZE", ChosenChip | Production,
     "the chip: a size as the lists name it (64, 256, 46), a byte\n"
     "count (8192, 8K) or a part name (24c64, AT24C256, 25LC640,\n"
     "93C46; any case). Default 64, or the family's first size",
     "The chip, as any of: a size as the catalogue names it (see \\fBchips\\fR:\n"
     "64, 256, 640, 46); a byte count (8192, 8K); a part name, in any case, with or\n"
     "without the maker's letters (24c64, AT24C256, 25LC640, 93C46, M93C46\\-W).\n"
     "A catalogue name is looked up in the family given (24 without one); a byte\n"
     "count that several families have needs \\fB\\-\\-family\\fR. An unknown or\n"
     "ambiguous size is refused with the list of choices. Default 64 for family 24,\n"
     "otherwise the family's first size.",
     [](CliRequest& r, const QString& v) {
         // The text is only stored. What it means depends on the family, and --family may still
         // follow, so ResolveChips looks it up once all options are read.
         r.SizeName = v;
         r.SizeGiven = true;
         return QString();
     },
     "объём, как в списках (64, 256, 46), число байт (8192, 8K) или имя микросхемы (AT24C256, 25LC640, 93C46)"},
    {"--format", "hex|bin", Bit(Command::Write) | Bit(Command::Read) | Bit(Command::Compare) | Bit(Command::Dump)
                                | Production,
     "file format (default: Intel HEX for names ending in .hex)",
     "File format. Without it, names ending in .hex (any case) are Intel HEX and\n"
     "all others plain binary.",
     [](CliRequest& r, const QString& v) {
         // Assigns and tests at once: a refused word leaves Format empty and gives the complaint.
         return (r.Format = ParseFormat(v)) ? QString() : QStringLiteral("--format takes hex or bin");
     },
     "hex или bin"},
    {"--in-format", "hex|bin", Bit(Command::Convert), "the format of IN for convert (default: by its name)",
     "For \\fBconvert\\fR: the format of \\fIIN\\fR, as \\fB\\-\\-format\\fR.",
     [](CliRequest& r, const QString& v) {
         return (r.InFormat = ParseFormat(v)) ? QString() : QStringLiteral("--in-format takes hex or bin");
     }},
    {"--out-format", "hex|bin", Bit(Command::Convert), "the format of OUT for convert (default: by its name)",
     "For \\fBconvert\\fR: the format of \\fIOUT\\fR, as \\fB\\-\\-format\\fR.",
     [](CliRequest& r, const QString& v) {
         return (r.OutFormat = ParseFormat(v)) ? QString() : QStringLiteral("--out-format takes hex or bin");
     }},
    {"--verify", nullptr, Bit(Command::Write), "compare the chip with FILE after writing it",
     "For \\fBwrite\\fR: compare the chip with the file after writing it.",
     [](CliRequest& r, const QString&) {
         r.Verify = true;
         return QString();
     }},
    {"--every-page", nullptr, Bit(Command::Write), "send every page, without reading the chip first",
     "For \\fBwrite\\fR: send every page of the file. Without it the chip is read\n"
     "ahead and only the pages whose bytes differ from the file are written, and\n"
     "\\fB\\-\\-verify\\fR reads back only those; the chip ends up holding the same bytes\n"
     "either way.",
     [](CliRequest& r, const QString&) {
         r.EveryPage = true;
         return QString();
     }},
    {"--keep-gaps", nullptr, Bit(Command::Write), "keep the chip's bytes where no record of a HEX FILE reaches",
     "For \\fBwrite\\fR with an Intel HEX file: where no record of the file reaches,\n"
     "keep the bytes the chip holds instead of writing 0xFF there. The chip is read\n"
     "first, and the pages the file fills in part are written with the chip's bytes\n"
     "around the file's. A plain binary file has no gaps and is refused.",
     [](CliRequest& r, const QString&) {
         r.KeepGaps = true;
         return QString();
     }},
    {"--all", nullptr, Bit(Command::Write) | Bit(Command::Compare),
     "on a mismatch, count every differing byte and list the first 16",
     "For \\fBcompare\\fR and \\fBwrite \\-\\-verify\\fR: on a mismatch, count every\n"
     "differing byte and list the first 16.",
     [](CliRequest& r, const QString&) {
         r.All = true;
         return QString();
     }},
    {"--truncate", nullptr, Bit(Command::Write) | Bit(Command::Compare),
     "write or compare the part of FILE that fits the chip\n"
     "(without it a file larger than the chip is refused)",
     "For \\fBwrite\\fR and \\fBcompare\\fR: take only the part of \\fIFILE\\fR that\n"
     "fits the chip. Without it a file larger than the chip is refused. An Intel HEX\n"
     "file holds bytes up to its highest record's end; a plain binary file, its size.",
     [](CliRequest& r, const QString&) {
         r.Truncate = true;
         return QString();
     }},
    {"-y, --yes", nullptr, Bit(Command::Read) | Bit(Command::Convert), "overwrite an existing file without asking",
     "Replace an existing file without asking (\\fBread\\fR, \\fBconvert\\fR).",
     [](CliRequest& r, const QString&) {
         r.Yes = true;
         return QString();
     }},
    {"--chip", nullptr, Bit(Command::Dump), "dump the chip instead of a file",
     "For \\fBdump\\fR: show the chip's contents instead of a file's.",
     [](CliRequest& r, const QString&) {
         r.Chip = true;
         return QString();
     }},
    {"--emulate", "[=FAMILY:SIZE]", EmulatedCommands,
     "use an emulated programmer instead of a port. It holds the\n"
     "chip FAMILY:SIZE; without FAMILY:SIZE, the chip that --family\n"
     "and --size choose (24:64 by default). With FAMILY:SIZE and\n"
     "neither --family nor --size, the command works on that chip",
     "Use an emulated programmer instead of a serial port; its chip is filled with a\n"
     "recognisable pattern. With \\fIFAMILY\\fR:\\fISIZE\\fR the emulated socket holds\n"
     "that chip, and when neither \\fB\\-\\-family\\fR nor \\fB\\-\\-size\\fR is given the\n"
     "command works on it too; given either, the command works on the chip they\n"
     "choose, so a mismatch of the two can be tried. Without \\fIFAMILY\\fR:\\fISIZE\\fR\n"
     "the emulated chip follows \\fB\\-\\-family\\fR and \\fB\\-\\-size\\fR (24:64 when\n"
     "neither is given). The emulated programmer runs inside \\fBvetlis\\-cli\\fR itself:\n"
     "no port and no pseudo-terminal is opened, on any system.",
     [](CliRequest& r, const QString& v) {
         // Emulate being set at all means an emulated programmer was asked for, and its text names
         // the chip. A bare --emulate stores an empty text, which ResolveChips reads as no chip
         // named, and --emulate= does the same.
         r.Emulate = v;
         return QString();
     },
     "СЕМЕЙСТВО:ОБЪЁМ, как в списках, например 24:64 или 93:46"},
    {"--count", "N", Bit(Command::Produce), "stop after N chips have passed, over all programmers",
     "Stop after \\fIN\\fR chips have passed, over all programmers together; no chip\n"
     "beyond \\fIN\\fR is started. Without it the run goes on until Ctrl-C.",
     [](CliRequest& r, const QString& v) {
         // A local takes the number first, since InRange writes its result even when it refuses
         // the text.
         qint64 count = 0;
         if (!InRange(v, 1, std::numeric_limits<qint64>::max(), count))
             return QStringLiteral("--count takes a number from 1");
         r.Count = count;
         return QString();
     }},
    {"--serial", "ADDR:LEN:START[:le|be|dec|hex]", Production,
     "a serial number of LEN bytes at chip address ADDR: binary\n"
     "little-endian (le, the default, LEN 1-8) or big-endian (be),\n"
     "ASCII decimal zero-padded to LEN (dec, 1-20) or ASCII hex in\n"
     "upper case (hex, 1-16); the first chip gets START. Repeatable:\n"
     "the first is the number space, each other moves by its own\n"
     "--step. E.g. --serial 0x10:4:1000 --serial 0x20:9:1000:dec",
     "\\fILEN\\fR bytes at chip address \\fIADDR\\fR hold the chip's serial number:\n"
     "binary, least significant byte first (\\fB:le\\fR, the default; \\fILEN\\fR 1 to 8)\n"
     "or most significant first (\\fB:be\\fR); ASCII decimal digits zero-padded to\n"
     "\\fILEN\\fR (\\fB:dec\\fR, 1 to 20); or ASCII hex digits in upper case, zero-padded\n"
     "(\\fB:hex\\fR, 1 to 16). Numbers are decimal or 0x-hexadecimal. The first chip\n"
     "gets \\fISTART\\fR, each next chip the number \\fB\\-\\-step\\fR on. A number is\n"
     "reserved before its chip is written and is never given again, also when the\n"
     "chip fails (the log records it as failed). Given more than once, each field\n"
     "is written into every chip: the first one's numbers are the number space\n"
     "(the counter's, the database's), and the Kth chip gets \\fISTART\\fR plus K\n"
     "steps in every other field. Fields that overlap each other or end past the\n"
     "chip are refused at the start, naming both (exit 64).\n"
     "Serial numbers need a counter: \\fB\\-\\-counter\\fR names it (a file or a\n"
     "database); it is never found by the log's name.",
     [](CliRequest& r, const QString& v) { return r.SerialData.Apply(QStringLiteral("--serial"), v); },
     "АДРЕС:ДЛИНА:ПЕРВЫЙ[:le|be|dec|hex], длина от 1 до 8 байт (dec — до 20 цифр, hex — до 16), первый номер помещается в них"},
    {"--step", "N", Production,
     "the --serial before it counts by N (default 1); given before\n"
     "any --serial, the first one's, with --records alone theirs",
     "The \\fB\\-\\-serial\\fR given before it goes from \\fISTART\\fR by \\fIN\\fR (from 1;\n"
     "default 1). Given before any \\fB\\-\\-serial\\fR it is the first one's; with\n"
     "\\fB\\-\\-records\\fR and no \\fB\\-\\-serial\\fR, the numbers 1, 1+\\fIN\\fR, ... that\n"
     "count the records.",
     [](CliRequest& r, const QString& v) { return r.SerialData.Apply(QStringLiteral("--step"), v); },
     "шаг номеров, целое число от 1"},
    {"--last", "M", Production,
     "the --serial before it gives no number past M: the line\n"
     "stops when the range is used up (a block of MAC addresses)",
     "The \\fB\\-\\-serial\\fR given before it gives no number past \\fIM\\fR (decimal or\n"
     "0x-hexadecimal): the line stops with its own message once the range is used up,\n"
     "and warns at the start when fewer than 1000 numbers are left. Given before any\n"
     "\\fB\\-\\-serial\\fR it is the first one's; with \\fB\\-\\-records\\fR alone, the\n"
     "last number that counts the records.",
     [](CliRequest& r, const QString& v) { return r.SerialData.Apply(QStringLiteral("--last"), v); },
     "последний номер поля, десятичный или 0x-шестнадцатеричный"},
    {"--records", "ADDR:FILE", Production,
     "write at ADDR the record on line K of FILE (hex bytes, or\n"
     "text in double quotes, one a line) into the Kth chip of the\n"
     "number space; each record once. Without --serial the numbers\n"
     "start at 1. E.g. --records 0x40:keys.txt",
     "The Kth number of the number space (counting from \\fISTART\\fR by the step;\n"
     "without \\fB\\-\\-serial\\fR the numbers start at 1) writes the record on line K of\n"
     "\\fIFILE\\fR at chip address \\fIADDR\\fR: a line of hex bytes (\\fB00 1A 2B\\fR,\n"
     "\\fB00:1A:2B\\fR, \\fB001A2B\\fR) or text in double quotes (\\fB\"SN0001\"\\fR, a quote\n"
     "inside doubled). Every record has the same length; a blank or bad line, or a\n"
     "record given twice, is refused naming its line. A record is never written\n"
     "twice for the reasons a number is not. The list's identity (its SHA-256 and\n"
     "its number of records) is kept with the number space, in the counter file or\n"
     "the database, and a run with another list (or none) is refused. The list used\n"
     "up stops the line with its own message (exit 6).",
     [](CliRequest& r, const QString& v) { return r.SerialData.Apply(QStringLiteral("--records"), v); },
     "АДРЕС:ФАЙЛ списка записей"},
    {"--checksum", "ADDR:KIND:FROM-TO[:le|be]", Production,
     "after every other field, the checksum KIND of chip bytes FROM\n"
     "to TO (inclusive) at ADDR: sum8 (two's complement of the 8-bit\n"
     "sum), xor8, crc16 (CCITT-FALSE) or crc32 (zlib); le by default.\n"
     "Repeatable. E.g. --checksum 0x1f:sum8:0x00-0x1e",
     "Once every other field is in place, the checksum of chip bytes \\fIFROM\\fR to\n"
     "\\fITO\\fR (both included) goes to \\fIADDR\\fR: \\fBsum8\\fR, the two's complement of\n"
     "the 8-bit sum (the range and the byte sum to zero); \\fBxor8\\fR; \\fBcrc16\\fR,\n"
     "CRC-16/CCITT-FALSE (0x29B1 over \"123456789\"); \\fBcrc32\\fR as zlib computes it\n"
     "(0xCBF43926). Least significant byte first unless \\fB:be\\fR. Given more than\n"
     "once, the checksums are calculated in the order given, so a later one may\n"
     "cover an earlier one; a checksum inside its own range, or over one that comes\n"
     "after it, is refused.",
     [](CliRequest& r, const QString& v) { return r.SerialData.Apply(QStringLiteral("--checksum"), v); },
     "АДРЕС:ВИД:ОТ-ДО[:le|be], вид sum8, xor8, crc16 или crc32"},
    {"--counter", "FILE", Production,
     "keep the next free serial number in FILE (START only when\n"
     "it does not exist yet); locked while the run lasts, and\n"
     "needed by --serial. A PostgreSQL URI or key=value settings\n"
     "instead of FILE: the database keeps the numbers and a row per\n"
     "chip. The password from ~/.pgpass or PGPASSWORD",
     "Keep the next free serial number in \\fIFILE\\fR, stored (written in place\n"
     "and synced) before each chip is written, so that neither a crash nor a power\n"
     "cut gives a number twice. \\fISTART\\fR is used only when \\fIFILE\\fR does not\n"
     "exist yet (a note on standard error says when it is not used). The file\n"
     "itself is locked for the whole run: a second vetlis-cli on the same counter,\n"
     "under any name or link, is refused (exit 4). Refused at the start (exit 4): a\n"
     "counter that cannot be written, a number past what \\fILEN\\fR bytes hold, the\n"
     "counter and the log in one file, and a log that already holds a number the\n"
     "counter would give again. Deleted or replaced during the run, the counter\n"
     "gives no further number: the line stops before the next chip, naming it.\n"
     "\\fB\\-\\-serial\\fR needs it (the counter is never found by the log's name,\n"
     "so a new log name cannot start the numbers again). A URI, or text of\n"
     "\\fIkey\\fR=\\fIvalue\\fR words, names a database and is refused (exit 64) when\n"
     "libpq cannot read it; it never becomes a file. A database URI instead of\n"
     "\\fIFILE\\fR: see \\fBSHARED NUMBERS IN POSTGRESQL\\fR.",
     [](CliRequest& r, const QString& v) {
         // The text may be a file name or a database address; which one it is gets decided in
         // CheckCombination and CheckConnectionTexts. An empty value, as from --counter=, is
         // refused here because the later checks read an empty CounterFile as option not given.
         r.CounterFile = v;
         return v.isEmpty() ? QStringLiteral("--counter needs a file") : QString();
     },
     "файл счётчика или адрес базы данных"},
    {"--log", "FILE", Production,
     "append one CSV line per serial number reserved and one per\n"
     "chip's result, each synced before the chip goes on; or the\n"
     "database URI of --counter (the database keeps the rows)",
     "Append one CSV line per serial number reserved (result reserved, before the\n"
     "chip is written) and one per chip's result, each written and synced before the\n"
     "chip goes on; the header line once per file: time (ISO 8601, local with\n"
     "offset), port, programmer (its serial number), family, size, image_crc32,\n"
     "serial, result (reserved, ok, no chip, write error, mismatch at 0x..., no\n"
     "link, stopped, unknown), seconds. Only a regular file is taken, and it is\n"
     "locked for the whole run: a second vetlis-cli on the same log is refused\n"
     "(exit 4). Renamed away during the run (logrotate), the log goes on in a new\n"
     "file at its name, headed. Every line counts when it is read back at the\n"
     "start, the first one too in a log without a header. When a line\n"
     "cannot be written (a full disk) no further chip starts, and the chip and the\n"
     "reason are named on standard error. With a database, the URI of\n"
     "\\fB\\-\\-counter\\fR: the database keeps every chip's row.",
     [](CliRequest& r, const QString& v) {
         // As with --counter, empty has to be refused because it stands for not given in the later
         // checks.
         r.LogFile = v;
         return v.isEmpty() ? QStringLiteral("--log needs a file") : QString();
     },
     "файл журнала или адрес базы данных"},
    {"--programmers", "K", Production, "with --emulate: K emulated programmers on a production line",
     "With \\fB\\-\\-emulate\\fR: \\fIK\\fR emulated programmers on a production line,\n"
     "paced like a 115200-baud line. After a chip has been written and verified it\n"
     "is taken out, the socket stays empty for a second, then a blank chip goes in.",
     [](CliRequest& r, const QString& v) {
         qint64 count = 0;
         if (!InRange(v, 1, 64, count))
             return QStringLiteral("--programmers takes a number from 1 to 64");
         // The limit of 64 checked above is what makes the narrowing to int lossless.
         r.Programmers = static_cast<int>(count);
         return QString();
     },
     "число программаторов от 1 до 64"},
    {"--take-out", "DIR", Bit(Command::Produce), "with --emulate: the chips taken out are saved in DIR",
     "With \\fB\\-\\-emulate\\fR: save every chip taken out in \\fIDIR\\fR as\n"
     "chip-\\fISSSSSSSS\\fR-\\fINNNN\\fR.bin (programmer serial number, chip number).",
     [](CliRequest& r, const QString& v) {
         // CheckCombination tells from this being non-empty that the option was used, so an empty
         // folder can't be let through.
         r.TakeOutFolder = v;
         return v.isEmpty() ? QStringLiteral("--take-out needs a folder") : QString();
     }},
    {"--counter-name", "NAME", Production | Bit(Command::Numbers),
     "the database's number space, one per product (default:\n"
     "default)",
     "With a database: the number space, one per product (default \\fBdefault\\fR).",
     [](CliRequest& r, const QString& v) {
         r.CounterName = v;
         // CounterName alone can't show whether the user typed it, and CheckCombination has to
         // refuse the option where no database is used.
         r.CounterNameGiven = true;
         // A name of blanks alone is refused like an empty one, but a name that passes is stored
         // as typed, with its outer blanks.
         if (v.trimmed().isEmpty())
             return QStringLiteral("--counter-name needs a name");
         // Bytes that are no UTF-8 arrive as U+FFFD: stored so, the name
         // would be another than the one given.
         return v.contains(QChar::ReplacementCharacter)
             ? QStringLiteral("--counter-name is not valid UTF-8: give the name as UTF-8 text")
             : QString();
     },
     "имя нумерации в базе данных"},
    {"--station", "NAME", Bit(Command::Produce),
     "this station's name in the records (default: the host name)",
     "The station's name in the records (default: the host name). With a\n"
     "database, a start closes as unknown only the numbers that this station\n"
     "name and one of its programmers (by serial number, on any port) left\n"
     "without an outcome; PCs cloned from one image need names of their own.",
     [](CliRequest& r, const QString& v) {
         r.Station = v;
         return v.isEmpty() ? QStringLiteral("--station needs a name") : QString();
     }},
    {"--open", nullptr, Bit(Command::Numbers), "only the numbers reserved without an outcome, with their age",
     "For \\fBnumbers\\fR: list only the numbers reserved without an outcome, with\n"
     "the station, port and programmer that reserved them and how long ago.",
     [](CliRequest& r, const QString&) {
         r.OpenOnly = true;
         return QString();
     }},
    {"--close", "SERIAL", Bit(Command::Numbers),
     "record a number reserved without an outcome as unknown\n"
     "(a stale reservation its station will never close)",
     "For \\fBnumbers\\fR: record \\fISERIAL\\fR, reserved without an outcome, as\n"
     "unknown: for a reservation whose station will never close it (a PC gone, a\n"
     "programmer not used again). A station that still records the chip's outcome\n"
     "replaces the unknown. Exit 0 when it was open and is closed, 2 when it was not\n"
     "open, 4 when the database cannot be used.",
     [](CliRequest& r, const QString& v) {
         // The text is kept rather than the number. It can't be empty after this option succeeds,
         // since empty text is no number, so a non-empty CloseSerial means that --close was given.
         r.CloseSerial = v;
         bool number = false;
         // Only the success flag is wanted. Reading it as unsigned admits the whole 64-bit range
         // and refuses a minus sign.
         v.toULongLong(&number);
         return number ? QString() : QStringLiteral("--close takes a serial number");
     }},
    {"--upgrade", nullptr, Bit(Command::Numbers),
     "make the tables, or bring those of an earlier version up to\n"
     "this one's (as their owner; nothing else is written)",
     "For \\fBnumbers\\fR: make the tables when there are none, or bring the tables\n"
     "of an earlier version of vetlis up to this one's, in place and in one\n"
     "transaction, and write nothing else. Changing the tables needs their owner's\n"
     "rights: a station whose role lacks them is refused at the start (exit 4),\n"
     "naming the owner who must run this. Exit 0 with the tables' version, 4 when\n"
     "the database cannot be used or the tables cannot be changed.",
     [](CliRequest& r, const QString&) {
         r.Upgrade = true;
         return QString();
     }},
    {"--verbose", nullptr, ChipCommands, "after an operation, the USB latency timer of the port's adapter",
     "After an operation on a USB adapter, show its latency timer as it stood while\n"
     "the port was open, and the command that sets it to 1 ms when it is above 2 ms.",
     [](CliRequest& r, const QString&) {
         r.Verbose = true;
         return QString();
     }},
    {"-h, --help", nullptr, EveryCommand, "this help; COMMAND --help for one command's options",
     "Show help; \\fICOMMAND\\fR \\fB\\-\\-help\\fR shows only the options that command\n"
     "takes.",
     [](CliRequest& r, const QString&) {
         // Only noted here. The words after it are still read, so an unknown option later on the
         // line is reported instead of the help.
         r.Help = true;
         return QString();
     }},
    {"--version", nullptr, WholeHelpOnly, "the version", "Show the version.",
     [](CliRequest& r, const QString&) {
         r.Version = true;
         return QString();
     }},
};

// "--" ends the options; it has no row of its own in the table above because
// the parser, not the request, takes it.
const char* const EndOfOptionsHelp = "the options end: what follows is the command and its files";
// ManualOptions adds this text after the rows of the general half, as the option has no row to
// take it from.
const char* const EndOfOptionsManual = "End of the options: what follows is the command and its files, so a file\n"
                                       "whose name starts with a dash can be named as it is.";

// The column where the explanations start, counted from 0: 22 characters are the most a name can
// take and still have a space before its text.
constexpr int HelpColumn = 23;

// Takes the last of the names: "-y, --yes" gives "--yes", and a single name is returned as it is.
// Errors, OptionsGiven and the hints all use this form, so an option typed short is reported and
// compared under one name.
QString LongName(const OptionInfo& option)
{
    return QString::fromLatin1(option.Names).section(QStringLiteral(", "), -1);
}

// Matches one whole name, so "-y" and "--yes" find the same row, while "--ver" finds neither
// --verify nor --version. Splitting first matters: a search in the joined text would also accept
// fragments.
bool NamedBy(const OptionInfo& option, const QString& word)
{
    return QString::fromLatin1(option.Names).split(QStringLiteral(", ")).contains(word);
}

// True for an optional value such as [=FAMILY:SIZE]. ReadOptions then never takes the next word as
// the value, because that word may be the command: in "--emulate read x.bin" it is.
bool TakesInline(const OptionInfo& option)
{
    return option.Argument != nullptr && option.Argument[0] == '[';
}

// Lays out one entry in two columns. "  --port PORT" has 13 characters and is padded to 23, with
// the text on the same line; "  --emulate[=FAMILY:SIZE]" has 25, so its text starts on the next
// line, indented by 23 blanks.
QString HelpEntry(const QString& names, const char* help)
{
    QString head = QStringLiteral("  ") + names;
    head = head.size() < HelpColumn ? head.leftJustified(HelpColumn) : head + QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' '));
    QString body = QString::fromLatin1(help);
    // Only the line breaks inside the text get the indent. The first line already stands at the
    // column, either through padding or through the blanks added above.
    body.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' ')));
    return head + body + QLatin1Char('\n');
}

// Builds the left column from the row: a blank goes before a value given as its own word, and none
// before an inline one, so the entry shows just what has to be typed.
QString HelpEntry(const OptionInfo& option)
{
    QString names = QString::fromLatin1(option.Names);
    if (option.Argument != nullptr)
        names += (TakesInline(option) ? QString() : QStringLiteral(" ")) + QLatin1String(option.Argument);
    return HelpEntry(names, option.Help);
}

// Roff may set a bare dash as a hyphen, which can't be searched or copied as an option; \\- stays
// a minus sign. Only names and arguments pass through here, since the Manual texts carry their
// escapes already and would get them twice.
QString RoffText(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

// Builds a tagged paragraph: .TP, the line with the names and the value, then the text. For --port
// the head becomes \\fB\\-\\-port\\fR \\fIPORT\\fR.
QString ManualEntry(const OptionInfo& option)
{
    QStringList names;
    for (const QString& name : QString::fromLatin1(option.Names).split(QStringLiteral(", ")))
        names.append(QStringLiteral("\\fB%1\\fR").arg(RoffText(name.toLatin1().constData())));
    QString head = names.join(QStringLiteral(", "));
    if (option.Argument != nullptr) {
        QString argument = RoffText(option.Argument);
        // A plain placeholder such as PORT is set in italics. An argument that lists literal
        // choices, like hex|bin, or that starts with a bracket stays upright, as not all of it is
        // a placeholder.
        if (!argument.startsWith(QLatin1Char('[')) && !argument.contains(QLatin1Char('|')))
            argument = QStringLiteral("\\fI%1\\fR").arg(argument);
        head += (TakesInline(option) ? QString() : QStringLiteral(" ")) + argument;
    }
    // Both values go into one arg call, which replaces the markers in a single pass. With two
    // chained calls, a %2 occurring in the head would be filled in as well.
    return QStringLiteral(".TP\n%1\n%2\n").arg(head, QLatin1String(option.Manual));
}

// True when produce is the one typed command in the set, with or without the window. --count and
// --serial qualify; --port does not, as the chip commands take it, nor does --counter-name, which
// numbers shares. The refusal outside produce, the check for an option given twice and the split
// of the manual all rest on this test.
bool OnlyForProduce(const OptionInfo& option)
{
    return (option.Takes & ~Bit(Command::ProductionWindow)) == Bit(Command::Produce);
}

// "--count, --serial, ... and --take-out belong to produce"
QString ProductionOptionsMisplaced()
{
    QStringList names;
    for (const OptionInfo& option : Options)
        if (OnlyForProduce(option))
            names.append(LongName(option));
    // The last name is taken off to follow the "and". This needs at least one row for produce
    // alone in the table, as takeLast must not meet an empty list.
    const QString last = names.takeLast();
    return QStringLiteral("%1 and %2 belong to produce").arg(names.join(QStringLiteral(", ")), last);
}

// Sets the general kind of problem, so a caller that knows a more exact one has to assign it after
// this call, not before.
void Fail(ParsedCommandLine& parsed, const QString& error)
{
    parsed.Error = error;
    parsed.Problem = LineProblem::Other;
}

// Text meant for a database that libpq cannot read would otherwise be a file of
// that name, counting from START beside every station with the same typo.
QString CheckConnectionTexts(const CliRequest& request)
{
    const bool numbers = request.Is(Command::Numbers);
    // Files[0] is read only for numbers, whose row demands one file. ParseCommandLine therefore
    // has to check the file count before it gets here. The production window always runs as
    // produce and doesn't touch Files.
    const std::pair<const char*, QString> connectionTexts[] = {
        {"numbers", numbers ? request.Files[0] : QString()}, {"--counter", request.CounterFile}, {"--log", request.LogFile}};
    for (const auto& [where, text] : connectionTexts)
        if (LooksLikeDatabase(text))
            if (const QString problem = ConnectionTextProblem(text); !problem.isEmpty())
                return QStringLiteral("%1: not understood as a database: %2").arg(QLatin1String(where), problem);
    return {};
}

// What the options say together, once every one has been read.
QString CheckCombination(CliRequest& request)
{
    const bool produce = request.Is(Command::Produce);
    const bool numbers = request.Is(Command::Numbers);
    // Comes before CheckConnectionTexts so that a word which isn't database text at all gets this
    // plain answer, not a complaint about its syntax.
    if (numbers && !LooksLikeDatabase(request.Files[0]))
        return QStringLiteral("numbers takes a PostgreSQL URI (postgresql://...) or key=value settings");
    if (request.Upgrade && (request.OpenOnly || !request.CloseSerial.isEmpty()))
        return QStringLiteral("--upgrade goes alone: it changes the tables and reads no number space");
    if (const QString problem = CheckConnectionTexts(request); !problem.isEmpty())
        return problem;
    // Either option is enough to make it a database run: an address in --log alone also frees
    // produce from the need for --counter further down.
    const bool database = LooksLikeDatabase(request.CounterFile) || LooksLikeDatabase(request.LogFile);
    // --counter-name is shared with numbers, so the refusal of misplaced produce options lets it
    // pass; for read or write this is the line that stops it.
    if (request.CounterNameGiven && !numbers && !(produce && database))
        return QStringLiteral("--counter-name belongs to numbers, and to produce with a database");
    // The two are compared as typed, so the same database written in two ways is refused as well.
    // Giving just one of them is enough.
    if (produce && database && !request.CounterFile.isEmpty() && !request.LogFile.isEmpty()
        && request.CounterFile != request.LogFile)
        return QStringLiteral("with a database, --counter and --log take the same URI (the database keeps both)");
    FieldRequest& data = request.SerialData;
    // Completes the fields now that no more options can come. The step, last-number and checksum
    // rules below read the finished data, so this has to run before them.
    data.Finish();
    if (produce && (data.LeadingStep || data.LeadingLast) && !data.Numbered())
        return QStringLiteral("--step and --last need --serial or --records");
    if (produce && !data.Fields.Checksums.empty() && !data.Numbered())
        return QStringLiteral("--checksum needs --serial or --records: an image without them has its checksum "
                              "in the file");
    // A counter without numbered fields would have nothing to count. The check that follows is the
    // reverse case, numbered fields without a counter.
    if (produce && !request.CounterFile.isEmpty() && !data.Numbered())
        return QStringLiteral("--counter needs --serial or --records");
    // Never a counter found by the log's name: a new log name would start the numbers again.
    if (produce && data.Numbered() && request.CounterFile.isEmpty() && !LooksLikeDatabase(request.LogFile))
        return QStringLiteral("%1 needs --counter FILE (or a database URI)")
            .arg(data.Fields.Numbers.empty() ? QStringLiteral("--records") : QStringLiteral("--serial"));
    // This goes by the values, not by which options were typed: --programmers 1 passes without
    // --emulate because it asks for nothing special.
    if (produce && !request.Emulate && (request.Programmers != 1 || !request.TakeOutFolder.isEmpty()))
        return QStringLiteral("--programmers and --take-out need --emulate");
    if (produce && request.Emulate && !request.Ports.isEmpty())
        return QStringLiteral("produce takes either --port or --emulate");
    if (produce && !request.Emulate && request.Ports.isEmpty())
        return QStringLiteral("produce needs --port (once per programmer) or --emulate");
    // Here produce has only real ports, as --emulate together with --port was refused above. The
    // ports are compared as typed.
    if (produce && request.Ports.removeDuplicates() > 0)
        return QStringLiteral("a port given twice");
    return {};
}

// The chip the line names, and the one the emulated programmer holds.
QString ResolveChips(CliRequest& request)
{
    std::optional<ChipChoice> emulated;
    if (request.Emulate) {
        // For an empty text 24:64 is parsed only so that the test below passes; the result isn't
        // used then, as both later uses ask for a non-empty name.
        emulated = ParseChipName(request.Emulate->isEmpty() ? "24:64" : request.Emulate->toStdString());
        if (!emulated)
            return QStringLiteral("--emulate takes FAMILY:SIZE, e.g. 24:64 or 93:46");
    }
    if (request.SizeGiven) {
        // Passing no family is not the same as passing index 0: only then may a part name or a
        // byte count decide the family by itself.
        const SizeResolution size = ResolveSize(
            request.SizeName, request.FamilyGiven ? std::optional<int>(request.FamilyIndex) : std::nullopt);
        if (!size.Chip)
            return size.Error;
        request.ChipChosen = *size.Chip;
    } else if (request.FamilyGiven) {
        // A family other than 24 has no size "64": its first size is then the default.
        request.ChipChosen = request.FamilyIndex == 0 ? *FindChip("24", "64") : ChipChoice{request.FamilyIndex, 0};
    } else if (request.Emulate && !request.Emulate->isEmpty()) {
        // The emulated chip is the one operated on unless the line names another.
        request.ChipChosen = *emulated;
    } else {
        // The catalogue has to keep the chip 24:64, because the result is used here, and for
        // --family 24 above, without being tested.
        request.ChipChosen = *FindChip("24", "64");
    }
    // Brings the family in line with the chip settled on. With --size 93C46 and no --family, the
    // index would otherwise still be the default one.
    request.FamilyIndex = request.ChipChosen.FamilyIndex;
    // Without a chip named for it, the emulated programmer holds the one operated on.
    if (request.Emulate)
        request.EmulatedChip = request.Emulate->isEmpty() ? request.ChipChosen : *emulated;
    return {};
}

// Reads every option by the table into the request, and every other word into
// Files, in order; given: the options read, in order. Stops at the first
// option that is unknown, lacks its value or will not take the one given, and
// says so in parsed.
void ReadOptions(const QStringList& arguments, ParsedCommandLine& parsed, std::vector<const OptionInfo*>& given)
{
    CliRequest& request = parsed.Request;
    // Fills all four fields together, so an error leaves no stale option or value behind. It
    // returns nothing, which is why the code below can write "return fail(...)" to stop reading.
    const auto fail = [&](LineProblem problem, const QString& option, const QString& error, const QString& value = {}) {
        parsed.Problem = problem;
        parsed.Option = option;
        parsed.Value = value;
        parsed.Error = error;
    };
    // After "--" every argument is the command or a file, so a file whose name
    // starts with a dash can be named as it is.
    bool optionsEnded = false;
    // The body moves i on by itself when it takes the next word as a value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only the first one is dropped. A second "--" is an ordinary word, so a file of that name
        // can be given.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as a word, not as an option without a name.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            request.Files.append(argument);
            continue;
        }
        // Only the option's own name is echoed: its value may hold a password.
        const QString word = argument.section(QLatin1Char('='), 0, 0);
        // The name must match in full, and short options can't be joined: "-yh" is unknown.
        const auto option = std::find_if(std::begin(Options), std::end(Options),
                                         [&](const OptionInfo& o) { return NamedBy(o, word); });
        if (option == std::end(Options))
            return fail(LineProblem::UnknownOption, word, QStringLiteral("unknown option ") + word);
        // --counter=URI as --counter URI; an optional value only this way.
        const bool valueInline = word != argument;
        // Flags such as --verify refuse --verify=yes instead of dropping the value. The message
        // shows the name as typed, while Option carries the long one.
        if (valueInline && option->Argument == nullptr)
            return fail(LineProblem::BadValue, LongName(*option), QStringLiteral("%1 takes no value").arg(word));
        QString value;
        if (valueInline) {
            // Everything after the first '=' belongs to the value, so later ones survive:
            // --counter=host=db1 gives host=db1.
            value = argument.mid(word.size() + 1);
        } else if (option->Argument != nullptr && !TakesInline(*option)) {
            // The next word is taken whatever it looks like, even with a leading dash: "--log
            // --yes" names a log called --yes. Only the end of the line counts as a missing value.
            if (i + 1 >= arguments.size())
                return fail(LineProblem::NoValue, LongName(*option), LongName(*option) + QStringLiteral(" needs a value"));
            value = arguments[++i];
        }
        // A production option given twice would have its first value quietly
        // lost (a count, a counter); only --port and the fields gather.
        if (OnlyForProduce(*option) && !FieldRequest::Takes(LongName(*option))
            && std::find(given.begin(), given.end(), &*option) != given.end())
            return fail(LineProblem::GivenTwice, LongName(*option), LongName(*option) + QStringLiteral(" given twice"));
        // Noted before the value is tried, so an option whose value is refused is in OptionsGiven
        // but not in given.
        parsed.OptionsGiven.append(LongName(*option));
        if (const QString error = option->Apply(request, value); !error.isEmpty()) {
            // A value that holds a password is never echoed.
            return fail(LineProblem::BadValue, LongName(*option), error,
                        LooksLikeDatabase(value) ? QString() : value);
        }
        // Points at the row in the static table, so the entry outlives this call, and the check
        // for a repeated option can compare rows by address however the name was typed.
        given.push_back(&*option);
    }
}

// The fields must lie inside the chip they are written into; the list's
// records are measured when it is read, as the line starts.
QString CheckSerialFits(const CliRequest& request)
{
    if (request.SerialData.Numbered())
        return FieldLayoutProblem(request.SerialData.Fields, ChipEntryOf(request.ChipChosen).Size);
    return {};
}

} // namespace

// A known command gets its own synopsis and the options whose set holds its bit. An empty or
// unknown name gets the whole help with each option in the table, which is the only place where
// --version shows.
QString UsageText(const QString& command)
{
    const CommandInfo* info = FindCommand(command);
    QString options = QStringLiteral("Options:\n");
    for (const OptionInfo& option : Options)
        if (info == nullptr ? true : (option.Takes & Bit(info->Id)) != 0)
            options += HelpEntry(option);
    options += HelpEntry(QStringLiteral("--"), EndOfOptionsHelp);
    if (info != nullptr)
        return QStringLiteral("Usage: vetlis-cli [options] %1\n  %2\n\n%3\n%4")
            .arg(QLatin1String(info->Synopsis), QLatin1String(info->Summary), options,
                 QLatin1String(info->Id == Command::Produce ? ProduceNotes : ExitCodesText));
    // The widest synopsis plus two blanks sets the column: write's has 58 characters, so the
    // summaries start 60 characters after the indent.
    qsizetype column = 0;
    for (const CommandInfo& entry : Commands)
        column = std::max(column, qsizetype(qstrlen(entry.Synopsis)) + 2);
    QString text = QStringLiteral("Usage: vetlis-cli [options] COMMAND [FILE...]\n\nCommands:\n");
    for (const CommandInfo& entry : Commands)
        text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(entry.Synopsis).leftJustified(column),
                                                QLatin1String(entry.Summary));
    return text + QLatin1Char('\n') + options + QLatin1Char('\n') + QLatin1String(ExitCodesText);
}

// VETLIS_VERSION has to be a string literal, because the compiler joins it with its neighbours
// into one literal.
QString VersionText()
{
    return QStringLiteral("vetlis-cli " VETLIS_VERSION "\n");
}

// Gives the rows for produce alone or all the others, so two calls, one with each value, cover
// each row exactly once. The rows shared with produce, such as --port and --counter-name, are in
// the general half.
QString ManualOptions(bool production)
{
    QString text;
    for (const OptionInfo& option : Options)
        if (OnlyForProduce(option) == production)
            text += ManualEntry(option);
    if (!production)
        text += QStringLiteral(".TP\n.B \\-\\-\n%1\n").arg(QLatin1String(EndOfOptionsManual));
    return text;
}

// Goes from the cheap checks to those that depend on them: the options, the command, misplaced
// options, the number of files, the combination, the chip, the fields. Each stage relies on the
// one before it, so the order matters when a check is added.
ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    ParsedCommandLine parsed;
    CliRequest& request = parsed.Request;
    std::vector<const OptionInfo*> given;
    ReadOptions(arguments, parsed, given);
    // The first word that is no option names the command; the rest are its files.
    if (!request.Files.isEmpty())
        request.CommandName = request.Files.takeFirst();
    if (!parsed.Error.isEmpty())
        return parsed;

    // Help and version ask for nothing else, so they are answered before a missing command, an
    // unknown one or a wrong number of files can be reported. An option error has returned already
    // and wins over both.
    if (request.Help || request.Version)
        return parsed;
    if (request.CommandName.isEmpty()) {
        Fail(parsed, QStringLiteral("no command given"));
        return parsed;
    }
    // The row also supplies the limits on the number of files further down.
    const CommandInfo* info = FindCommand(request.CommandName);
    if (!info) {
        Fail(parsed, QStringLiteral("unknown command ") + request.CommandName);
        return parsed;
    }
    // Set only once the command is known; the earlier returns leave Action untouched.
    request.Action = info->Id;
    // Options of the chip commands are let pass where they mean nothing, as they
    // always were; the production line's are refused, lest a number be thought kept.
    if (!request.Is(Command::Produce) && std::any_of(given.begin(), given.end(), [](const OptionInfo* o) {
            return OnlyForProduce(*o);
        })) {
        Fail(parsed, ProductionOptionsMisplaced());
        return parsed;
    }
    const int files = static_cast<int>(request.Files.size());
    const bool dumpOfChip = request.Is(Command::Dump) && request.Chip;
    // Compares two truth values and refuses when they agree. "dump x.hex" gives true and false and
    // passes, "dump --chip" gives false and true and passes; "dump x.hex --chip" gives true twice
    // and "dump" alone false twice, and both are refused.
    if (request.Is(Command::Dump) && (files == 1) == dumpOfChip) {
        Fail(parsed, QStringLiteral("dump takes either FILE or --chip"));
        return parsed;
    }
    // The checks below depend on this: for numbers they read Files[0] without asking whether it is
    // there.
    if (!dumpOfChip && (files < info->MinFiles || files > info->MaxFiles)) {
        Fail(parsed, QStringLiteral("wrong number of files for ") + request.CommandName);
        return parsed;
    }
    // The next check runs only when the one before it had no complaint. The field check must come
    // last, as it measures the fields against the chip that ResolveChips has just chosen.
    if (QString error = CheckCombination(request); !error.isEmpty())
        Fail(parsed, error);
    else if (error = ResolveChips(request); !error.isEmpty())
        Fail(parsed, error);
    else if (error = CheckSerialFits(request); !error.isEmpty())
        Fail(parsed, error);
    return parsed;
}

// Reads the line that opens the production window. The command is always produce, so the words
// that are no options are the IMAGE, not a command name. Much may be left out that
// ParseCommandLine insists on, such as the port, the counter or the image itself; only what is
// given gets checked.
ParsedCommandLine ParseProductionWindowLine(const QStringList& arguments)
{
    ParsedCommandLine parsed;
    CliRequest& request = parsed.Request;
    request.Action = Command::Produce;
    request.CommandName = QStringLiteral("produce");
    QStringList words = arguments;
    // The table has no such option, so ReadOptions would report it as unknown. It is taken out
    // wherever it stands on the line.
    words.removeAll(QStringLiteral("--production"));
    std::vector<const OptionInfo*> given;
    ReadOptions(words, parsed, given);
    if (!parsed.Error.isEmpty())
        return parsed;
    // --help gets through, as its set has all bits, while --version and the options of vetlis-cli
    // alone, such as --count, are refused.
    for (const OptionInfo* option : given)
        if ((option->Takes & Bit(Command::ProductionWindow)) == 0) {
            Fail(parsed, QStringLiteral("%1 is vetlis-cli's; the production window takes %2")
                             .arg(LongName(*option), ProductionWindowOptions().join(QStringLiteral(", "))));
            // Overwrites the general kind that Fail has just set, and Option names the culprit so
            // that the window can show its own words.
            parsed.Problem = LineProblem::NotTaken;
            parsed.Option = LongName(*option);
            return parsed;
        }
    // No image at all is accepted here; just a second one is an error.
    if (request.Files.size() > 1) {
        Fail(parsed, QStringLiteral("one IMAGE only, not %1").arg(request.Files.join(QStringLiteral(" and "))));
        parsed.Problem = LineProblem::GivenTwice;
        return parsed;
    }
    if (request.Ports.removeDuplicates() > 0) {
        Fail(parsed, QStringLiteral("a port given twice"));
        parsed.Problem = LineProblem::GivenTwice;
        parsed.Option = QStringLiteral("--port");
        return parsed;
    }
    if (const QString problem = CheckConnectionTexts(request); !problem.isEmpty()) {
        Fail(parsed, problem);
        parsed.Problem = LineProblem::Other;
        return parsed;
    }
    // Has to follow ReadOptions, as later options can still change the fields. CheckCombination,
    // which does this for the command line, isn't called for the window.
    request.SerialData.Finish();
    // The chip's own checks (the fields inside it) wait for the set-up:
    // without --family or --size the chip is the saved one.
    if (const QString error = ResolveChips(request); !error.isEmpty()) {
        Fail(parsed, error);
        parsed.Problem = LineProblem::BadValue;
        // ResolveChips returns only a message, so the emulated name is parsed again to find out
        // which option it was about. ResolveChips tests that name first, so when it fails here it
        // was the cause; otherwise the size was.
        if (request.Emulate && !ParseChipName(request.Emulate->isEmpty() ? "24:64" : request.Emulate->toStdString())) {
            parsed.Option = QStringLiteral("--emulate");
            parsed.Value = *request.Emulate;
        } else {
            parsed.Option = request.SizeGiven ? QStringLiteral("--size") : QStringLiteral("--family");
            parsed.Value = request.SizeGiven ? request.SizeName : QString();
        }
    }
    return parsed;
}

// Expects the long name, the form ParsedCommandLine::Option holds for an option in the table. The
// hints aren't Latin-1 like the help, so they are decoded as UTF-8. An unknown option, or one
// without a hint, gives an empty string.
QString ProductionWindowHint(const QString& option)
{
    for (const OptionInfo& entry : Options)
        if (LongName(entry) == option && entry.WindowHint != nullptr)
            return QString::fromUtf8(entry.WindowHint);
    return {};
}

// Lists by long name, in table order, the options to offer for the window. --help has the window's
// bit as well, but its set equals EveryCommand and so it is left out, though the parser accepts
// it.
QStringList ProductionWindowOptions()
{
    QStringList names;
    for (const OptionInfo& option : Options)
        if ((option.Takes & Bit(Command::ProductionWindow)) != 0 && option.Takes != EveryCommand)
            names.append(LongName(option));
    return names;
}

} // namespace vetlis
