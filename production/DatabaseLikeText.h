#pragma once

#include <QString>

namespace vetlis {

// Whether a counter or log text is meant as database connection settings
// rather than a file: a URI scheme ("postgresql://", or a mistyped one) or
// key=value words ("host=/run/postgresql dbname=line"). Such a text names a
// database or is refused; it never becomes a file of that name. A file name
// with '=' in it is still a file when its first word is no key ("runs/a=b.csv",
// "./a=b.csv").
bool LooksLikeDatabase(const QString& text);

// The text's URI scheme with its "://", or nothing.
QString UriSchemeOf(const QString& text);

} // namespace vetlis
