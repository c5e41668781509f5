#include "data/Configuration.h"

#include <QSettings>
#include <QStandardPaths>

namespace data {

QString defaultConfigurationPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zorva/module.ini");
}

Configuration loadConfiguration(const QString &iniPath)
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
    const QSettings file(iniPath, QSettings::IniFormat);
    for (const Entry &entry : entries) {
        // An unquoted value with commas reads as a list; join it back to the text written.
        const QVariant value = file.value(QLatin1String(entry.key));
        configuration.*entry.member = value.typeId() == QMetaType::QStringList
                                          ? value.toStringList().join(QLatin1Char(','))
                                          : value.toString();
        if (qEnvironmentVariableIsSet(entry.environment))
            configuration.*entry.member = qEnvironmentVariable(entry.environment);
    }
    return configuration;
}

} // namespace data
