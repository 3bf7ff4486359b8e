/*
 * Turns a database error text into a Russian phrase with the tidied original in brackets. The text
 * is cleaned first, then searched for known substrings; when none is found, the general refusal
 * stands as the meaning.
 */
#include "DatabaseTrouble.h"

namespace vetlis {

namespace {

struct KnownReason {
    const char* Says;      // what libpq's text holds, in any case
    const char* Meaning;   // what it comes to
};

// libpq's and the server's usual reasons; the first that matches is taken.
const KnownReason KnownReasons[] = {
    {"not understood as a database", "текст подключения не понят"},
    {"password authentication failed", "сервер не принял имя пользователя или пароль"},
    {"no password supplied", "нужен пароль: запишите его в ~/.pgpass"},
    {"connection refused", "сервер не принимает соединений: он не запущен или не слушает этот адрес и порт"},
    {"could not translate host name", "нет сервера с таким именем"},
    {"name or service not known", "нет сервера с таким именем"},
    {"no route to host", "сервер недоступен по сети"},
    {"network is unreachable", "сервер недоступен по сети"},
    {"timeout expired", "сервер не ответил вовремя"},
    {"timed out", "сервер не ответил вовремя"},
    {"server closed the connection", "связь с сервером прервалась"},
    {"no connection to the server", "связь с сервером прервалась"},
    {"terminating connection", "связь с сервером прервалась"},
    {"permission denied", "у роли нет на это прав"},
    {"does not exist", "на сервере нет такой базы данных или роли"},
    {"too many connections", "у сервера кончились соединения"},
};

QString Cleaned(const QString& reason)
{
    // Runs of white space become one space, so a phrase broken over two lines can still match.
    QString text = reason.simplified();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

QString DatabaseTrouble(const QString& reason)
{
    const QString cleaned = Cleaned(reason);
    QString meaning = QStringLiteral("сервер отказал");
    // The order of the table decides, not the place in the text: with both "connection refused"
    // and "timed out" present, the refusal wins.
    for (const KnownReason& known : KnownReasons)
        if (cleaned.contains(QLatin1String(known.Says), Qt::CaseInsensitive)) {
            meaning = QString::fromUtf8(known.Meaning);
            break;
        }
    // A reason that was empty or only full stops leaves no details to put in brackets.
    if (cleaned.isEmpty())
        return meaning;
    // Both values go in with one call, so a "%1" inside the server's text is not taken for a
    // placeholder.
    return QStringLiteral("%1 (подробно: %2)").arg(meaning, cleaned);
}

} // namespace vetlis
