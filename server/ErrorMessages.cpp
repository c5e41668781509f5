#include "ErrorMessages.h"

#include "Sqlite.h"

#include <QRegularExpression>

namespace server {

QString withoutSecrets(const QString &raw)
{
    static const QRegularExpression uri(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"]+)"));
    static const QRegularExpression identifiedBy(
        QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|'[^']*'|\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression keyValue(
        QStringLiteral(R"(\b(password|passwd|pwd|senha)(\s*[=:]\s*)("[^"]*"|'[^']*'|[^\s;,]+))"),
        QRegularExpression::CaseInsensitiveOption);

    QString text = raw;
    text.replace(uri, QStringLiteral("***"));
    text.replace(identifiedBy, QStringLiteral("\\1***"));
    text.replace(keyValue, QStringLiteral("\\1\\2***"));
    return text;
}

// A readable default: the text without secrets, its error-code prefix and surrounding blanks.
static QString defaultMessage(const QString &safe)
{
    static const QRegularExpression codePrefix(QStringLiteral(R"(^\s*[A-Z]{2,4}-\d{4,5}:\s*)"));
    QString text = safe.trimmed();
    text.remove(codePrefix);
    if (text.isEmpty())
        return QStringLiteral("Erro no banco de dados.");
    return QStringLiteral("Erro no banco de dados: %1").arg(text);
}

// The translation of the first matching row; null when none matches.
static QString translation(sqlite3 *db, const QString &safe)
{
    Statement translations(db, "SELECT PADRAO, MENSAGEM FROM ZORVA__MENSAGEM_ERRO ORDER BY ID");
    while (translations.step()) {
        const QRegularExpression pattern(translations.columnText(0),
                                         QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(safe);
        if (!pattern.isValid() || !match.hasMatch())
            continue;
        QString detail; // the first group that took part in the match
        for (int group = 1; group <= pattern.captureCount() && detail.isEmpty(); ++group)
            detail = match.captured(group);
        return translations.columnText(1).replace(QStringLiteral("%1"), detail);
    }
    return {};
}

QString errorMessage(sqlite3 *db, const QString &raw)
{
    const QString safe = withoutSecrets(raw);
    QString message;
    try {
        message = translation(db, safe);
    } catch (const std::exception &) {
        // Translating a failure must not fail in turn: without the table, the default serves.
    }
    return message.isNull() ? defaultMessage(safe) : message;
}

} // namespace server
