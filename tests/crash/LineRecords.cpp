/*
 * Turns what a production run leaves on disk into values a test can compare: log results grouped
 * by serial, the number in a chip image, the counter's number. The three readers are independent
 * and keep no state between calls. The log and counter readers share FileBytes, where a file that
 * can't be opened reads as empty, so they return an empty map or nothing instead of an error.
 */
#include "LineRecords.h"

#include <QFile>

namespace {

// One CSV line into its fields, quotes undone.
QStringList CsvFields(const QString& line)
{
    // Starts with one empty field so last() is always valid; "a,," gives three fields.
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Must come before the plain quote case: inside quotes, "" stands for one quote character
        // and leaves the quoting open.
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
            fields.last() += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields.append(QString());
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::map<quint64, QStringList> LogResultsBySerial(const QString& path)
{
    std::map<quint64, QStringList> results;
    qsizetype serialColumn = -1;
    qsizetype resultColumn = -1;
    const QStringList lines = QString::fromUtf8(FileBytes(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = CsvFields(line);
        // Tested on every line, so a header repeated further down sets the columns anew and isn't
        // taken for data.
        if (fields.contains(QLatin1String("serial")) && fields.contains(QLatin1String("result"))) {
            serialColumn = fields.indexOf(QLatin1String("serial"));
            resultColumn = fields.indexOf(QLatin1String("result"));
            continue;
        }
        if (serialColumn < 0 || fields.size() <= std::max(serialColumn, resultColumn))
            continue;
        bool number = false;
        const quint64 serial = fields[serialColumn].toULongLong(&number);
        if (number)
            results[serial].append(fields[resultColumn]);
    }
    return results;
}

std::optional<quint64> SerialOnChip(const QByteArray& chip, int address, int length)
{
    if (chip.size() < address + length)
        return std::nullopt;
    quint64 number = 0;
    bool blank = true;
    // Goes from the highest byte down: E8 03 00 00 gives 0x3E8, 1000.
    for (int i = length - 1; i >= 0; --i) {
        const auto byte = static_cast<quint8>(chip[address + i]);
        // Blank means every byte is 0xFF, so a field holding the largest number reads as blank
        // too.
        blank = blank && byte == 0xFF;
        number = (number << 8) | byte;
    }
    return blank ? std::nullopt : std::optional<quint64>(number);
}

std::optional<quint64> CounterValue(const QString& path)
{
    bool number = false;
    // The number is the first line; a list's identity may follow it.
    const quint64 value = FileBytes(path).split('\n').value(0).trimmed().toULongLong(&number);
    return number ? std::optional<quint64>(value) : std::nullopt;
}
