#pragma once

#include <QString>

namespace vetlis {

// Whether a counter or log text is meant as database connection settings
// rather than a file: a URI scheme ("postgresql://", or a mistyped one), the
// PostgreSQL scheme without its "//" ("postgresql:line@db"), key=value words
// ("host=/run/postgresql dbname=line") or a connection key written with a
// colon ("host:db dbname:line"), white space before any of them. Such a text
// names a database or is refused; it never becomes a file of that name, with a
// password in it. A file name with '=' in it is still a file when its first word
// is no key ("runs/a=b.csv", "./a=b.csv"), and one with a colon when the word
// before it is no connection key ("C:\line\counter.txt", "run:2.csv").
bool LooksLikeDatabase(const QString& text);

// The text's URI scheme with its "://", or nothing.
QString UriSchemeOf(const QString& text);

// The PostgreSQL scheme with its ':' when "//" does not follow it
// ("postgresql:", "postgres:"), or nothing.
QString BareSchemeOf(const QString& text);

// The connection key that begins the text written as "key:value", or nothing.
QString KeyWithColonOf(const QString& text);

} // namespace vetlis
