// The desktop's default application for a spreadsheet, found in a desktop of the test's own
// (XDG folders in a temporary folder), and "open this document" of the Qt services, which says
// no when no program would open the file instead of trusting an opener that always starts.
#include "ui/DesktopApplications.h"
#include "ui/DialogServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The type that .xlsx names have in the shared MIME database. The tests write it into MimeType
// lines and mimeapps.list files, so it has to equal the type looked up for planilha.xlsx.
const char *const kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// XDG folders, PATH and a spreadsheet of a desktop of the test's own, restored afterwards.
class Desktop
{
public:
    Desktop()
    {
        // Saved before the first qputenv, or the test's own values would be restored. qgetenv
        // gives a null array for an unset variable, and the destructor relies on that to tell
        // unset from empty.
        for (const char *name : kVariables)
            m_saved.append({name, qgetenv(name)});
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path("etc")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("share")));
        // This name, in lower case, is the prefix of the desktop's own list: "Test" makes
        // test-mimeapps.list count.
        qputenv("XDG_CURRENT_DESKTOP", "Test");
        // The test's bin folder comes first, so a program written there, such as a fake xdg-open,
        // is found before a system one of the same name.
        qputenv("PATH", QFile::encodeName(path("bin")) + ":/usr/bin:/bin");
        // Opening a file for writing does not create its folder, so the folders must exist before
        // write() is used.
        for (const char *dir : {"config", "etc", "data/applications", "share/applications", "bin"})
            QDir().mkpath(path(dir));
        // The system's file types, which are looked up in the data folders too.
        QFile::link(QStringLiteral("/usr/share/mime"), path("share/mime"));
        write("planilha.xlsx", "PK\x03\x04 not really a workbook");
    }
    // Runs before m_dir is destroyed, so the environment stops pointing into the temporary folder
    // before that folder is removed. A null value means the variable was unset, and it is unset
    // again rather than left empty.
    ~Desktop()
    {
        for (const auto &[name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString file() const { return path(QStringLiteral("planilha.xlsx")); }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open
    // therefore ends this call but not its caller.
    void write(const QString &name, const QByteArray &text) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A program in the PATH that writes its arguments, one a line, to "<name>.ran" and exits
    // with `exitCode`.
    void program(const QString &name, int exitCode = 0) const
    {
        // QString::arg replaces only %1 and %2 here; the %s is left for the shell's printf, which
        // repeats its format for each argument. program("calc") thus writes its arguments to
        // calc.ran in the temporary folder.
        write(QStringLiteral("bin/") + name,
              QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                  .arg(path(name + QStringLiteral(".ran")))
                  .arg(exitCode)
                  .toUtf8());
        // Without the owner's execute bit the script could not be started as a program.
        QFile::setPermissions(path(QStringLiteral("bin/") + name),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A desktop entry in share/applications.
    void entry(const QString &id, const QString &lines) const
    {
        write(QStringLiteral("share/applications/") + id,
              ("[Desktop Entry]\nType=Application\nName=" + id + "\n" + lines + "\n").toUtf8());
    }
    // The list is empty when the program has not run, as its .ran file does not exist. A run
    // without arguments gives an empty list too, since its single blank line is skipped.
    QStringList ran(const QString &name) const
    {
        QFile f(path(name + QStringLiteral(".ran")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    // Each variable the constructor changes has to be listed here, or its test value would outlive
    // the Desktop.
    static constexpr const char *kVariables[] = {"XDG_CONFIG_HOME",     "XDG_CONFIG_DIRS",
                                                 "XDG_DATA_HOME",       "XDG_DATA_DIRS",
                                                 "XDG_CURRENT_DESKTOP", "PATH"};
    QTemporaryDir m_dir;
    QList<std::pair<const char *, QByteArray>> m_saved;
};

// The type stands second, after text/plain, so the lookup has to search the list. The closing
// newline lets a caller append its next key, such as "Exec=calc %f", as a line of its own.
QString declares()
{
    return QStringLiteral("MimeType=text/plain;%1;\n").arg(QLatin1String(kXlsxType));
}

TEST(DesktopApplications, TheDefaultApplicationOfTheFilesType)
{
    const struct
    {
        const char *name;
        std::function<void(Desktop &)> setUp;
        QString entry;         // the desktop file found, empty for none
        QStringList arguments; // its command's arguments; {file}/{url} stand for the file
    } cases[] = {
        {"no application", [](Desktop &) {}, {}, {}},
        {"an entry declaring the type",
         [](Desktop &d) {
             d.program("calc");
             // %U takes URLs, so the file is expected as a file: URL after the fixed argument
             // --view.
             d.entry("calc.desktop", declares() + "Exec=calc --view %U");
         },
         "calc.desktop",
         {"--view", "{url}"}},
        {"the default before an entry declaring the type",
         [](Desktop &d) {
             d.program("calc");
             d.program("outra");
             d.entry("calc.desktop", declares() + "Exec=calc %f");
             d.entry("outra.desktop", declares() + "Exec=outra %f");
             // Both entries declare the type and both programs exist, so it is this line that
             // decides for outra.
             d.write("config/mimeapps.list",
                     QByteArray("[Default Applications]\n") + kXlsxType + "=outra.desktop\n");
         },
         "outra.desktop",
         {"{file}"}},
        {"a default not installed is passed over",
         [](Desktop &d) {
             d.program("calc");
             // With no MimeType, the entry is tied to the type by the list alone. With no field
             // code in Exec, the file's path is still expected as the argument.
             d.entry("calc.desktop", "Exec=calc");
             // No entry named sumiu.desktop is written, so the search moves on to the second name
             // in the list.
             d.write("etc/mimeapps.list", QByteArray("[Default Applications]\n") + kXlsxType +
                                              "=sumiu.desktop;calc.desktop;\n");
         },
         "calc.desktop",
         {"{file}"}},
        {"the desktop's own list first",
         [](Desktop &d) {
             d.program("calc");
             d.program("outra");
             d.entry("calc.desktop", "Exec=calc %f");
             d.entry("outra.desktop", "Exec=outra %f");
             d.write("config/mimeapps.list",
                     QByteArray("[Default Applications]\n") + kXlsxType + "=calc.desktop\n");
             // Both lists lie in the same folder and name different defaults; the one with the
             // desktop's prefix wins.
             d.write("config/test-mimeapps.list",
                     QByteArray("[Default Applications]\n") + kXlsxType + "=outra.desktop\n");
         },
         "outra.desktop",
         {"{file}"}},
        {"an added association",
         [](Desktop &d) {
             d.program("calc");
             // Quotes keep "--title=Planilha 100%%" one argument despite its space, and %% stands
             // for a single percent sign, so the program gets "--title=Planilha 100%".
             d.entry("calc.desktop", "Exec=\"calc\" \"--title=Planilha 100%%\" %f");
             d.write("data/applications/mimeapps.list",
                     QByteArray("[Added Associations]\n") + kXlsxType + "=calc.desktop;\n");
         },
         "calc.desktop",
         {"--title=Planilha 100%", "{file}"}},
        {"a removed association",
         [](Desktop &d) {
             d.program("calc");
             d.entry("calc.desktop", declares() + "Exec=calc %f");
             // The removal outweighs the entry's own MimeType line, which leaves no application.
             d.write("config/mimeapps.list",
                     QByteArray("[Removed Associations]\n") + kXlsxType + "=calc.desktop\n");
         },
         {},
         {}},
        {"its program is missing",
         [](Desktop &d) { d.entry("calc.desktop", declares() + "Exec=calc-que-nao-ha %f"); },
         {},
         {}},
        {"its TryExec is missing",
         [](Desktop &d) {
             d.program("calc");
             // The program in Exec exists, so the missing TryExec is what rules the entry out.
             d.entry("calc.desktop", declares() + "TryExec=calc-que-nao-ha\nExec=calc %f");
         },
         {},
         {}},
        {"hidden",
         [](Desktop &d) {
             d.program("calc");
             d.entry("calc.desktop", declares() + "Hidden=true\nExec=calc %f");
         },
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and destroyed at the end of the pass, so neither entries nor
        // variables carry over to the next one.
        Desktop desktop;
        c.setUp(desktop);
        const ui::DesktopApplication found = ui::defaultApplicationFor(desktop.file());
        if (c.entry.isEmpty()) {
            EXPECT_FALSE(found.isValid()) << found.desktopFile.toStdString();
            continue;
        }
        EXPECT_EQ(QFileInfo(found.desktopFile).fileName().toStdString(), c.entry.toStdString());
        // The program is expected as a full path. It is derived from the entry's name,
        // calc.desktop giving bin/calc, so a case must name its program after its entry.
        EXPECT_EQ(found.program.toStdString(),
                  desktop.path(QStringLiteral("bin/") + QFileInfo(found.desktopFile).baseName())
                      .toStdString());
        QStringList expected;
        // The placeholders are filled in here because the temporary folder's path is known only
        // once the Desktop exists.
        for (const QString &argument : c.arguments)
            expected << QString(argument)
                            .replace(QStringLiteral("{file}"), desktop.file())
                            .replace(QStringLiteral("{url}"),
                                     QUrl::fromLocalFile(desktop.file()).toString());
        EXPECT_EQ(found.arguments.join(" | ").toStdString(), expected.join(" | ").toStdString());
    }
}

// "Open this document" starts the default application on the file, and says no, without
// starting anything, where there is none, even with an opener (xdg-open) that would start and
// report success before failing to find a program.
TEST(DesktopApplications, OpeningADocumentNeedsAProgramForIt)
{
    Desktop desktop;
    desktop.program("xdg-open", 3);
    EXPECT_FALSE(ui::DialogServices::instance().openDocument(desktop.file()));
    // A program started by mistake runs as a separate process; the wait gives it time to write its
    // .ran file before the check.
    QTest::qWait(300);
    EXPECT_TRUE(desktop.ran("xdg-open").isEmpty()) << "nothing started";

    desktop.program("calc");
    desktop.entry("calc.desktop", declares() + "Exec=calc %f");
    EXPECT_TRUE(ui::DialogServices::instance().openDocument(desktop.file()));
    QStringList ran;
    // Waits at most 100 times 20 ms, about two seconds, and stops as soon as the arguments appear.
    for (int i = 0; i < 100 && ran.isEmpty(); ++i) {
        QTest::qWait(20);
        ran = desktop.ran("calc");
    }
    EXPECT_EQ(ran, QStringList{desktop.file()});
}

} // namespace
