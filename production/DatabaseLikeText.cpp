/*
 * Tells connection settings from file names by two patterns anchored at the start of the text, so
 * "a=b" counts as a setting but "./a=b" does not.
 */
#include "DatabaseLikeText.h"

#include <QRegularExpression>

namespace vetlis {

QString UriSchemeOf(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).captured(0);
}

bool LooksLikeDatabase(const QString& text)
{
    static const QRegularExpression setting(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*="));
    return !UriSchemeOf(text).isEmpty() || setting.match(text).hasMatch();
}

} // namespace vetlis
