#include "data/Configuration.h"

#include <QSettings>
#include <QStandardPaths>

namespace data {

QString defaultConfigurationPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zorva/module.ini");
}

QString systemConfigurationPath()
{
    return QStringLiteral(ZORVA_SYSCONFDIR "/zorva/module.ini");
}

Configuration loadConfiguration(const QString &iniPath, const QString &systemIniPath)
{
    struct Entry
    {
        QString Configuration::*member;
        const char *key;
        const char *environment;
    };
    static const Entry entries[] = {
        {&Configuration::rolePassword, "database/ROLE PASSWORD", "ZORVA_ROLE_PASSWORD"},
        {&Configuration::serverName, "database/SERVER NAME", "ZORVA_SERVER_NAME"},
        {&Configuration::userName, "database/USER NAME", "ZORVA_USER_NAME"},
        {&Configuration::password, "database/PASSWORD", "ZORVA_PASSWORD"},
    };

    Configuration configuration;
    const QSettings user(iniPath, QSettings::IniFormat);
    const QSettings system(systemIniPath, QSettings::IniFormat);
    for (const Entry &entry : entries) {
        const QLatin1String key(entry.key);
        const QVariant value = user.contains(key) ? user.value(key) : system.value(key);
        // An unquoted value with commas reads as a list; join it back to the text written.
        configuration.*entry.member = value.typeId() == QMetaType::QStringList
                                          ? value.toStringList().join(QLatin1Char(','))
                                          : value.toString();
        if (qEnvironmentVariableIsSet(entry.environment))
            configuration.*entry.member = qEnvironmentVariable(entry.environment);
    }
    return configuration;
}

} // namespace data
