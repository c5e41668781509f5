#pragma once

#include <QString>
#include <stdexcept>

namespace dbe {

// A failure of the database engine or of the server. what() carries the server's message text
// unchanged (UTF-8), so the error dialog can hand it to the server for translation. A server
// that reports a SQLSTATE (PostgreSQL) has it in sqlState() and at the end of the text,
// "(SQLSTATE 23505)", where translation patterns can match it.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message, const QString &sqlState = QString())
        : std::runtime_error(message.toStdString()), m_sqlState(sqlState)
    {}
    QString message() const { return QString::fromUtf8(what()); }
    QString sqlState() const { return m_sqlState; }

private:
    QString m_sqlState;
};

} // namespace dbe
