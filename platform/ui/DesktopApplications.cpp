/*
 * Finds the program that opens a file and builds its command line. defaultApplicationFor takes the
 * file's MIME type, reads the desktop entries and the association files, and walks the candidates
 * in order of precedence. Each candidate id is looked up among the entries, and installed() either
 * turns the entry into a ready command or rejects it, in which case the walk goes on. No result is
 * kept here between calls, so a changed file or environment variable counts from the next call.
 */
#include "DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>
#include <optional>
#include <vector>

namespace ui {

namespace {

// Sections of an ini-style file (mimeapps.list, a desktop entry), each a list of key=value.
using IniFile = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened gives an empty result, just like an empty file, so callers can pass
// paths that may not exist.
IniFile readIni(const QString &path)
{
    IniFile sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The first value of a repeated key stays: "a=1" followed by "a=2" keeps 1. Only the first
        // '=' splits, so "Exec=app --x=1" keeps "app --x=1" whole. Lines without '=' or with
        // nothing before it are dropped, and keys above the first header land in a section with an
        // empty name.
        if (equals > 0 && !sections[section].contains(line.left(equals).trimmed()))
            sections[section].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return sections;
}

// Splits a ';' list and drops blank items: "a.desktop; ;b.desktop;" gives two ids, with no empty
// one for the closing ';'.
QStringList listValue(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

// An empty variable counts as unset. Empty parts are skipped, so "/a::/b" gives two folders, and
// an empty fallback gives an empty list.
QStringList folders(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString folder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? fallback : value;
}

// The user's own folder comes first. desktopEntries depends on this order to let a user's entry
// replace a system one with the same id.
QStringList applicationFolders()
{
    QStringList result;
    for (const QString &data :
         QStringList{folder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))} +
             folders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        result << data + QStringLiteral("/applications");
    return result;
}

// The association files, most important first.
QStringList associationFiles()
{
    // For XDG_CURRENT_DESKTOP "A:B" each folder yields a-mimeapps.list, b-mimeapps.list and then
    // the plain mimeapps.list, so the desktop's own choices are met before the general ones.
    QStringList desktops;
    for (const QString &desktop : folders("XDG_CURRENT_DESKTOP", QString()))
        desktops << desktop.toLower();
    const auto named = [&](const QString &dir) {
        QStringList files;
        for (const QString &desktop : desktops)
            files << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        return files << dir + QStringLiteral("/mimeapps.list");
    };
    QStringList files;
    for (const QString &config :
         QStringList{folder("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))} +
             folders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        files << named(config);
    for (const QString &applications : applicationFolders())
        files << named(applications) << applications + QStringLiteral("/defaults.list");
    return files;
}

// The keys of one entry that decide whether it can be used and for which types. exec is kept as
// written; its codes are filled in only once a file is known.
struct Entry
{
    QString file;
    QStringList mimeTypes;
    QString exec;
    QString tryExec;
    bool hidden = false;
};

// Every desktop entry by its id (its path below an applications folder, '/' as '-'); the first
// folder that has an id wins. In the order found.
std::vector<std::pair<QString, Entry>> desktopEntries()
{
    std::vector<std::pair<QString, Entry>> entries;
    QSet<QString> seen;
    for (const QString &applications : applicationFolders()) {
        QStringList files;
        QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // QDirIterator promises no order. Sorting keeps the result repeatable where the first
        // entry that declares a type wins.
        files.sort();
        for (const QString &file : files) {
            // For example, sub/viewer.desktop below the applications folder becomes
            // "sub-viewer.desktop", the form in which association files name it.
            const QString id = QDir(applications)
                                   .relativeFilePath(file)
                                   .replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            // The id is taken before the contents are looked at, so an entry with Hidden=true in
            // an earlier folder also masks the entries with that id in later folders.
            seen.insert(id);
            const QHash<QString, QString> keys =
                readIni(file).value(QStringLiteral("Desktop Entry"));
            entries.push_back(
                {id,
                 {file, listValue(keys.value(QStringLiteral("MimeType"))),
                  keys.value(QStringLiteral("Exec")), keys.value(QStringLiteral("TryExec")),
                  keys.value(QStringLiteral("Hidden")) == QLatin1String("true")}});
        }
    }
    return entries;
}

// Gives the path of a program that can be run, or an empty string. An absolute path is checked as
// it stands; another name is searched for on PATH.
QString executable(const QString &program)
{
    if (program.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

// The Exec line split into its words: blanks separate them outside double quotes; inside them a
// backslash keeps the next character.
QStringList execWords(const QString &exec)
{
    QStringList words;
    QString word;
    // `any` records that the current word had a quote, so that "" counts as a word although it has
    // no characters.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // This test comes before the one for quotes, so \" inside quotes adds a quote character
        // and does not end the quoted part. Outside quotes a backslash is an ordinary character.
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to store it, so it is stored here, also when its quote
    // was never closed.
    if (any || !word.isEmpty())
        words << word;
    return words;
}

// The Exec line's words with its field codes filled in for one file: %f and %F the path, %u and
// %U its URL, %% a percent sign; the other codes go. Without a file code the path comes last.
QStringList commandFor(const QString &exec, const QString &path)
{
    QStringList result;
    bool fileGiven = false;
    for (const QString &word : execWords(exec)) {
        if (word == QLatin1String("%F") || word == QLatin1String("%U") ||
            word == QLatin1String("%f") || word == QLatin1String("%u")) {
            result << (word.endsWith(QLatin1Char('f'), Qt::CaseInsensitive)
                           ? path
                           : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
            fileGiven = true;
            continue;
        }
        QString filled;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A percent sign at the end of a word has no code after it and is kept as it is.
            if (word[i] != QLatin1Char('%') || i + 1 == word.size()) {
                filled += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == QLatin1Char('%')) {
                filled += code;
            } else if (code == QLatin1Char('f') || code == QLatin1Char('F')) {
                filled += path;
                fileGiven = true;
            } else if (code == QLatin1Char('u') || code == QLatin1Char('U')) {
                filled += QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
                fileGiven = true;
            }
        }
        // A word such as "%i" is empty once its code is dropped, and must not reach the program as
        // an empty argument.
        if (!filled.isEmpty())
            result << filled;
    }
    // "viewer --new" thus becomes viewer, --new and the path.
    if (!fileGiven)
        result << path;
    return result;
}

// The entry's command for the file when it is installed.
std::optional<DesktopApplication> installed(const Entry &entry, const QString &path)
{
    if (entry.hidden || entry.exec.isEmpty())
        return std::nullopt;
    if (!entry.tryExec.isEmpty() && executable(entry.tryExec).isEmpty())
        return std::nullopt;
    QStringList command = commandFor(entry.exec, path);
    // value(0) of an empty list is an empty string, which executable rejects, so removeFirst below
    // runs only when there is a word to remove.
    const QString program = executable(command.value(0));
    if (program.isEmpty())
        return std::nullopt;
    command.removeFirst();
    return DesktopApplication{entry.file, program, command};
}

} // namespace

DesktopApplication defaultApplicationFor(const QString &path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    const auto entries = desktopEntries();
    // Ids are unique in entries, so the first match decides. An unknown id and an entry that is
    // not installed both give nullopt, and the caller tries the next id.
    const auto find = [&](const QString &id) -> std::optional<DesktopApplication> {
        for (const auto &[entryId, entry] : entries)
            if (entryId == id)
                return installed(entry, path);
        return std::nullopt;
    };

    // Read once into a list because the files are walked twice, first for the defaults and then
    // for the added associations.
    QList<IniFile> associations;
    for (const QString &file : associationFiles())
        associations << readIni(file);
    // The defaults first, then what the files add, then what the entries themselves declare.
    for (const IniFile &file : associations)
        for (const QString &id :
             listValue(file.value(QStringLiteral("Default Applications")).value(type)))
            if (const auto application = find(id))
                return *application;
    // The set grows file by file, so a removal affects additions in the same file and in less
    // important ones. An addition in a more important file has been tried before the removal is
    // read.
    QSet<QString> removed;
    for (const IniFile &file : associations) {
        for (const QString &id :
             listValue(file.value(QStringLiteral("Removed Associations")).value(type)))
            removed.insert(id);
        for (const QString &id :
             listValue(file.value(QStringLiteral("Added Associations")).value(type)))
            if (!removed.contains(id))
                if (const auto application = find(id))
                    return *application;
    }
    // By now the set holds the removals of all the files. The type must match by its exact name.
    for (const auto &[id, entry] : entries)
        if (!removed.contains(id) && entry.mimeTypes.contains(type))
            if (const auto application = installed(entry, path))
                return *application;
    // An empty desktopFile makes isValid() false, which is how the caller learns that nothing was
    // found.
    return {};
}

} // namespace ui
