#include "ConnectionText.h"

#include "Libpq.h"

#include "production/DatabaseLikeText.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace vetlis {

namespace {

// Pasted texts come with white space around them, which libpq would take
// for part of a URI.
QString Trimmed(const QString& text)
{
    return text.trimmed();
}

bool IsUri(const QString& text)
{
    const QString trimmed = Trimmed(text);
    return trimmed.startsWith(QLatin1String("postgresql://")) || trimmed.startsWith(QLatin1String("postgres://"));
}

// Where what follows a scheme begins: after "scheme://", or after
// "postgresql:" written without its "//"; 0 without a scheme.
qsizetype SchemeEnd(const QString& text)
{
    if (const QString scheme = UriSchemeOf(text); !scheme.isEmpty())
        return text.indexOf(scheme) + scheme.size();
    if (const QString scheme = BareSchemeOf(text); !scheme.isEmpty())
        return text.indexOf(scheme) + scheme.size();
    return 0;
}

// As libpq's isspace() in the C locale: bytes of a UTF-8 character read one
// by one are never white space.
bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

// The keys libpq takes; a value under any other key may be a password under
// a mistyped one ("passwrd="). Without libpq no key is known, and every
// value is masked.
bool KnownKey(QStringView key)
{
    static const QStringList keys = [] {
        QStringList names;
        QString error;
        const Libpq* pq = LoadedLibpq(error);
        if (pq == nullptr)
            return names;
        PQconninfoOption* defaults = pq->conndefaults();
        for (const PQconninfoOption* option = defaults; option != nullptr && option->keyword != nullptr; ++option)
            names.append(QString::fromUtf8(option->keyword));
        pq->conninfoFree(defaults);
        return names;
    }();
    return key != QLatin1String("password") && keys.contains(key);
}

void Mask(QString& text, qsizetype from, qsizetype to, QChar mask)
{
    for (qsizetype i = from; i < to; ++i)
        text[i] = mask;
}

// As libpq reads a URI: user[:password]@ before the first '/', and the
// query's password= (or a value under a key libpq does not know).
void MaskUriPassword(QString& text, QChar mask)
{
    const qsizetype start = SchemeEnd(text);
    qsizetype at = start;
    while (at < text.size() && text[at] != QLatin1Char('@') && text[at] != QLatin1Char('/'))
        ++at;
    if (at < text.size() && text[at] == QLatin1Char('@')) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < at)
            Mask(text, colon + 1, at, mask);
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
        // libpq decodes the key as it decodes the value: "%70assword" is "password".
        if (equals >= 0 && equals < end && !KnownKey(QUrl::fromPercentEncoding(text.mid(pair, equals - pair).toUtf8())))
            Mask(text, equals + 1, end, mask);
        pair = end + 1;
    }
}

void MaskSettingsPassword(QString& text, QChar mask);

// A dbname may itself be a URI or settings, with a password of its own.
void MaskNested(QString& text, qsizetype from, qsizetype to, QChar mask)
{
    QString value = text.mid(from, to - from);
    if (!LooksLikeDatabase(value))
        return;
    if (IsUri(value))
        MaskUriPassword(value, mask);
    else
        MaskSettingsPassword(value, mask);
    text.replace(from, to - from, value);
}

// As libpq reads key = value pairs: a value is quoted with '...' or ends at
// white space, and a backslash takes the next character as it is.
void MaskSettingsPassword(QString& text, QChar mask)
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
        if (!KnownKey(key))
            Mask(text, valueStart, i, mask);
        else if (key == QLatin1String("dbname"))
            MaskNested(text, valueStart, i, mask);
        if (quoted && i < n)
            ++i;
    }
}

QMap<QString, QString> Settings(const QString& text)
{
    QMap<QString, QString> settings;
    QString loadError;
    const Libpq* pq = LoadedLibpq(loadError);
    if (pq == nullptr)
        return settings;
    char* error = nullptr;
    PQconninfoOption* options = pq->conninfoParse(Trimmed(text).toUtf8().constData(), &error);
    pq->freemem(error);
    if (options == nullptr)
        return settings;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (option->val != nullptr)
            settings.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    pq->conninfoFree(options);
    return settings;
}

// libpq names what it could not read between quotes: a key is named as it
// is, any other piece (a value, a word that may be half a password) is not.
QString QuotedValuesHidden(const QString& reason, const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    QString shown;
    qsizetype last = 0;
    QRegularExpressionMatchIterator pieces = quoted.globalMatch(reason);
    while (pieces.hasNext()) {
        const QRegularExpressionMatch piece = pieces.next();
        const QString word = piece.captured(1);
        const QRegularExpression asKey(QStringLiteral("(^|[\\s?&])%1\\s*=").arg(QRegularExpression::escape(word)));
        const bool key = word == QLatin1String("=") || (!word.isEmpty() && asKey.match(text).hasMatch());
        shown += reason.mid(last, piece.capturedStart() - last) + (key ? piece.captured(0) : QStringLiteral("\"…\""));
        last = piece.capturedEnd();
    }
    return shown + reason.mid(last);
}


// "user:line password:secret" is masked as "user=line password=secret"
// would be: the ':' and the '=' take the same place.
void MaskColonSettingsPassword(QString& text, QChar mask)
{
    static const QRegularExpression colon(QStringLiteral("(^|\\s)([A-Za-z_][A-Za-z0-9_]*)\\s*:"));
    QString asSettings = text;
    QRegularExpressionMatchIterator keys = colon.globalMatch(text);
    while (keys.hasNext())
        asSettings[keys.next().capturedEnd() - 1] = QLatin1Char('=');
    const QString unmasked = asSettings;
    MaskSettingsPassword(asSettings, mask);
    for (qsizetype i = 0; i < text.size(); ++i)
        if (asSettings[i] != unmasked[i])
            text[i] = mask;
}

// Whatever has a scheme is masked as a URI is, a mistyped one and
// "postgresql:" without its "//" too: nothing of a password is left in a
// message or in ps because the text was not quite right.
QString MaskedWith(const QString& text, QChar mask)
{
    if (!LooksLikeDatabase(text))
        return text;
    QString masked = text;
    if (SchemeEnd(text) > 0)
        MaskUriPassword(masked, mask);
    else if (!KeyWithColonOf(text).isEmpty())
        MaskColonSettingsPassword(masked, mask);
    else
        MaskSettingsPassword(masked, mask);
    return masked;
}

// Where the passwords are, as [from, to) ranges in order: every character
// that one mask or another changes (a password of '*' stays '*' under one).
QList<std::pair<qsizetype, qsizetype>> PasswordRanges(const QString& text)
{
    const QString stars = MaskedWith(text, QLatin1Char('*'));
    const QString hashes = MaskedWith(text, QLatin1Char('#'));
    QList<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype i = 0;
    while (i < text.size()) {
        const auto secret = [&](qsizetype at) { return stars[at] != text[at] || hashes[at] != text[at]; };
        if (!secret(i)) {
            ++i;
            continue;
        }
        const qsizetype from = i;
        while (i < text.size() && secret(i))
            ++i;
        ranges.append({from, i});
    }
    return ranges;
}

// Takes the password at [from, to) out of the text with what names it: a
// URI's ":password" before its '@', else the whole "key=value" setting or
// query pair with one separator of it.
void LeaveOut(QString& text, qsizetype from, qsizetype to)
{
    if (from > 0 && text[from - 1] == QLatin1Char(':') && to < text.size() && text[to] == QLatin1Char('@')) {
        text.remove(from - 1, to - from + 1);
        return;
    }
    qsizetype start = from;
    qsizetype end = to;
    if (start > 0 && text[start - 1] == QLatin1Char('\'')) {
        --start;
        if (end < text.size() && text[end] == QLatin1Char('\''))
            ++end;
    }
    while (start > 0 && IsSpace(text[start - 1]))
        --start;
    if (start > 0 && text[start - 1] == QLatin1Char('='))
        --start;
    while (start > 0 && IsSpace(text[start - 1]))
        --start;
    const auto separator = [](QChar c) {
        return IsSpace(c) || c == QLatin1Char('&') || c == QLatin1Char('?') || c == QLatin1Char('\'') || c == QLatin1Char('=');
    };
    while (start > 0 && !separator(text[start - 1]))
        --start;
    if (start > 0 && text[start - 1] == QLatin1Char('&'))
        --start;
    else if (end < text.size() && (text[end] == QLatin1Char('&') || IsSpace(text[end])))
        ++end;
    else if (start > 0 && (text[start - 1] == QLatin1Char('?') || IsSpace(text[start - 1])))
        --start;
    text.remove(start, end - start);
}

} // namespace

QString ConnectionTextProblem(const QString& text)
{
    if (const QString scheme = UriSchemeOf(text); !scheme.isEmpty() && !IsUri(text))
        return QStringLiteral("%1 is no PostgreSQL URI (postgresql:// or postgres://)").arg(scheme);
    if (const QString scheme = BareSchemeOf(text); !scheme.isEmpty())
        return QStringLiteral("%1 is not followed by // (a PostgreSQL URI is postgresql://USER@HOST/DATABASE)")
            .arg(scheme);
    if (const QString key = KeyWithColonOf(text); !key.isEmpty())
        return QStringLiteral("connection settings are written key=value (%1=..., not %1:...)").arg(key);
    QString loadError;
    const Libpq* pq = LoadedLibpq(loadError);
    if (pq == nullptr)
        return loadError;
    char* error = nullptr;
    PQconninfoOption* options = pq->conninfoParse(Trimmed(text).toUtf8().constData(), &error);
    const QString reason = error != nullptr ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
    pq->freemem(error);
    if (options != nullptr) {
        pq->conninfoFree(options);
        return {};
    }
    return QuotedValuesHidden(reason, text);
}

QString MaskPassword(const QString& text)
{
    return MaskedWith(text, QLatin1Char('*'));
}

QString WithoutPassword(const QString& text)
{
    QString kept = text;
    const QList<std::pair<qsizetype, qsizetype>> secrets = PasswordRanges(text);
    for (auto secret = secrets.rbegin(); secret != secrets.rend(); ++secret)
        LeaveOut(kept, secret->first, secret->second);
    return kept;
}

QString WithoutPasswords(const QString& message, const QString& text)
{
    const QString masked = MaskPassword(text);
    QString clean = message;
    qsizetype i = 0;
    while (i < text.size()) {
        if (masked[i] == text[i]) {
            ++i;
            continue;
        }
        const qsizetype from = i;
        while (i < text.size() && masked[i] != text[i])
            ++i;
        const QString secret = text.mid(from, i - from);
        // libpq and the server quote a password decoded as often as raw.
        for (const QString& form : {secret, QUrl::fromPercentEncoding(secret.toUtf8())})
            if (!form.isEmpty())
                clean.replace(form, QString(form.size(), QLatin1Char('*')));
    }
    return clean;
}

QString DescribeConnection(const QString& text)
{
    const QMap<QString, QString> settings = Settings(MaskPassword(text));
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
