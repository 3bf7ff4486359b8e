#include "DatabaseLikeText.h"

#include <QRegularExpression>

namespace vetlis {

QString UriSchemeOf(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.-]*://)"));
    return scheme.match(text).captured(1);
}

QString BareSchemeOf(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^\\s*(postgres(?:ql)?:)(?!//)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme.match(text).captured(1);
}

// The keys a person writes first; a file named "host:1.csv" is not worth the
// password that "user:line password:secret" would put into a file name.
QString KeyWithColonOf(const QString& text)
{
    static const QRegularExpression key(
        QStringLiteral("^\\s*(host|hostaddr|port|dbname|user|password|passfile|service|sslmode)\\s*:"));
    return key.match(text).captured(1);
}

bool LooksLikeDatabase(const QString& text)
{
    // Every argument of every run is asked: most have neither, and need no
    // regular expression compiled at the start.
    if (!text.contains(QLatin1Char(':')) && !text.contains(QLatin1Char('=')))
        return false;
    static const QRegularExpression setting(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*="));
    return !UriSchemeOf(text).isEmpty() || !BareSchemeOf(text).isEmpty() || !KeyWithColonOf(text).isEmpty()
        || setting.match(text).hasMatch();
}

} // namespace vetlis
