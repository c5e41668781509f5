// Masking of passwords and connection strings in failure texts.
#include "Secrets.h"

#include <QRegularExpression>

namespace dbe {

QString withoutSecrets(const QString &text)
{
    static const QRegularExpression uri(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"]+)"));
    static const QRegularExpression identifiedBy(
        QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|'[^']*'|\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression keyValue(
        QStringLiteral(R"(\b(password|passwd|pwd|senha)(\s*[=:]\s*)("[^"]*"|'[^']*'|[^\s;,]+))"),
        QRegularExpression::CaseInsensitiveOption);

    QString masked = text;
    masked.replace(uri, QStringLiteral("***"));
    masked.replace(identifiedBy, QStringLiteral("\\1***"));
    masked.replace(keyValue, QStringLiteral("\\1\\2***"));
    return masked;
}

} // namespace dbe
