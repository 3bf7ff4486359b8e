#include "ProductionOptions.h"

#include "image/ImageFormat.h"
#include "production/ChipFields.h"

#include <utility>

namespace vetlis {

namespace {

const QStringList SetUpOptions = {QStringLiteral("--format"), QStringLiteral("--family"), QStringLiteral("--size"),
                                  QStringLiteral("--serial"),  QStringLiteral("--counter"), QStringLiteral("--counter-name"),
                                  QStringLiteral("--log"),    QStringLiteral("--port")};

// "--log=L" and "--log L" alike.
struct Option {
    QString Name;
    QString Value;
    bool HasValue = false;
};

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
    ProductionSettings taken = settings;
    std::optional<QString> family;
    std::optional<QString> size;
    std::optional<ImageFormat> format;
    bool imageGiven = false;
    bool counterGiven = false;
    bool serialGiven = false;
    bool counterNameGiven = false;
    QList<LinePort> ports;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-'))) {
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
        if (!SetUpOptions.contains(option.Name))
            return QStringLiteral("Неизвестный параметр %1. Параметры линии те же, что у vetlis-cli produce: "
                                  "ФАЙЛ --format --family --size --serial --counter --counter-name --log --port.")
                .arg(argument);
        if (!option.HasValue) {
            if (i + 1 >= arguments.size())
                return QStringLiteral("После %1 нужно значение.").arg(option.Name);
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
        } else if (option.Name == QLatin1String("--serial")) {
            QString error;
            const std::optional<NumberField> field = ParseNumberField(value, error);
            if (!field || (field->Encoding != NumberEncoding::LittleEndian && field->Encoding != NumberEncoding::BigEndian))
                return QStringLiteral("--serial: АДРЕС:ДЛИНА:ПЕРВЫЙ[:be], длина от 1 до 8 байт, первый номер "
                                      "помещается в них; «%1» не подходит.")
                    .arg(value);
            taken.Numbered = true;
            taken.SerialAddress = field->Address;
            taken.SerialWidth = field->Length;
            taken.FirstSerial = field->Start;
            taken.SerialBigEndian = field->Encoding == NumberEncoding::BigEndian;
            serialGiven = true;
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
    if (family || size) {
        const std::string familyDigits = family.value_or(QStringLiteral("24")).toStdString();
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
    if (format)
        taken.Format = *format;
    else if (imageGiven)
        taken.Format = FormatFromFileName(taken.ImageFile.toStdString());
    // As on the command line: numbers given here come with their counter, never a
    // saved one that may belong to another product's numbers.
    if (serialGiven && !counterGiven)
        return QStringLiteral("--serial требует --counter ФАЙЛ: по нему ни один номер не выдаётся дважды.");
    // A name with nowhere to go would be kept for a database the line does not use.
    if (counterNameGiven && !UsesDatabase(taken))
        return QStringLiteral("--counter-name называет нумерацию в базе данных, а счётчик и журнал — файлы: "
                              "укажите базу в --counter или --log.");
    if (!ports.isEmpty())
        taken.Ports = ports;
    settings = taken;
    return {};
}

} // namespace vetlis
