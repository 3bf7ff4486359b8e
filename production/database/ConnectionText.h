#pragma once

#include "production/DatabaseLikeText.h"

#include <QString>

namespace vetlis {

// Why libpq cannot read the connection text, naming the key it stumbled on
// but no value; empty when it can.
QString ConnectionTextProblem(const QString& text);

// The text with every character of a password in it replaced by '*', as long
// as the original: a URI's user:password@ and ?password=, a password=
// setting, a password inside a dbname that is itself a URI or settings.
// Anything else comes back as it is.
QString MaskPassword(const QString& text);

// The text with every password in it left out, with the key or the ':' that
// gave it: what may be stored for another start, which finds the password
// where libpq looks for one (~/.pgpass, PGPASSFILE).
QString WithoutPassword(const QString& text);

// The message (libpq's, the server's) with every password of the connection
// text in it replaced by '*'.
QString WithoutPasswords(const QString& message, const QString& text);

// For messages: who connects to what (user@host:port/database), never the password.
QString DescribeConnection(const QString& text);

} // namespace vetlis
