// Masking of passwords in failure texts and URLs.
#include "Secrets.h"

#include <QByteArray>
#include <QRegularExpression>

namespace dbe {

namespace {

// The same expressions mask on the PostgreSQL server (zorva.sem_segredos): keep them alike.
const QRegularExpression &uriPattern()
{
    static const QRegularExpression uri(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"]+)"));
    return uri;
}

// The user part ends at the first "@" before any "/", as libpq reads it; its password is what
// follows the first ":".
const QRegularExpression &userPassword()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*://[^/@\s:]*):[^/@\s]*@)"));
    return pattern;
}

const QRegularExpression &queryValue()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(([?&])(?!(?:host|hostaddr|port|dbname|user)=)([^=&#\s]+)=[^&#\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// libpq's decoding of a URL's query keys and values: %XX escapes, nothing else.
QByteArray percentDecoded(const QString &text)
{
    return QByteArray::fromPercentEncoding(text.toUtf8());
}

} // namespace

QString maskedUrl(const QString &url)
{
    QString masked = url;
    masked.replace(userPassword(), QStringLiteral("\\1:***@"));
    masked.replace(queryValue(), QStringLiteral("\\1\\2=***"));
    return masked;
}

bool urlCarriesPassword(const QString &url)
{
    const QString text = url.trimmed();
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return false;
    if (userPassword().match(text).hasMatch())
        return true;
    const qsizetype question = text.indexOf(QLatin1Char('?'), scheme + 3);
    if (question < 0)
        return false;
    for (const QString &entry : text.mid(question + 1).split(QLatin1Char('&'))) {
        const QByteArray key = percentDecoded(entry.section(QLatin1Char('='), 0, 0)).trimmed();
        if (key.compare("password", Qt::CaseInsensitive) == 0 ||
            key.compare("sslpassword", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString withoutSecrets(const QString &text)
{
    static const QRegularExpression identifiedBy(
        QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|'[^']*'|\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression keyValue(
        QStringLiteral(R"(\b(password|passwd|pwd|senha)(\s*[=:]\s*)("[^"]*"|'[^']*'|[^\s;,]+))"),
        QRegularExpression::CaseInsensitiveOption);

    // URLs first: a password in a URL's user part may itself hold "pwd=" or "password=", and
    // masking that as a key's value first would cut the URL before its '@', so that its user
    // part no longer reads as one.
    QString out;
    qsizetype done = 0;
    for (auto it = uriPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch uri = it.next();
        out += QStringView(text).mid(done, uri.capturedStart() - done);
        out += maskedUrl(uri.captured());
        done = uri.capturedEnd();
    }
    out += QStringView(text).mid(done);
    out.replace(identifiedBy, QStringLiteral("\\1***"));
    out.replace(keyValue, QStringLiteral("\\1\\2***"));
    return out;
}

} // namespace dbe
