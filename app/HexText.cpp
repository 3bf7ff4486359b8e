#include "HexText.h"

#include <QRegularExpression>
#include <QStringList>

namespace vetlis {

QString HexText(std::span<const std::uint8_t> bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() * 3));
    for (const std::uint8_t byte : bytes) {
        if (!text.isEmpty())
            text.append(QLatin1Char(' '));
        text.append(QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
    }
    return text;
}

std::optional<QByteArray> ParseHexText(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    QByteArray bytes;
    for (QString word : text.split(separators, Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            word = word.mid(2);
        if (!digits.match(word).hasMatch() || word.size() % 2 != 0)
            return std::nullopt;
        bytes.append(QByteArray::fromHex(word.toLatin1()));
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<std::uint32_t> ParseAddress(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    else if (text.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        text.chop(1);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace vetlis
