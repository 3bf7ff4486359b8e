/*
 * Turns the command line into a checked request and builds the help and version texts. Arguments
 * are first collected one by one, with each value checked for its form; only then are the rules
 * between command, files and options applied, so these do not depend on the order of typing. The
 * chip to operate on and the chip an emulated programmer holds are settled last, because several
 * options together decide them. The first error found ends the parse and is handed back as text.
 */
#include "CommandLine.h"

#include "PartNames.h"

#include "chip/ChipCatalogue.h"
#include "production/database/ConnectionText.h"

#include <QMap>

#include <algorithm>

namespace vetlis {

namespace {

struct CommandInfo {
    const char* Name;
    const char* Synopsis;
    const char* Summary;
    // Both limits are inclusive and count the files after the command, not the command itself.
    int MinFiles;
    int MaxFiles;
};

// The lookup, the help and the check on the number of files all read this table. The dump command
// allows 0 or 1 files because --chip takes the place of its file.
const CommandInfo Commands[] = {
    {"identify", "identify", "show the programmer's firmware version and serial number", 0, 0},
    {"write", "write [--verify [--all]] FILE", "write FILE into the chip (--verify: compare afterwards)", 1, 1},
    {"read", "read [--yes] FILE", "read the whole chip into FILE (asks before overwriting)", 1, 1},
    {"compare", "compare [--all] FILE", "compare the chip with FILE", 1, 1},
    {"erase", "erase", "write 0xFF over the whole chip", 0, 0},
    {"blank", "blank", "check that the whole chip holds 0xFF", 0, 0},
    {"dump", "dump FILE | dump --chip", "hex dump of FILE, or of the chip", 0, 1},
    {"convert", "convert [--yes] IN OUT", "convert between Intel HEX and plain binary (asks before overwriting)", 2, 2},
    {"chips", "chips", "list the chip catalogue with sizes and page sizes", 0, 0},
    {"ports", "ports", "list COM1..COM4 with what they map to, and the serial ports found", 0, 0},
    {"produce", "produce IMAGE --port P...", "production line: write and verify chip after chip, every programmer at once",
     1, 1},
    {"numbers", "numbers URI", "a number space in a PostgreSQL database: next number, passed, failed, open", 1, 1},
};

// Help for produce ends with this text instead of the general exit codes, because its codes mean
// something else: 3, for example, is a programmer lost at the end.
const char* const ProduceNotes =
    "Each programmer waits for a chip, writes IMAGE with the chip's serial number,\n"
    "compares it, logs it and waits until it is taken out or swapped for another. A\n"
    "serial number is stored as used and logged as reserved before its chip is\n"
    "written, and never given again, not even when the chip fails; a chip counts as\n"
    "passed once its result is logged. Numbers a killed run left reserved without a\n"
    "result are named at the next start and logged as unknown. A programmer that\n"
    "stops answering is looked for again every few seconds. Ctrl-C (or SIGTERM,\n"
    "SIGHUP) lets the chips in progress finish and logs them; a second one ends them\n"
    "within a second, still logged. Exit 0: every chip started passed; 2: a chip\n"
    "failed; 3: a programmer was lost at the end; 4: the counter or log file cannot\n"
    "be used; 64: usage.\n";

// The match is exact and case-sensitive. Null means no such command, which the parser reports as
// an error and the help takes as a request for the general text.
const CommandInfo* FindCommand(const QString& name)
{
    for (const CommandInfo& info : Commands)
        if (name == QLatin1String(info.Name))
            return &info;
    return nullptr;
}

std::optional<ImageFormat> ParseFormat(const QString& text)
{
    if (text == QLatin1String("hex"))
        return ImageFormat::IntelHex;
    if (text == QLatin1String("bin"))
        return ImageFormat::PlainBinary;
    return std::nullopt;
}

// Returns the family's index in the catalogue, or -1. The space added to the text makes it match
// the whole first word of a family's name, so "24" is found but "2" is not.
int ParseFamily(const QString& text)
{
    const auto families = ChipFamilies();
    for (std::size_t i = 0; i < families.size(); ++i)
        if (QString::fromUtf8(families[i].Name).startsWith(text + QLatin1Char(' ')))
            return static_cast<int>(i);
    return -1;
}

// One entry of the options help. The text carries its own indentation and line ends and is printed
// as it stands.
struct OptionInfo {
    const char* Text;
    // The commands that take the option, space-separated; empty: all of them.
    const char* Commands;
};

// Only the help reads this table; a new option also needs its branch in ParseCommandLine. An
// option may have several entries, as --port has, so that the help of each command shows the
// wording that applies to it.
const OptionInfo Options[] = {
    {"  --port PORT          COM1..COM4 or a device path such as /dev/ttyUSB0 (default COM1)\n",
     "identify write read compare erase blank dump"},
    {"  --port PORT          produce: once per programmer, all of them at the same time\n", "produce"},
    {"  --family 24|25|93    chip family (default 24, or the part named by --size)\n",
     "write read compare erase blank dump produce"},
    {"  --size SIZE          the chip: a size as the lists name it (64, 256, 46), a byte\n"
     "                       count (8192, 8K) or a part name (24c64, AT24C256, 25LC640,\n"
     "                       93C46; any case). Default 64, or the family's first size\n",
     "write read compare erase blank dump produce"},
    {"  --format hex|bin     file format (default: Intel HEX for names ending in .hex)\n",
     "write read compare dump produce"},
    {"  --in-format, --out-format hex|bin   formats for convert\n", "convert"},
    {"  --verify             compare the chip with FILE after writing it\n", "write"},
    {"  --all                on a mismatch, count every differing byte and list the first 16\n",
     "write compare"},
    {"  --truncate           write or compare the part of FILE that fits the chip\n"
     "                       (without it a file larger than the chip is refused)\n",
     "write compare"},
    {"  --yes                overwrite an existing file without asking\n", "read convert"},
    {"  --chip               dump the chip instead of a file\n", "dump"},
    {"  --emulate[=FAMILY:SIZE]  use an emulated programmer instead of a port. It holds the\n"
     "                       chip FAMILY:SIZE; without FAMILY:SIZE, the chip that --family\n"
     "                       and --size choose (24:64 by default). With FAMILY:SIZE and\n"
     "                       neither --family nor --size, the command works on that chip\n",
     "identify write read compare erase blank dump produce"},
    {"  --count N            stop after N chips have passed, over all programmers\n", "produce"},
    {"  --serial ADDR:LEN:START[:be]\n"
     "                       a serial number of LEN bytes (1-8) at chip address ADDR,\n"
     "                       little-endian unless :be; the first chip gets START\n",
     "produce"},
    {"  --counter FILE       keep the next free serial number in FILE (START only when\n"
     "                       it does not exist yet); locked while the run lasts.\n"
     "                       Default with --serial: the log's name with .counter added\n",
     "produce"},
    {"  --log FILE           append one CSV line per serial number reserved and one per\n"
     "                       chip's result, each synced before the chip goes on\n", "produce"},
    {"  --counter URI, --log URI   a PostgreSQL database keeps the serial numbers and\n"
     "                       a row per chip instead: postgresql://user@host:port/db or\n"
     "                       key=value settings (host=/run/postgresql dbname=line); one\n"
     "                       URI for both. The password from ~/.pgpass or PGPASSWORD\n",
     "produce"},
    {"  --counter-name NAME  the database's number space, one per product (default:\n"
     "                       default)\n",
     "produce numbers"},
    {"  --programmers K      with --emulate: K emulated programmers on a production line\n", "produce"},
    {"  --take-out DIR       with --emulate: the chips taken out are saved in DIR\n", "produce"},
    {"  --verbose            after an operation, the USB latency timer of the port's adapter\n",
     "identify write read compare erase blank dump"},
    {"  --                   the options end: what follows is the command and its files\n", ""},
    {"  -h, --help           this help; COMMAND --help for one command's options\n", ""},
};

// The list is split into whole words before the search, so a command whose name is merely part of
// another's does not match.
bool TakesOption(const OptionInfo& option, const QString& command)
{
    const QString commands = QLatin1String(option.Commands);
    return commands.isEmpty() || commands.split(QLatin1Char(' ')).contains(command);
}

} // namespace

// An empty or unknown command gives the general help with every option and the list of commands; a
// known one gives its own synopsis and only the options it takes.
QString UsageText(const QString& command)
{
    const CommandInfo* info = FindCommand(command);
    QString options = QStringLiteral("Options:\n");
    for (const OptionInfo& option : Options)
        if (info == nullptr || TakesOption(option, command))
            options += QLatin1String(option.Text);
    if (info == nullptr)
        options += QStringLiteral("  --version            the version\n");
    const QString exits = QStringLiteral(
        "Exit codes: 0 done, 1 no chip, 2 write error or mismatch, 3 no link,\n"
        "            4 file, port or database error, 5 overwrite declined, 64 usage,\n"
        "            128+n stopped by signal n between blocks (130 for Ctrl-C).\n");
    if (info != nullptr && command == QLatin1String("produce"))
        return QStringLiteral("Usage: vetlis-cli [options] %1\n  %2\n\n%3\n%4")
            .arg(QLatin1String(info->Synopsis), QLatin1String(info->Summary), options, QLatin1String(ProduceNotes));
    // Passing all the texts in a single arg call replaces the markers in one pass, so a percent
    // sign inside an inserted text is not taken for another marker.
    if (info != nullptr)
        return QStringLiteral("Usage: vetlis-cli [options] %1\n  %2\n\n%3\n%4")
            .arg(QLatin1String(info->Synopsis), QLatin1String(info->Summary), options, exits);
    // The width of the longest synopsis plus two spaces. For write that is 29 + 2 = 31, so every
    // summary starts 31 characters after the indent.
    qsizetype column = 0;
    for (const CommandInfo& entry : Commands)
        column = std::max(column, qsizetype(qstrlen(entry.Synopsis)) + 2);
    QString text = QStringLiteral("Usage: vetlis-cli [options] COMMAND [FILE...]\n\nCommands:\n");
    for (const CommandInfo& entry : Commands)
        text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(entry.Synopsis).leftJustified(column), QLatin1String(entry.Summary));
    return text + QLatin1Char('\n') + options + QLatin1Char('\n') + exits;
}

QString VersionText()
{
    // VETLIS_VERSION has to be defined as a quoted string literal, as it is joined to its
    // neighbours at compile time.
    return QStringLiteral("vetlis-cli " VETLIS_VERSION "\n");
}

// Callers have to look at Error before using Request: after a failure the request holds whatever
// was collected up to that point.
ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    ParsedCommandLine parsed;
    CliRequest& request = parsed.Request;
    // Stores the text and returns a copy of the result, so that each check can report and leave in
    // one statement.
    auto fail = [&parsed](const QString& error) {
        parsed.Error = error;
        return parsed;
    };

    // After "--" every argument is the command or a file, so a file whose name
    // starts with a dash can be named as it is.
    bool optionsEnded = false;
    // The index also moves inside the loop: an option with a value consumes the argument after it.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The first plain argument is the command and later ones are files, wherever options stand
        // between them. A single dash counts as a plain argument too.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            if (request.Command.isEmpty())
                request.Command = argument;
            else
                request.Files.append(argument);
            continue;
        }
        // Takes the next argument as it is, even when it begins with a dash, and steps the loop
        // past it. It fails only when the option was the last argument.
        auto value = [&](QString& out) {
            if (i + 1 >= arguments.size())
                return false;
            out = arguments[++i];
            return true;
        };
        QString text;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            request.Help = true;
        } else if (argument == QLatin1String("--version")) {
            request.Version = true;
        } else if (argument == QLatin1String("--all")) {
            request.All = true;
        } else if (argument == QLatin1String("--yes") || argument == QLatin1String("-y")) {
            request.Yes = true;
        } else if (argument == QLatin1String("--verify")) {
            request.Verify = true;
        } else if (argument == QLatin1String("--truncate")) {
            request.Truncate = true;
        } else if (argument == QLatin1String("--verbose")) {
            request.Verbose = true;
        } else if (argument == QLatin1String("--chip")) {
            request.Chip = true;
        } else if (argument == QLatin1String("--emulate")) {
            // An engaged but empty value means emulation without a named chip; a disengaged one
            // means no emulation. The later checks rely on telling the two apart.
            request.Emulate = QString();
        } else if (argument.startsWith(QLatin1String("--emulate="))) {
            // The prefix "--emulate=" is 10 characters long. With nothing after it the result is
            // empty and counts as a bare --emulate.
            request.Emulate = argument.mid(10);
        } else if (argument == QLatin1String("--port")) {
            if (!value(request.Port))
                return fail(QStringLiteral("--port needs a value"));
            // Port keeps the last one given, while Ports collects them all for produce, which runs
            // one programmer per port.
            request.Ports.append(request.Port);
        } else if (argument == QLatin1String("--count")) {
            bool ok = false;
            // The order inside the condition matters: the value is fetched, then converted, and
            // the comma yields !ok, so the range is tested only on a number that was read. "abc"
            // stops at !ok, "0" at the range.
            if (!value(text) || (request.Count = text.toLongLong(&ok), !ok) || *request.Count < 1)
                return fail(QStringLiteral("--count takes a number from 1"));
        } else if (argument == QLatin1String("--serial")) {
            // Only the form is checked here. Whether the field fits has to wait until the chip is
            // known.
            if (!value(text) || !(request.Serial = ParseSerialField(text)))
                return fail(QStringLiteral("--serial takes ADDR:LEN:START[:be], LEN 1 to 8, START fitting in LEN bytes"));
        } else if (argument == QLatin1String("--counter")) {
            // An empty name is refused because the checks after the loop take an empty CounterFile
            // to mean that the option was not given; the same holds for --log and --take-out.
            if (!value(request.CounterFile) || request.CounterFile.isEmpty())
                return fail(QStringLiteral("--counter needs a file"));
        } else if (argument == QLatin1String("--log")) {
            if (!value(request.LogFile) || request.LogFile.isEmpty())
                return fail(QStringLiteral("--log needs a file"));
        } else if (argument == QLatin1String("--counter-name")) {
            if (!value(request.CounterName) || request.CounterName.isEmpty())
                return fail(QStringLiteral("--counter-name needs a name"));
            // Remembered separately so that a name typed on the line counts as given even when it
            // equals the default.
            request.CounterNameGiven = true;
        } else if (argument == QLatin1String("--programmers")) {
            bool ok = false;
            // One programmer is also the value that the later checks treat as the option not being
            // used.
            if (!value(text) || (request.Programmers = text.toInt(&ok), !ok) || request.Programmers < 1
                || request.Programmers > 64)
                return fail(QStringLiteral("--programmers takes a number from 1 to 64"));
        } else if (argument == QLatin1String("--take-out")) {
            if (!value(request.TakeOutFolder) || request.TakeOutFolder.isEmpty())
                return fail(QStringLiteral("--take-out needs a folder"));
        } else if (argument == QLatin1String("--family")) {
            // A failed lookup leaves -1 in FamilyIndex, but the parse ends at once, so the code
            // below sees only a valid index.
            if (!value(text) || (request.FamilyIndex = ParseFamily(text)) < 0)
                return fail(QStringLiteral("--family takes 24, 25 or 93"));
            request.FamilyGiven = true;
        } else if (argument == QLatin1String("--size")) {
            // The name is resolved after the loop, since a --family that affects its meaning may
            // still follow.
            if (!value(request.SizeName))
                return fail(QStringLiteral("--size needs a value"));
            request.SizeGiven = true;
        } else if (argument == QLatin1String("--format") || argument == QLatin1String("--in-format")
                   || argument == QLatin1String("--out-format")) {
            // The three format options share one branch; the conditional expression below picks
            // the field that receives the value.
            std::optional<ImageFormat> format;
            if (!value(text) || !(format = ParseFormat(text)))
                return fail(argument + QStringLiteral(" takes hex or bin"));
            (argument == QLatin1String("--format")      ? request.Format
             : argument == QLatin1String("--in-format") ? request.InFormat
                                                        : request.OutFormat) = format;
        } else {
            // Names are compared whole, so "--port=COM1" ends up here as well: only --emulate
            // accepts a value after an equals sign.
            return fail(QStringLiteral("unknown option ") + argument);
        }
    }

    // Help and version need neither a command nor files, so they leave before those checks. A
    // malformed option in the loop has still been reported first.
    if (request.Help || request.Version)
        return parsed;
    if (request.Command.isEmpty())
        return fail(QStringLiteral("no command given"));
    const CommandInfo* info = FindCommand(request.Command);
    if (!info)
        return fail(QStringLiteral("unknown command ") + request.Command);
    const int files = static_cast<int>(request.Files.size());
    const bool dumpOfChip = request.Command == QLatin1String("dump") && request.Chip;
    if (request.Command == QLatin1String("dump") && (files == 1) == dumpOfChip)
        return fail(QStringLiteral("dump takes either FILE or --chip"));
    if (!dumpOfChip && (files < info->MinFiles || files > info->MaxFiles))
        return fail(QStringLiteral("wrong number of files for ") + request.Command);

    const bool produce = request.Command == QLatin1String("produce");
    // Options that make sense only on a production line. --counter-name is left out because
    // numbers takes it too, and it has its own check below.
    const bool productionOptions = request.Count || request.Serial || !request.CounterFile.isEmpty()
        || !request.LogFile.isEmpty() || request.Programmers != 1 || !request.TakeOutFolder.isEmpty();
    if (!produce && productionOptions)
        return fail(QStringLiteral("--count, --serial, --counter, --log, --programmers and --take-out belong to produce"));
    const bool numbers = request.Command == QLatin1String("numbers");
    // Files[0] exists here because the table demands exactly one file for numbers and that count
    // has already been checked; this test must stay after it.
    if (numbers && !IsConnectionText(request.Files[0]))
        return fail(QStringLiteral("numbers takes a PostgreSQL URI (postgresql://...) or key=value settings"));
    // One connection text in either option is enough to put the whole run on a database.
    const bool database = IsConnectionText(request.CounterFile) || IsConnectionText(request.LogFile);
    if (request.CounterNameGiven && !numbers && !(produce && database))
        return fail(QStringLiteral("--counter-name belongs to numbers, and to produce with a database"));
    // The two are compared as plain text, so a file beside a URI is refused, and so are two
    // different spellings of the same database. Giving just one of them is fine.
    if (produce && database && !request.CounterFile.isEmpty() && !request.LogFile.isEmpty()
        && request.CounterFile != request.LogFile)
        return fail(QStringLiteral("with a database, --counter and --log take the same URI (the database keeps both)"));
    if (produce && !request.CounterFile.isEmpty() && !request.Serial)
        return fail(QStringLiteral("--counter needs --serial"));
    // A log alone is enough because the counter then takes its place from the log: a file named
    // after it, or the same database.
    if (produce && request.Serial && request.CounterFile.isEmpty() && request.LogFile.isEmpty())
        return fail(QStringLiteral("--serial needs --counter FILE, or --log FILE to keep the counter beside"));
    if (produce && !request.Emulate && (request.Programmers != 1 || !request.TakeOutFolder.isEmpty()))
        return fail(QStringLiteral("--programmers and --take-out need --emulate"));
    // Together with the next check this leaves produce with exactly one source of programmers:
    // real ports or emulation.
    if (produce && request.Emulate && !request.Ports.isEmpty())
        return fail(QStringLiteral("produce takes either --port or --emulate"));
    if (produce && !request.Emulate && request.Ports.isEmpty())
        return fail(QStringLiteral("produce needs --port (once per programmer) or --emulate"));
    // removeDuplicates returns how many entries it dropped, so a list that passes is unchanged.
    // For other commands the test is not reached and a repeated --port is accepted, the last one
    // standing in Port.
    if (produce && request.Ports.removeDuplicates() > 0)
        return fail(QStringLiteral("a port given twice"));

    std::optional<ChipChoice> emulated;
    if (request.Emulate) {
        // For a bare --emulate the chip parsed here is not used further; EmulatedChip then follows
        // ChipChosen at the end.
        emulated = ParseChipName(request.Emulate->isEmpty() ? "24:64" : request.Emulate->toStdString());
        if (!emulated)
            return fail(QStringLiteral("--emulate takes FAMILY:SIZE, e.g. 24:64 or 93:46"));
    }
    // The chip operated on comes from the first of these that was given: --size, --family, the
    // chip named in --emulate, and finally 24:64. With "--emulate=93:46 --size 24c64" the command
    // works on a 24C64 while the programmer holds a 93C46.
    if (request.SizeGiven) {
        // Without --family no index is passed at all, so that a part name such as 93C46 can choose
        // the family itself.
        const SizeResolution size = ResolveSize(
            request.SizeName, request.FamilyGiven ? std::optional<int>(request.FamilyIndex) : std::nullopt);
        if (!size.Chip)
            return fail(size.Error);
        request.ChipChosen = *size.Chip;
    } else if (request.FamilyGiven) {
        // A family other than 24 has no size "64": its first size is then the default.
        request.ChipChosen = request.FamilyIndex == 0 ? *FindChip("24", "64") : ChipChoice{request.FamilyIndex, 0};
    } else if (request.Emulate && !request.Emulate->isEmpty()) {
        // The emulated chip is the one operated on unless the line names another.
        request.ChipChosen = *emulated;
    } else {
        // The lookup is dereferenced directly, so the catalogue has to keep its 24:64 entry, and
        // the --family branch above also needs family 24 at index 0.
        request.ChipChosen = *FindChip("24", "64");
    }
    // A part name or an emulated chip may have chosen another family, so the index is brought in
    // line with the chip.
    request.FamilyIndex = request.ChipChosen.FamilyIndex;
    // Without a chip named for it, the emulated programmer holds the one operated on.
    if (request.Emulate)
        request.EmulatedChip = request.Emulate->isEmpty() ? request.ChipChosen : *emulated;
    // The field's end may equal the chip size: 4 bytes at address 8188 end at 8192 and still fit a
    // chip of 8192 bytes.
    if (request.Serial && request.Serial->End() > ChipEntryOf(request.ChipChosen).Size)
        return fail(QStringLiteral("--serial does not fit in the chip"));
    return parsed;
}

} // namespace vetlis
