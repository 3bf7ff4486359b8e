#pragma once

#include "production/FieldOptions.h"

#include "chip/ChipCatalogue.h"
#include "image/ImageFormat.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vetlis {

enum class Command {
    Identify, Write, Read, Compare, Erase, Blank, Dump, Convert, Chips, Ports, Produce, Numbers,
    // Not a command of vetlis-cli: the production window's start ("vetlis
    // --production"), which takes produce's options that it marks.
    ProductionWindow
};

struct CliRequest {
    std::optional<Command> Action;
    QString CommandName;     // as given, also when it names no command
    QStringList Files;
    QString Port = QStringLiteral("COM1");
    // Every --port given, in order (produce drives them all).
    QStringList Ports;
    int FamilyIndex = 0;
    QString SizeName;
    bool FamilyGiven = false;
    bool SizeGiven = false;
    std::optional<ImageFormat> Format;
    std::optional<ImageFormat> InFormat;
    std::optional<ImageFormat> OutFormat;
    bool Yes = false;
    bool Verify = false;
    // write: send every page instead of only those that differ from the chip.
    bool EveryPage = false;
    // write: an Intel HEX file's gaps keep what the chip holds, not 0xFF.
    bool KeepGaps = false;
    bool Truncate = false;   // write or compare only what fits a smaller chip
    bool Chip = false;
    bool Help = false;
    bool Version = false;
    // On a mismatch, count every differing byte instead of stopping at the first.
    bool All = false;
    bool Verbose = false;
    // Set when the emulated programmer stands in for the port: "FAMILY:SIZE".
    std::optional<QString> Emulate;

    // produce
    std::optional<qint64> Count;
    // Every --serial, --step, --last, --records and --checksum, in order.
    FieldRequest SerialData;
    QString CounterFile;       // a file, or a database URI
    QString LogFile;           // a file, or the same database URI
    // One number space of a database, one per product (produce, numbers).
    QString CounterName = QStringLiteral("default");
    bool CounterNameGiven = false;
    int Programmers = 1;       // emulated programmers
    // numbers: only the reservations without an outcome; one of them to close;
    // the tables to bring up to this version.
    bool OpenOnly = false;
    QString CloseSerial;
    bool Upgrade = false;
    QString TakeOutFolder;     // where emulated programmers save the chips taken out
    QString Station;           // the station's name in the records; none: the host name

    // What the line resolves to: the chip operated on, and the one the emulated
    // programmer holds when there is one.
    ChipChoice ChipChosen;
    std::optional<ChipChoice> EmulatedChip;

    bool Is(Command command) const { return Action == command; }
};

// What was wrong with a command line, for a front end to put in its own words.
enum class LineProblem {
    None,
    UnknownOption,  // Option: the word as given
    NoValue,        // Option lacks its value
    BadValue,       // Option will not take Value
    GivenTwice,     // Option may be given once only; no Option: more than one IMAGE
    NotTaken,       // Option belongs to vetlis-cli, not to the production window
    Other,          // what the options say together; Error alone tells it
};

struct ParsedCommandLine {
    CliRequest Request;
    QString Error; // empty when the line was understood
    LineProblem Problem = LineProblem::None;
    QString Option; // the option at fault, by its long name
    QString Value;  // the value it would not take
    QStringList OptionsGiven; // the long names of the options read, in order
};

ParsedCommandLine ParseCommandLine(const QStringList& arguments);

// The production window's command line ("vetlis --production [IMAGE]
// [options]"): the options of produce that the table gives the window, each
// read and checked as produce reads it, the chip they name resolved as there,
// and at most one IMAGE (in Files). Nothing is required: the saved set-up
// stands for what is not given. "--production" is the window's own and passes.
ParsedCommandLine ParseProductionWindowLine(const QStringList& arguments);

// The long names of the options the production window takes, in the table's order.
QStringList ProductionWindowOptions();
// What an option the production window takes wants, in the window's words
// (Russian): "24, 25 или 93". Empty for any other name.
QString ProductionWindowHint(const QString& option);

// The whole help, or one command's (with only the options it takes) when
// command names one.
QString UsageText(const QString& command = {});
QString VersionText();
// The manual page's option lists, in roff, from the same table as the help:
// the options of every command, or those only produce takes.
QString ManualOptions(bool production);

} // namespace vetlis
