#include "ConnectionText.h"

#include <libpq-fe.h>

#include <QMap>

namespace vetlis {

namespace {

bool IsUri(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"));
}

// As libpq's isspace() in the C locale: bytes of a UTF-8 character read one
// by one are never white space.
bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

void Mask(QString& text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        text[i] = QLatin1Char('*');
}

// As libpq reads a URI: user[:password]@ before the first '/', and the
// query's password=.
void MaskUriPassword(QString& text)
{
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    qsizetype at = start;
    while (at < text.size() && text[at] != QLatin1Char('@') && text[at] != QLatin1Char('/'))
        ++at;
    if (at < text.size() && text[at] == QLatin1Char('@')) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < at)
            Mask(text, colon + 1, at);
    }
    const qsizetype query = text.indexOf(QLatin1Char('?'), start);
    if (query < 0)
        return;
    qsizetype pair = query + 1;
    while (pair < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('&'), pair);
        if (end < 0)
            end = text.size();
        const qsizetype equals = text.indexOf(QLatin1Char('='), pair);
        if (equals >= 0 && equals < end && QStringView(text).mid(pair, equals - pair) == QLatin1String("password"))
            Mask(text, equals + 1, end);
        pair = end + 1;
    }
}

// As libpq reads key = value pairs: a value is quoted with '...' or ends at
// white space, and a backslash takes the next character as it is.
void MaskSettingsPassword(QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && IsSpace(text[i]))
            ++i;
        const qsizetype keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && !IsSpace(text[i]))
            ++i;
        const QStringView key = QStringView(text).mid(keyStart, i - keyStart);
        while (i < n && IsSpace(text[i]))
            ++i;
        if (i >= n || text[i] != QLatin1Char('='))
            return;
        ++i;
        while (i < n && IsSpace(text[i]))
            ++i;
        const bool quoted = i < n && text[i] == QLatin1Char('\'');
        if (quoted)
            ++i;
        const qsizetype valueStart = i;
        while (i < n && (quoted ? text[i] != QLatin1Char('\'') : !IsSpace(text[i]))) {
            if (text[i] == QLatin1Char('\\') && i + 1 < n)
                ++i;
            ++i;
        }
        if (key == QLatin1String("password"))
            Mask(text, valueStart, i);
        if (quoted && i < n)
            ++i;
    }
}

QMap<QString, QString> Settings(const QString& text)
{
    QMap<QString, QString> settings;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.toUtf8().constData(), &error);
    PQfreemem(error);
    if (options == nullptr)
        return settings;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (option->val != nullptr)
            settings.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    PQconninfoFree(options);
    return settings;
}

} // namespace

bool IsConnectionText(const QString& text)
{
    if (IsUri(text))
        return true;
    return text.contains(QLatin1Char('=')) && !Settings(text).isEmpty();
}

QString MaskPassword(const QString& text)
{
    QString masked = text;
    if (IsUri(text))
        MaskUriPassword(masked);
    else if (text.contains(QLatin1String("password")))
        MaskSettingsPassword(masked);
    return masked;
}

QString DescribeConnection(const QString& text)
{
    const QMap<QString, QString> settings = Settings(text);
    const QString user = settings.value(QStringLiteral("user"));
    const QString host = settings.value(QStringLiteral("host"), settings.value(QStringLiteral("hostaddr")));
    const QString port = settings.value(QStringLiteral("port"));
    QString place = host.isEmpty() ? QStringLiteral("(local socket)") : host;
    if (!port.isEmpty())
        place += QLatin1Char(':') + port;
    return (user.isEmpty() ? QString() : user + QLatin1Char('@')) + place + QLatin1Char('/')
        + settings.value(QStringLiteral("dbname"));
}

} // namespace vetlis
