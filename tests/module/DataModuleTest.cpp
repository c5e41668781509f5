// The data module's own log-on (role, language parameters, company) and its configuration.
#include "ModuleFixture.h"

#include "data/Configuration.h"
#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/U_ZORVA.h"

#include "platform/ui/ControlTextLocalizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>

using namespace moduletest;

namespace {

// Runs with the module already started by ModuleFixture. Each test changes the parameters or the
// environment first and then opens Database1, so the log-on under test is the data module's own.
class LogOnTest : public ModuleFixture
{
protected:
    dbe::Database &database() { return *DataModule_Library->Database1; }

    // Logs on anew with the initial parameters, DEFAULT COMPANY replaced or removed.
    void logOnWithDefaultCompany(const std::optional<QString> &defaultCompany)
    {
        // Parameters take effect at a log-on, so the connection is closed first and opened anew at
        // the end.
        database().close();
        QStringList params = database().params();
        // Dropping the old entry first leaves at most one DEFAULT COMPANY: the appended one, or
        // none when nullopt is passed.
        params.removeIf([](const QString &p) { return p.startsWith("DEFAULT COMPANY="); });
        if (defaultCompany)
            params << "DEFAULT COMPANY=" + *defaultCompany;
        database().setParams(params);
        database().open();
    }

    // The query runs under the data module's alias, so it reads the settings of the session that
    // its log-on prepared, not those of the host's connection.
    QString nlsParameter(const QString &name)
    {
        dbe::Query query;
        query.setDatabaseName(TDataModule_Library::Alias);
        query.setSql(QStringLiteral("SELECT ZORVA.NLS_PARAMETER(:name) P FROM dual"));
        query.paramByName("name").setAsString(name);
        query.open();
        return query.field(0).asString();
    }
};

TEST_F(LogOnTest, InitialParamsComeFromTheConfigurationInOrder)
{
    const QStringList params = database().params();
    // Fatal, because the indexes up to 19 below need the full list.
    ASSERT_EQ(params.size(), 21);
    EXPECT_EQ(params.first(), "SERVER NAME=" + dbPath);
    EXPECT_EQ(params[1], "NET PROTOCOL=TNS");
    EXPECT_EQ(params[18], "USER NAME=ZORVA");
    // The fixture sets ZORVA_PASSWORD to an empty value; the entry keeps its place in the list,
    // with nothing after the '='.
    EXPECT_EQ(params[19], "PASSWORD=");
    EXPECT_EQ(params.last(), "DEFAULT COMPANY=1");
    EXPECT_EQ(database().databaseName(), "Data_Base");
    EXPECT_EQ(database().driverName(), "ORACLE");
}

struct CompanyCase
{
    const char *name;
    // nullopt leaves the entry out altogether, while an empty string keeps "DEFAULT COMPANY=" with
    // no value; the two are separate cases.
    std::optional<QString> defaultCompany;
    int company;
};

// The readable value is 2 and not 1, so that it cannot be mistaken for the fallback, which is 1 in
// the other three cases.
const CompanyCase kCompanyCases[] = {
    {"DEFAULT COMPANY read", "2", 2},
    {"missing", std::nullopt, 1},
    {"empty", "", 1},
    {"not a number", "dois", 1},
};

TEST_F(LogOnTest, AfterConnectEnablesTheRoleAndSetsLanguageAndCompany)
{
    for (const CompanyCase &c : kCompanyCases) {
        SCOPED_TRACE(c.name);
        // The cases share one module. After the first has set company 2, "missing" must bring it
        // back to 1, so a company left over from the previous log-on would show here.
        logOnWithDefaultCompany(c.defaultCompany);
        EXPECT_EQ(GetEmpresaAtual(), c.company);
        EXPECT_EQ(nlsParameter("NLS_TERRITORY"), "BRAZIL");
    }
}

TEST_F(LogOnTest, WrongRolePasswordFailsTheLogOnWithoutShowingIt)
{
    // The module has started with the right password by now, so this test relies on the role's
    // password being read at the log-on. Nothing needs restoring: the next fixture's SetUp sets
    // the variable again.
    qputenv("ZORVA_ROLE_PASSWORD", "wrong-one");
    try {
        database().open();
        FAIL() << "the log-on should fail";
    } catch (const std::exception &error) {
        // ORA-01979 is Oracle's error for a missing or invalid role password, which tells this
        // failure from one of the connection itself.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("ORA-01979")) << error.what();
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains("wrong-one")) << error.what();
    }
}

TEST_F(LogOnTest, RolePasswordThatWouldEndTheIdentifierIsRefusedWithoutShowingIt)
{
    // The double quote after the x would close a quoted identifier and leave the rest to be read
    // as SQL. "DROP" stands only in that rest, so finding it in the message would mean the value
    // had been copied there.
    qputenv("ZORVA_ROLE_PASSWORD", "x\"; DROP ROLE ZORVA_USER; --");
    try {
        database().open();
        FAIL() << "the log-on should fail";
    } catch (const std::exception &error) {
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains("DROP")) << error.what();
    }
}

// The environment variables of the configuration, restored after each test.
class ConfigurationTest : public ::testing::Test
{
protected:
    // The index of a name here is also the index of its old value in saved; TearDown pairs them
    // that way.
    static constexpr const char *kVariables[] = {"ZORVA_ROLE_PASSWORD", "ZORVA_SERVER_NAME",
                                                 "ZORVA_USER_NAME", "ZORVA_PASSWORD"};
    void SetUp() override
    {
        for (const char *name : kVariables) {
            // nullopt stands for a variable that was not set. It is kept apart from an empty value
            // because a variable that is set but empty still counts for the configuration.
            saved << (qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                      : std::nullopt);
            // Unset for the test, since a value from the developer's own environment would win
            // over the files written here.
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < saved.size(); ++i)
            saved[i] ? qputenv(kVariables[i], *saved[i]) : qunsetenv(kVariables[i]);
    }
    QList<std::optional<QByteArray>> saved;
    QTemporaryDir dir;
};

TEST_F(ConfigurationTest, ReadsTheFileAndLetsTheEnvironmentWin)
{
    const QString path = dir.filePath("module.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The quotes go and the comma stays: "r,1" is read as r,1.
    file.write("[database]\nROLE PASSWORD=\"r,1\"\nSERVER NAME=/data/zorva.db\n"
               "USER NAME=ZORVA\nPASSWORD=p1\n");
    // Closing flushes QFile's buffer, so that the loader finds the whole text.
    file.close();

    data::Configuration fromFile = data::loadConfiguration(path);
    EXPECT_EQ(fromFile.rolePassword, "r,1");
    EXPECT_EQ(fromFile.serverName, "/data/zorva.db");
    EXPECT_EQ(fromFile.userName, "ZORVA");
    EXPECT_EQ(fromFile.password, "p1");

    qputenv("ZORVA_PASSWORD", "from-env");
    EXPECT_EQ(data::loadConfiguration(path).password, "from-env");
    // A file that does not exist is no error: the environment still supplies its entries and the
    // others come out empty.
    EXPECT_EQ(data::loadConfiguration(dir.filePath("none.ini")).password, "from-env");
    EXPECT_EQ(data::loadConfiguration(dir.filePath("none.ini")).serverName, "");
}

// A desk's administrator writes the machine's file; a user's own file wins entry by entry, and
// the environment over both.
TEST_F(ConfigurationTest, TheUsersFileWinsOverTheMachinesEntryByEntry)
{
    // An ASSERT in a lambda returns from the lambda only. The file is closed, and so flushed, when
    // the QFile goes out of scope.
    auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    };
    const QString machine = dir.filePath("machine.ini");
    const QString user = dir.filePath("user.ini");
    write(machine, "[database]\nSERVER NAME=/srv/zorva/plant.db\nUSER NAME=ZORVA\n"
                   "ROLE PASSWORD=from-machine\n");
    // Covers the three ways two files can meet: SERVER NAME is absent here and comes from the
    // machine's file, USER NAME is replaced, and ROLE PASSWORD is present but empty.
    write(user, "[database]\nUSER NAME=ANA\nROLE PASSWORD=\n");

    // The user's file is the first argument and the machine's the second; PASSWORD stands in
    // neither and so is empty.
    const data::Configuration both = data::loadConfiguration(user, machine);
    EXPECT_EQ(both.serverName, "/srv/zorva/plant.db");
    EXPECT_EQ(both.userName, "ANA");
    EXPECT_EQ(both.rolePassword, "") << "an entry the user's file holds empty stays empty";
    EXPECT_EQ(both.password, "");

    const data::Configuration machineOnly =
        data::loadConfiguration(dir.filePath("none.ini"), machine);
    EXPECT_EQ(machineOnly.userName, "ZORVA");
    EXPECT_EQ(machineOnly.rolePassword, "from-machine");

    qputenv("ZORVA_SERVER_NAME", "postgresql://dbserver/zorva");
    EXPECT_EQ(data::loadConfiguration(user, machine).serverName, "postgresql://dbserver/zorva");
}

// A configuration file that is there but cannot be used is refused whole, with a message that
// names the file, the line where there is one, and what is wrong; never a value of the file.
TEST_F(ConfigurationTest, RefusesAFileItCannotUseNamingTheFileAndTheFault)
{
    // All cases put their faulty object at this one path, so each must be removed before the next
    // is made.
    const QString path = dir.filePath("module.ini");
    auto write = [&path](const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // s3cr3t is the value that must not turn up in a message; several cases carry it, one of them
    // on the very line that is at fault.
    const QByteArray good = "[database]\nSERVER NAME=/data/zorva.db\nPASSWORD=s3cr3t\n";
    const QString utf16 = QString::fromUtf8(good);
    // FF FE marks little-endian UTF-16, and utf16() gives the machine's own byte order, so the two
    // agree on a little-endian machine. Each code unit takes two bytes, hence size() * 2. With the
    // mark cut off by mid(2), every ASCII character still brings a zero byte, which is what the
    // "NUL bytes" case looks for.
    QByteArray bom16("\xFF\xFE");
    bom16.append(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    // Each text has one fault, and its line number counts from 1. "[Database]" differs from the
    // real section only in its capital, so section names are case-sensitive. The last case adds 1
    // << 20 = 1048576 semicolons to a good file: they form one long comment line, leaving the size
    // as the only fault.
    const struct
    {
        const char *name;
        // Creates the faulty object at path and returns false if that did not work, so that a
        // failed preparation is not taken for a refusal.
        std::function<bool()> make;
        QString problem;
    } cases[] = {
        {"a folder", [&] { return QDir().mkdir(path); }, path + ": it is a folder"},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         path + ": it is not a regular file but a FIFO"},
        {"a link loop",
         [&] {
             // The first link makes path point to b.ini, the second makes b.ini point back to
             // path. A link may be made before its target exists, so this order works.
             return QFile::link(dir.filePath("b.ini"), path) &&
                    QFile::link(path, dir.filePath("b.ini"));
         },
         path + ": its symbolic links go round in a circle"},
        {"a link to nothing", [&] { return QFile::link(dir.filePath("gone.ini"), path); },
         path + ": it is a symbolic link to " + dir.filePath("gone.ini") +
             ", which does not exist"},
        {"UTF-16 with its byte order mark", [&] { return write(bom16); },
         path + " is UTF-16 text; save it as UTF-8"},
        {"UTF-16 without one", [&] { return write(bom16.mid(2)); },
         path + " is not text: it holds NUL bytes"},
        {"Latin-1", [&] { return write("[database]\nSERVER NAME=/dados/produ\xE7\xE3o.db\n"); },
         path + ", line 2: not UTF-8 text"},
        {"garbage before [database]", [&] { return write("garbage\n" + good); },
         path + ", line 1: neither a [section], a NAME=value line nor a comment"},
        {"a password line without its '='",
         [&] { return write("[database]\nSERVER NAME=/data/zorva.db\nPASSWORD s3cr3t\n"); },
         path + ", line 3: neither a [section], a NAME=value line nor a comment"},
        {"a section not closed", [&] { return write("[database\nSERVER NAME=/data/zorva.db\n"); },
         path + ", line 1: a section is written [name]"},
        {"an entry [database] does not have",
         [&] { return write("[database]\nSERVERNAME=/data/zorva.db\n"); },
         path + ", line 2: [database] has no entry \"SERVERNAME\""},
        {"an entry outside [database]",
         [&] { return write("SERVER NAME=/data/zorva.db\n[database]\nPASSWORD=s3cr3t\n"); },
         path + ", line 1: SERVER NAME stands outside [database], where it is not read"},
        {"an entry in another section", [&] { return write("[Database]\nPASSWORD=s3cr3t\n"); },
         path + ", line 2: PASSWORD stands outside [database], where it is not read"},
        {"too large", [&] { return write(good + QByteArray(1 << 20, ';')); },
         path + ": it is larger than 1 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        for (const bool machines : {false, true}) { // the user's file, or the machine's
            try {
                // The other argument names a file that does not exist, which is no error, so the
                // fault can only come from path.
                machines ? data::loadConfiguration(dir.filePath("none.ini"), path)
                         : data::loadConfiguration(path, dir.filePath("none.ini"));
                // Not fatal, so that the loop goes on and the object at path is still removed.
                ADD_FAILURE() << "accepted";
            } catch (const data::ConfigurationError &error) {
                EXPECT_TRUE(error.message().contains(c.problem)) << error.what();
                EXPECT_FALSE(error.message().contains("s3cr3t")) << error.what();
            }
        }
        // A folder needs rmdir; QFile::remove takes the rest and removes a link itself, not its
        // target. isDir() is false for a looping or dangling link. b.ini exists only after the
        // link loop, and in the other cases its removal just returns false.
        QFileInfo(path).isDir() ? QDir().rmdir(path) : QFile::remove(path);
        QFile::remove(dir.filePath("b.ini"));
    }
}

// What the INI layout allows is read as before: comments, blank lines, CRLF line ends, UTF-8's
// byte order mark, other sections with other entries, quoted values and values continued on the
// next line.
TEST_F(ConfigurationTest, ReadsEveryFormTheLayoutAllows)
{
    const QString path = dir.filePath("module.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF; the desk's configuration\r\n\r\n# database\r\n[database] ; main\r\n"
               "  SERVER NAME = /data/zorva.db\r\nUSER%20NAME=ANA\r\nPASSWORD=\"p;1\"\r\n"
               "ROLE PASSWORD=r\\\r\n  2\r\n[other]\r\nANYTHING=1\r\n");
    file.close();
    const data::Configuration read = data::loadConfiguration(path, dir.filePath("none.ini"));
    EXPECT_EQ(read.serverName, "/data/zorva.db");
    EXPECT_EQ(read.userName, "ANA");
    EXPECT_EQ(read.password, "p;1");
    // The backslash and the line end after it vanish, but the two blanks that open the next line
    // stay.
    EXPECT_EQ(read.rolePassword, "r  2");
    EXPECT_EQ(read.serverNameOrigin, path + ", line 5");
    // Set but empty is still set, so the origin becomes the variable's name and no longer a line
    // of the file.
    qputenv("ZORVA_SERVER_NAME", "");
    EXPECT_EQ(data::loadConfiguration(path, dir.filePath("none.ini")).serverNameOrigin,
              "ZORVA_SERVER_NAME");
}

// The module starts whatever its configuration holds: a file it cannot use fails the log-on of
// its own, the only use it has for it, with the file's fault.
TEST_F(ConfigurationTest, AFileTheModuleCannotUseFailsItsOwnLogOnNotItsStart)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("config/zorva"));
    QFile ini(dir.filePath("config/zorva/module.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("garbage\n[database]\nSERVER NAME=/data/zorva.db\n");
    ini.close();
    // qgetenv returns a null array for an unset variable and an empty one for an empty value;
    // isNull() below uses this to choose between unsetting and restoring.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    std::unique_ptr<TDataModule_Library> module;
    // EXPECT and not ASSERT: a fatal failure would return before XDG_CONFIG_HOME is restored. The
    // null pointer is caught by the ASSERT after that.
    EXPECT_NO_THROW(module = std::make_unique<TDataModule_Library>());
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    ASSERT_TRUE(module);
    try {
        // XDG_CONFIG_HOME has its old value again by now, yet the error must name the temporary
        // file, so the constructor has to settle which file applies.
        module->Database1->open();
        ADD_FAILURE() << "logged on";
    } catch (const data::ConfigurationError &error) {
        EXPECT_TRUE(
            error.message().contains(dir.filePath("config/zorva/module.ini") + ", line 1: neither"))
            << error.what();
    }
    EXPECT_FALSE(module->Database1->isConnected());
}

} // namespace

// The control-text file beside the executable: loaded with the language of index 1 when it is
// there; without it the controls keep their built-in texts and nothing is shown.
TEST(TranslationFileTest, LoadedBesideTheExecutableWithLanguageIndexOne)
{
    const QString fileName =
        QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
    // The first half needs the file to be absent, and QFile::copy does not overwrite an existing
    // one.
    ASSERT_FALSE(QFile::exists(fileName)) << "left from another run: " << qPrintable(fileName);
    const QString sample = qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR") +
                           QStringLiteral("/platform/ui/traducaodevexpress.sample.ini");
    {
        // The file is looked for when the data module is constructed, so each half builds its own
        // after the file's state is set.
        const TDataModule_Library without;
        EXPECT_FALSE(without.cxLocalizer->isActive());
        EXPECT_EQ(without.cxLocalizer->text(QStringLiteral("DateEdit.Today")), "Today");
    }
    ASSERT_TRUE(QFile::copy(sample, fileName));
    {
        const TDataModule_Library with;
        EXPECT_TRUE(with.cxLocalizer->isActive());
        EXPECT_EQ(with.cxLocalizer->languageIndex(), 1);
        EXPECT_EQ(with.cxLocalizer->text(QStringLiteral("DateEdit.Today")), "Hoje");
    }
    // The checks above this are non-fatal, so the removal is reached even when they fail and the
    // next run starts without the file.
    QFile::remove(fileName);
}
