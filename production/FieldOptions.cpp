/*
 * Turns field options, one name and value at a time, into a filled request. Options enter through
 * Apply, or through ApplyText, which cuts a whole text into such pairs and hands each to Apply.
 * Order matters: a --step or --last belongs to the latest --serial, and one that precedes them all
 * is kept aside until Finish places it. Finish therefore comes after the last option, and
 * ApplyText leaves that call to its caller. An empty return text means success.
 */
#include "FieldOptions.h"

#include <QProcess>

#include <limits>

namespace vetlis {

namespace {

// The base is given outright, so a leading zero does not mean octal: "010" is 10, "0x10" is 16. A
// sign or a value below least yields nothing.
std::optional<std::uint64_t> NumberOf(const QString& text, std::uint64_t least)
{
    bool ok = false;
    const std::uint64_t value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                                          : text.toULongLong(&ok, 10);
    if (!ok || text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) || value < least)
        return std::nullopt;
    return value;
}

} // namespace

bool FieldRequest::Takes(const QString& name)
{
    static const QStringList names = {QStringLiteral("--serial"), QStringLiteral("--step"), QStringLiteral("--last"),
                                      QStringLiteral("--records"), QStringLiteral("--checksum")};
    return names.contains(name);
}

QString FieldRequest::Apply(const QString& name, const QString& value)
{
    QString error;
    if (name == QLatin1String("--serial")) {
        if (const std::optional<NumberField> field = ParseNumberField(value, error))
            Fields.Numbers.push_back(*field);
    } else if (name == QLatin1String("--step")) {
        const std::optional<std::uint64_t> step = NumberOf(value, 1);
        if (!step)
            return QStringLiteral("--step takes a number from 1");
        // With no number field to attach to yet, the step waits for Finish.
        if (Fields.Numbers.empty())
            LeadingStep = *step;
        else
            Fields.Numbers.back().Step = *step;
    } else if (name == QLatin1String("--last")) {
        const std::optional<std::uint64_t> last = NumberOf(value, 0);
        if (!last)
            return QStringLiteral("--last takes a number");
        if (Fields.Numbers.empty())
            LeadingLast = *last;
        else
            Fields.Numbers.back().Last = *last;
    } else if (name == QLatin1String("--records")) {
        if (RecordsFile)
            return QStringLiteral("--records is given once: one list per number space");
        RecordsFile = ParseRecordsField(value, error);
    } else if (name == QLatin1String("--checksum")) {
        if (const std::optional<ChecksumField> field = ParseChecksumField(value, error))
            Fields.Checksums.push_back(*field);
    } else {
        return QStringLiteral("%1 is no field option").arg(name);
    }
    return error;
}

void FieldRequest::Finish()
{
    if (Fields.Numbers.empty()) {
        Fields.BareStep = LeadingStep.value_or(1);
        Fields.BareLast = LeadingLast;
        return;
    }
    // After "--step 2 --serial A --serial B" only A gets step 2; B keeps its own.
    if (LeadingStep)
        Fields.Numbers.front().Step = *LeadingStep;
    if (LeadingLast)
        Fields.Numbers.front().Last = *LeadingLast;
}

QString FieldRequest::ApplyText(const QString& text)
{
    const QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return QStringLiteral("an empty field");
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString name = words[i];
        QString value;
        // The first '=' divides the word, so a value may hold more of them. Written as "--step 2",
        // the value is the next word, and ++i keeps the loop from reading it as an option.
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            return QStringLiteral("%1 needs a value").arg(name);
        }
        if (!Takes(name))
            return QStringLiteral("%1: not a field (--serial, --step, --last, --records, --checksum)").arg(name);
        // Options before the failing one stay applied.
        if (const QString error = Apply(name, value); !error.isEmpty())
            return error;
    }
    return {};
}

} // namespace vetlis
