#include "ProductionOptions.h"

#include "image/ImageFormat.h"
#include "link/PortError.h"
#include "link/PortNames.h"
#include "production/ChipFields.h"
#include "options/CommandLine.h"

namespace vetlis {

namespace {

// The options that say which window and which programmers, not the set-up.
const QStringList StartOptions = {QStringLiteral("--emulate"), QStringLiteral("--programmers")};

QString OptionsTaken()
{
    QStringList names = ProductionWindowOptions();
    return QStringLiteral("ФАЙЛ ") + names.join(QLatin1Char(' '));
}

QString Quoted(const QString& text)
{
    return text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('"'))
        ? QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"\"")) + QLatin1Char('"')
        : text;
}

// The set-up's serial number is the first --serial; every other field is
// kept as the command line spells it.
void TakeFields(const FieldRequest& fields, ProductionSettings& taken)
{
    const std::vector<NumberField>& numbers = fields.Fields.Numbers;
    const NumberField& first = numbers.front();
    taken.SerialAddress = first.Address;
    taken.SerialWidth = first.Length;
    taken.SerialEncoding = first.Encoding;
    taken.FirstSerial = first.Start;
    taken.SerialStep = first.Step;
    taken.LastSerial = first.Last;
    taken.MoreFields.clear();
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        QString text = QStringLiteral("--serial ") + NumberFieldText(numbers[i]);
        if (numbers[i].Step != 1)
            text += QStringLiteral(" --step %1").arg(static_cast<qulonglong>(numbers[i].Step));
        if (numbers[i].Last)
            text += QStringLiteral(" --last %1").arg(static_cast<qulonglong>(*numbers[i].Last));
        taken.MoreFields.append(text);
    }
    if (fields.RecordsFile)
        taken.MoreFields.append(QStringLiteral("--records ")
                                + Quoted(QStringLiteral("0x%1:").arg(fields.RecordsFile->first, 4, 16, QLatin1Char('0'))
                                         + fields.RecordsFile->second));
    for (const ChecksumField& field : fields.Fields.Checksums)
        taken.MoreFields.append(QStringLiteral("--checksum ") + ChecksumFieldText(field));
}

// What the option table found wrong, in the window's words.
QString Complaint(const ParsedCommandLine& parsed)
{
    switch (parsed.Problem) {
    case LineProblem::None:
        return {};
    case LineProblem::UnknownOption:
        return QStringLiteral("Неизвестный параметр %1. Параметры линии те же, что у vetlis-cli produce: %2.")
            .arg(parsed.Option, OptionsTaken());
    case LineProblem::NotTaken:
        return QStringLiteral("Параметр %1 есть только у vetlis-cli produce. Окно производства принимает: %2.")
            .arg(parsed.Option, OptionsTaken());
    case LineProblem::NoValue:
        return QStringLiteral("После %1 нужно значение.").arg(parsed.Option);
    case LineProblem::GivenTwice:
        return parsed.Option.isEmpty() ? QStringLiteral("Файл прошивки указан дважды: %1.")
                                             .arg(parsed.Request.Files.join(QStringLiteral(" и ")))
                                       : QStringLiteral("%1 указан дважды.").arg(parsed.Option);
    case LineProblem::BadValue: {
        const QString hint = ProductionWindowHint(parsed.Option);
        const QString value = parsed.Value.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(parsed.Value);
        return hint.isEmpty() ? QStringLiteral("%1: значение%2 не подходит.").arg(parsed.Option, value)
                              : QStringLiteral("%1: значение%2 не подходит; нужно: %3.").arg(parsed.Option, value, hint);
    }
    case LineProblem::Other:
        break;
    }
    return QStringLiteral("Параметры запуска не подходят: %1.").arg(parsed.Error);
}

} // namespace

bool HasProductionOptions(const QStringList& arguments)
{
    const ParsedCommandLine parsed = ParseProductionWindowLine(arguments);
    if (!parsed.Error.isEmpty() || !parsed.Request.Files.isEmpty())
        return true;
    for (const QString& option : parsed.OptionsGiven)
        if (!StartOptions.contains(option))
            return true;
    return false;
}

int ProgrammersAsked(const QStringList& arguments)
{
    const ParsedCommandLine parsed = ParseProductionWindowLine(arguments);
    if (!parsed.Error.isEmpty())
        throw PortError(Complaint(parsed).toStdString());
    return parsed.Request.Programmers;
}

QString ApplyProductionOptions(const QStringList& arguments, ProductionSettings& settings)
{
    const ParsedCommandLine parsed = ParseProductionWindowLine(arguments);
    if (!parsed.Error.isEmpty())
        return Complaint(parsed);
    const CliRequest& given = parsed.Request;
    ProductionSettings taken = settings;
    if (!given.Files.isEmpty()) {
        taken.ImageFile = given.Files.first();
        taken.Format = FormatFromFileName(taken.ImageFile.toStdString());
    }
    if (given.Format)
        taken.Format = *given.Format;
    if (given.FamilyGiven || given.SizeGiven)
        taken.Chip = given.ChipChosen;
    if (!given.CounterFile.isEmpty())
        taken.CounterFile = given.CounterFile;
    if (!given.LogFile.isEmpty())
        taken.LogFile = given.LogFile;
    if (given.CounterNameGiven)
        taken.CounterName = given.CounterName;
    if (!given.Ports.isEmpty()) {
        taken.Ports.clear();
        // "COM2" is the system's second serial port here as on the command line.
        for (const QString& port : given.Ports)
            taken.Ports.append({PortFromArgument(port), {}});
    }
    const FieldRequest& fields = given.SerialData;
    const bool serialGiven = fields.Numbered();
    if (serialGiven && fields.Fields.Numbers.empty())
        return QStringLiteral("--records и --checksum в окне линии идут вместе с --serial: номер пишется в каждую "
                              "микросхему.");
    if (!serialGiven && (!fields.Fields.Checksums.empty() || fields.LeadingStep || fields.LeadingLast))
        return QStringLiteral("--step, --last и --checksum требуют --serial.");
    // Numbers given here come with their counter, never a saved one that may
    // belong to another product's numbers. The window keeps numbers in its
    // counter field alone, a database included, so a database named only as
    // the log will not do here.
    if (serialGiven && given.CounterFile.isEmpty())
        return QStringLiteral("--serial требует --counter ФАЙЛ: по нему ни один номер не выдаётся дважды.");
    if (serialGiven) {
        taken.Numbered = true;
        TakeFields(fields, taken);
    }
    // A name with nowhere to go would be kept for a database the line does not use.
    if (given.CounterNameGiven && !UsesDatabase(taken))
        return QStringLiteral("--counter-name называет нумерацию в базе данных, а счётчик и журнал — файлы: "
                              "укажите базу в --counter или --log.");
    settings = taken;
    return {};
}

} // namespace vetlis
