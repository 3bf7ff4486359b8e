#pragma once

#include <QString>

namespace vetlis {

// Whether --counter or --log names a database rather than a file: a
// postgresql:// or postgres:// URI, or key=value settings libpq understands
// ("host=/run/postgresql dbname=line").
bool IsConnectionText(const QString& text);

// The text with every character of a password in it replaced by '*', as long
// as the original: a URI's user:password@ and ?password=, a password=
// setting. Anything else comes back as it is.
QString MaskPassword(const QString& text);

// For messages: who connects to what (user@host:port/database), never the password.
QString DescribeConnection(const QString& text);

} // namespace vetlis
