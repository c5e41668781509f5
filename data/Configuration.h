#pragma once

// The module's configuration: the role password and the log-on parameters used only when the
// module ever logs on by itself. Read from an INI file in the user's configuration folder,
// each entry overridden by its environment variable. Values are secrets: never log or show them.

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

// Reads the file (a missing file gives empty entries), then applies the environment.
Configuration loadConfiguration(const QString &iniPath = defaultConfigurationPath());

} // namespace data
