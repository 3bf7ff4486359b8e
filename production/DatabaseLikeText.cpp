#include "DatabaseLikeText.h"

#include <QRegularExpression>

namespace vetlis {

bool LooksLikeDatabase(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    static const QRegularExpression setting(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*="));
    return scheme.match(text).hasMatch() || setting.match(text).hasMatch();
}

} // namespace vetlis
