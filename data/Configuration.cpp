// The module's configuration files: checked whole, then read.
#include "data/Configuration.h"

#include "platform/io/InputFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace data {

namespace {

struct Entry
{
    QString Configuration::*member;
    const char *name; // under [database]
    const char *environment;
};

const Entry kEntries[] = {
    {&Configuration::rolePassword, "ROLE PASSWORD", "ZORVA_ROLE_PASSWORD"},
    {&Configuration::serverName, "SERVER NAME", "ZORVA_SERVER_NAME"},
    {&Configuration::userName, "USER NAME", "ZORVA_USER_NAME"},
    {&Configuration::password, "PASSWORD", "ZORVA_PASSWORD"},
};

const QString kSection = QStringLiteral("database");

bool isEntryName(const QString &name)
{
    for (const Entry &entry : kEntries)
        if (name == QLatin1String(entry.name))
            return true;
    return false;
}

QString entryNames()
{
    QStringList names;
    for (const Entry &entry : kEntries)
        names << QLatin1String(entry.name);
    return names.join(QStringLiteral(", "));
}

// A name as the INI reader reads it: blanks around it dropped, %XX escapes decoded.
QString iniName(const QString &written)
{
    return QUrl::fromPercentEncoding(written.trimmed().toUtf8());
}

// A line's text ends in a backslash that escapes the line's end: the value goes on on the next
// line.
bool continues(const QString &text)
{
    qsizetype backslashes = 0;
    for (qsizetype i = text.size() - 1; i >= 0 && text[i] == QLatin1Char('\\'); --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

// One configuration file that is there: its text, and the line of each entry of [database] it
// holds (the last, as the INI reader keeps the last).
class FileCheck
{
public:
    explicit FileCheck(const QString &path) : m_path(path), m_shown(QDir::toNativeSeparators(path))
    {}

    // False when there is no file under the name; throws ConfigurationError for a file that
    // cannot be used.
    bool run()
    {
        QByteArray bytes;
        try {
            bytes = io::readRegularFile(m_path, kMaxConfigurationBytes);
        } catch (const io::ReadError &error) {
            if (error.errorNumber() != ENOENT)
                throw ConfigurationError(error.message());
            struct stat st;
            if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0)
                return false; // no file: nothing configured here
            throw ConfigurationError(
                QStringLiteral("cannot read %1: it is a symbolic link to %2, which does not exist")
                    .arg(m_shown, QDir::toNativeSeparators(QFile::symLinkTarget(m_path))));
        }
        checkText(bytes);
        return true;
    }

    int lineOf(const QString &name) const { return m_lines.value(name); }
    QString path() const { return m_path; }
    QString shown() const { return m_shown; }

private:
    [[noreturn]] void refuse(const QString &problem) const
    {
        throw ConfigurationError(
            QStringLiteral("the configuration file %1 %2").arg(m_shown, problem));
    }
    [[noreturn]] void refuseLine(int line, const QString &problem) const
    {
        throw ConfigurationError(QStringLiteral("the configuration file %1, line %2: %3")
                                     .arg(m_shown)
                                     .arg(line)
                                     .arg(problem));
    }

    void checkText(QByteArray bytes)
    {
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
            refuse(QStringLiteral("is UTF-16 text; save it as UTF-8"));
        if (bytes.contains('\0'))
            refuse(QStringLiteral("is not text: it holds NUL bytes (UTF-16 without a byte order "
                                  "mark, or a binary file)"));
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3); // UTF-8's byte order mark, which the INI reader skips too
        const QList<QByteArray> lines = bytes.split('\n');
        QString section;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int number = int(i + 1);
            const QString text = decoded(lines[i], number).trimmed();
            if (text.isEmpty() || text.startsWith(QLatin1Char(';')) ||
                text.startsWith(QLatin1Char('#')))
                continue;
            if (text.startsWith(QLatin1Char('['))) {
                const qsizetype close = text.indexOf(QLatin1Char(']'));
                const QString after = close < 0 ? QString() : text.mid(close + 1).trimmed();
                if (close < 0 || (!after.isEmpty() && !after.startsWith(QLatin1Char(';'))))
                    refuseLine(number, QStringLiteral("a section is written [name]"));
                section = iniName(text.mid(1, close - 1));
                continue;
            }
            const qsizetype eq = text.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? QString() : iniName(text.left(eq));
            if (name.isEmpty())
                refuseLine(number, QStringLiteral("neither a [section], a NAME=value line nor a "
                                                  "comment"));
            if (section == kSection && !isEntryName(name))
                refuseLine(number,
                           QStringLiteral("[database] has no entry \"%1\" (its entries: %2)")
                               .arg(name, entryNames()));
            if (section != kSection && isEntryName(name))
                refuseLine(
                    number,
                    QStringLiteral("%1 stands outside [database], where it is not read").arg(name));
            if (section == kSection)
                m_lines.insert(name, number);
            // A value that goes on on the next lines takes them whole.
            for (QString value = text; continues(value) && i + 1 < lines.size();) {
                ++i;
                value = decoded(lines[i], int(i + 1)).trimmed();
            }
        }
    }

    QString decoded(const QByteArray &line, int number) const
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(line);
        if (utf8.hasError())
            refuseLine(number, QStringLiteral("not UTF-8 text"));
        return text;
    }

    QString m_path;
    QString m_shown;
    QHash<QString, int> m_lines;
};

} // namespace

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
    // Each file is checked whole before the INI reader reads it: the reader itself would wait
    // for ever on a FIFO, and skips what it cannot read without a word.
    struct File
    {
        FileCheck check;
        std::optional<QSettings> settings;
    };
    File files[] = {{FileCheck(iniPath), {}}, {FileCheck(systemIniPath), {}}};
    for (File &file : files) {
        if (!file.check.run())
            continue;
        file.settings.emplace(file.check.path(), QSettings::IniFormat);
        if (file.settings->status() != QSettings::NoError)
            throw ConfigurationError(
                QStringLiteral("the configuration file %1 cannot be read as an INI file")
                    .arg(file.check.shown()));
    }

    Configuration configuration;
    for (const Entry &entry : kEntries) {
        const QString name = QLatin1String(entry.name);
        const QString key = kSection + QLatin1Char('/') + name;
        QString origin;
        for (const File &file : files) { // the user's file first
            if (!file.settings || !file.settings->contains(key))
                continue;
            const QVariant value = file.settings->value(key);
            // An unquoted value with commas reads as a list; join it back to the text written.
            configuration.*entry.member = value.typeId() == QMetaType::QStringList
                                              ? value.toStringList().join(QLatin1Char(','))
                                              : value.toString();
            origin =
                QStringLiteral("%1, line %2").arg(file.check.shown()).arg(file.check.lineOf(name));
            break;
        }
        if (qEnvironmentVariableIsSet(entry.environment)) {
            configuration.*entry.member = qEnvironmentVariable(entry.environment);
            origin = QLatin1String(entry.environment);
        }
        if (entry.member == &Configuration::serverName)
            configuration.serverNameOrigin = origin;
    }
    return configuration;
}

} // namespace data
