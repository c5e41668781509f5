#pragma once

// The module's configuration: the role password and the log-on parameters used only when the
// module ever logs on by itself. Read from the user's INI file, then the machine's, each entry
// overridden by its environment variable. Values are secrets: never log or show them.

#include <QString>

namespace data {

struct Configuration
{
    QString rolePassword; // [database] ROLE PASSWORD, env ZORVA_ROLE_PASSWORD
    QString serverName;   // [database] SERVER NAME,   env ZORVA_SERVER_NAME
    QString userName;     // [database] USER NAME,     env ZORVA_USER_NAME
    QString password;     // [database] PASSWORD,      env ZORVA_PASSWORD
};

// "<user configuration folder>/zorva/module.ini" (~/.config/zorva/module.ini on Linux).
QString defaultConfigurationPath();

// The machine's file, which the administrator of a desk writes for all its users:
// "<system configuration folder>/zorva/module.ini" (/etc/zorva/module.ini when installed under
// /usr).
QString systemConfigurationPath();

// Each entry from the user's file when it holds it, else from the machine's file (a missing
// file gives nothing), then the environment variable when it is set.
Configuration loadConfiguration(const QString &iniPath = defaultConfigurationPath(),
                                const QString &systemIniPath = systemConfigurationPath());

} // namespace data
