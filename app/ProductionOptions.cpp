/*
 * Turns the command line of a production start into a ProductionSettings, or into a Russian
 * complaint for the person. Each argument is cut into name and value. The fields written into the
 * chip collect in a FieldRequest, while the rest goes straight into a working copy of the set-up.
 * Options that depend on one another are checked only after the last argument, so their order
 * among themselves on the command line does not matter there. The copy replaces the caller's
 * set-up at the very end, so a refused command line leaves it as it was.
 */
#include "ProductionOptions.h"

#include "image/ImageFormat.h"
#include "production/ChipFields.h"

#include <utility>

namespace vetlis {

namespace {

// The names accepted as taking a value. A name added here also needs a branch in the chain of
// ApplyProductionOptions: without one its value is consumed and dropped with no complaint.
const QStringList SetUpOptions = {QStringLiteral("--format"), QStringLiteral("--family"), QStringLiteral("--size"),
                                  QStringLiteral("--serial"),  QStringLiteral("--step"),    QStringLiteral("--last"),
                                  QStringLiteral("--records"), QStringLiteral("--checksum"), QStringLiteral("--counter"),
                                  QStringLiteral("--counter-name"), QStringLiteral("--log"), QStringLiteral("--port")};

// Makes a value one word of the field text kept in MoreFields. Text with a space or a quote is
// wrapped in quotes, and a quote inside is written three times: my keys.txt becomes "my keys.txt",
// while keys.txt stays bare.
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
    // There must be at least one number, as front() is taken unchecked; the caller refuses
    // --records or --checksum without --serial before it gets here.
    const std::vector<NumberField>& numbers = fields.Fields.Numbers;
    const NumberField& first = numbers.front();
    taken.SerialAddress = first.Address;
    taken.SerialWidth = first.Length;
    taken.SerialEncoding = first.Encoding;
    taken.FirstSerial = first.Start;
    taken.SerialStep = first.Step;
    // Copied even when empty, so that a last number from the saved set-up does not limit the
    // numbers given now.
    taken.LastSerial = first.Last;
    // The saved further fields go as well: they belong to the numbering that is being replaced.
    taken.MoreFields.clear();
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        QString text = QStringLiteral("--serial ") + NumberFieldText(numbers[i]);
        // A step of 1 goes unwritten, and so does a missing last number. A field with step 2 and
        // last 500 ends in " --step 2 --last 500", one with step 1 and no last number gets
        // neither.
        if (numbers[i].Step != 1)
            text += QStringLiteral(" --step %1").arg(static_cast<qulonglong>(numbers[i].Step));
        if (numbers[i].Last)
            text += QStringLiteral(" --last %1").arg(static_cast<qulonglong>(*numbers[i].Last));
        taken.MoreFields.append(text);
    }
    // The address and the file name are quoted together as one value: address 0x40 with my
    // keys.txt gives --records "0x0040:my keys.txt".
    if (fields.RecordsFile)
        taken.MoreFields.append(QStringLiteral("--records ")
                                + Quoted(QStringLiteral("0x%1:").arg(fields.RecordsFile->first, 4, 16, QLatin1Char('0'))
                                         + fields.RecordsFile->second));
    // Checksums are put after the numbers and the records, wherever they stood on the command
    // line; FieldsOf applies the texts again in this order.
    for (const ChecksumField& field : fields.Fields.Checksums)
        taken.MoreFields.append(QStringLiteral("--checksum ") + ChecksumFieldText(field));
}

// "--log=L" and "--log L" alike.
struct Option {
    QString Name;
    QString Value;
    bool HasValue = false;
};

// Cuts at the first equals sign only, so a value may hold more of them: --log=host=a gives the
// name --log and the value host=a. HasValue tells "--log=", an empty value, from "--log", whose
// value is the next argument.
Option Split(const QString& argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {argument, {}, false};
    return {argument.left(equals), argument.mid(equals + 1), true};
}

} // namespace

bool HasProductionOptions(const QStringList& arguments)
{
    // One argument that is not the start's own settles it, an image or a misspelt option included;
    // whether it will do is left to ApplyProductionOptions.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = Split(arguments[i]).Name;
        if (name == QLatin1String("--programmers"))
            ++i;
        else if (name != QLatin1String("--production") && name != QLatin1String("--emulate"))
            return true;
    }
    return false;
}

QString ApplyProductionOptions(const QStringList& arguments, ProductionSettings& settings)
{
    // All changes go into this copy, so any return with a complaint below needs no undoing.
    ProductionSettings taken = settings;
    std::optional<QString> family;
    std::optional<QString> size;
    std::optional<ImageFormat> format;
    bool imageGiven = false;
    bool counterGiven = false;
    FieldRequest fields;
    bool counterNameGiven = false;
    QList<LinePort> ports;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-'))) {
            // exchange reports whether an image came earlier and marks this one in the same step.
            // The refusal comes before the assignment, so taken.ImageFile still holds the first
            // name for the message.
            if (std::exchange(imageGiven, true))
                return QStringLiteral("Файл прошивки указан дважды: %1 и %2.").arg(taken.ImageFile, argument);
            taken.ImageFile = argument;
            continue;
        }
        Option option = Split(argument);
        if (option.Name == QLatin1String("--production") || option.Name == QLatin1String("--emulate"))
            continue;
        if (option.Name == QLatin1String("--programmers")) {
            ++i;
            continue;
        }
        // Checked before a value is fetched, so that an unknown option is reported as unknown and
        // not as lacking its value.
        if (!SetUpOptions.contains(option.Name))
            return QStringLiteral("Неизвестный параметр %1. Параметры линии те же, что у vetlis-cli produce: "
                                  "ФАЙЛ --format --family --size --serial --step --last --records --checksum --counter "
                                  "--counter-name --log --port.")
                .arg(argument);
        if (!option.HasValue) {
            if (i + 1 >= arguments.size())
                return QStringLiteral("После %1 нужно значение.").arg(option.Name);
            // Moves the loop past the value as well, or it would be read next as an image or an
            // option. The value is taken as it stands, even when it begins with a dash.
            option.Value = arguments[++i];
        }
        const QString& value = option.Value;
        if (option.Name == QLatin1String("--format")) {
            if (value != QLatin1String("hex") && value != QLatin1String("bin"))
                return QStringLiteral("--format: hex или bin, а не «%1».").arg(value);
            format = value == QLatin1String("hex") ? ImageFormat::IntelHex : ImageFormat::PlainBinary;
        } else if (option.Name == QLatin1String("--family")) {
            family = value;
        } else if (option.Name == QLatin1String("--size")) {
            size = value;
        } else if (FieldRequest::Takes(option.Name)) {
            // Apply changes the request, so it must run once per option: here for --serial, whose
            // complaint spells out the whole format, and below for the others, which pass on the
            // reason Apply gives.
            if (option.Name == QLatin1String("--serial") && !fields.Apply(option.Name, value).isEmpty())
                return QStringLiteral("--serial: АДРЕС:ДЛИНА:ПЕРВЫЙ[:le|be|dec|hex], длина от 1 до 8 байт (dec — до 20 "
                                      "цифр, hex — до 16), первый номер помещается в них; «%1» не подходит.")
                    .arg(value);
            if (option.Name != QLatin1String("--serial"))
                if (const QString error = fields.Apply(option.Name, value); !error.isEmpty())
                    return QStringLiteral("%1: «%2» не подходит (%3).").arg(option.Name, value, error);
        } else if (option.Name == QLatin1String("--counter")) {
            taken.CounterFile = value;
            counterGiven = true;
        } else if (option.Name == QLatin1String("--counter-name")) {
            if (value.trimmed().isEmpty())
                return QStringLiteral("--counter-name: нужно имя нумерации в базе данных.");
            taken.CounterName = value.trimmed();
            counterNameGiven = true;
        } else if (option.Name == QLatin1String("--log")) {
            taken.LogFile = value;
        } else if (option.Name == QLatin1String("--port")) {
            ports.append({value, {}});
        }
    }
    // Either option alone replaces the whole saved chip. A size without a family is looked up in
    // family 24; a family without a size takes the first size of that family, since a saved size
    // index means nothing in another one.
    if (family || size) {
        const std::string familyDigits = family.value_or(QStringLiteral("24")).toStdString();
        // The message reads family without a check. That holds because 24, used when no family was
        // given, is in the catalogue, so only a given family can fail here.
        if (!FamilyIndexOf(familyDigits))
            return QStringLiteral("--family: 24, 25 или 93, а не «%1».").arg(*family);
        const std::optional<ChipChoice> chip =
            size ? FindChip(familyDigits, size->toStdString())
                 : std::optional<ChipChoice>(ChipChoice{*FamilyIndexOf(familyDigits), 0});
        if (!chip)
            return QStringLiteral("В семействе %1 нет объёма «%2».")
                .arg(QString::fromStdString(familyDigits), size.value_or(QString()));
        taken.Chip = *chip;
    }
    // A format that was asked for wins, then the one the new image's name suggests. With neither
    // given, the saved format stays with the saved image.
    if (format)
        taken.Format = *format;
    else if (imageGiven)
        taken.Format = FormatFromFileName(taken.ImageFile.toStdString());
    // As on the command line: numbers given here come with their counter, never a
    // saved one that may belong to another product's numbers.
    fields.Finish();
    const bool serialGiven = fields.Numbered();
    if (serialGiven && fields.Fields.Numbers.empty())
        return QStringLiteral("--records и --checksum в окне линии идут вместе с --serial: номер пишется в каждую "
                              "микросхему.");
    if (!serialGiven && (!fields.Fields.Checksums.empty() || fields.LeadingStep || fields.LeadingLast))
        return QStringLiteral("--step, --last и --checksum требуют --serial.");
    if (serialGiven && !counterGiven)
        return QStringLiteral("--serial требует --counter ФАЙЛ: по нему ни один номер не выдаётся дважды.");
    // Has to come before the check of --counter-name: UsesDatabase looks at the counter only when
    // Numbered is set.
    if (serialGiven) {
        taken.Numbered = true;
        TakeFields(fields, taken);
    }
    // A name with nowhere to go would be kept for a database the line does not use.
    if (counterNameGiven && !UsesDatabase(taken))
        return QStringLiteral("--counter-name называет нумерацию в базе данных, а счётчик и журнал — файлы: "
                              "укажите базу в --counter или --log.");
    // Ports given here replace the saved list as a whole, in the order given and with no
    // programmer's number known yet. Without --port the saved ports stay.
    if (!ports.isEmpty())
        taken.Ports = ports;
    settings = taken;
    return {};
}

} // namespace vetlis
