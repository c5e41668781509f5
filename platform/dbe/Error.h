#pragma once

#include <QString>
#include <stdexcept>

namespace dbe {

// A failure of the database engine or of the server. what() carries the server's message text
// unchanged (UTF-8), so the error dialog can hand it to the server for translation.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace dbe
