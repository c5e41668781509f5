#pragma once

// The module's configuration: the role password and the log-on parameters used only when the
// module ever logs on by itself. Read from the user's INI file, then the machine's, each entry
// overridden by its environment variable. Values are secrets: never log or show them.

#include <QString>
#include <stdexcept>

namespace data {

struct Configuration
{
    QString rolePassword; // [database] ROLE PASSWORD, env ZORVA_ROLE_PASSWORD
    QString serverName;   // [database] SERVER NAME,   env ZORVA_SERVER_NAME
    QString userName;     // [database] USER NAME,     env ZORVA_USER_NAME
    QString password;     // [database] PASSWORD,      env ZORVA_PASSWORD
    // Where SERVER NAME came from, empty or not: "FILE, line N" or "ZORVA_SERVER_NAME"; empty
    // when nothing gave it.
    QString serverNameOrigin;
};

// A configuration file that is there but cannot be used as it stands. The message names the
// file and what is wrong with it (and the line), never a value.
class ConfigurationError : public std::runtime_error
{
public:
    explicit ConfigurationError(const QString &message) : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromUtf8(what()); }
};

// "<user configuration folder>/zorva/module.ini" (~/.config/zorva/module.ini on Linux).
QString defaultConfigurationPath();

// The machine's file, which the administrator of a desk writes for all its users:
// "<system configuration folder>/zorva/module.ini" (/etc/zorva/module.ini when installed under
// /usr).
QString systemConfigurationPath();

// The most a configuration file may hold.
constexpr qint64 kMaxConfigurationBytes = 1 << 20;

// Each entry from the user's file when it holds it, else from the machine's file, then the
// environment variable when it is set. A missing file gives nothing. A file that is there is
// used whole or not at all: throws ConfigurationError when it is no regular file (a FIFO, a
// folder, a device), cannot be read (permission denied, a link loop or a link to nothing),
// is over kMaxConfigurationBytes, is not UTF-8 text (UTF-16, binary), holds a line that is
// neither a [section], a NAME=value line nor a comment, names an entry that [database] does
// not have, or has one of its entries outside [database].
Configuration loadConfiguration(const QString &iniPath = defaultConfigurationPath(),
                                const QString &systemIniPath = systemConfigurationPath());

} // namespace data
