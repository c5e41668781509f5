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

// The connection to the server is gone (the server stopped, the connection was cut). The
// connection is not made again behind its user's back: a new session would lack what the old
// one was given (role, company, formats, session rows), so every later statement on it fails the
// same way until its owner connects again.
class ConnectionLost : public Error
{
public:
    using Error::Error;
};

} // namespace dbe
