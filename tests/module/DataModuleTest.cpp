// The data module's own log-on (role, language parameters, company) and its configuration.
#include "ModuleFixture.h"

#include "data/Configuration.h"
#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/U_ZORVA.h"

#include "platform/ui/ControlTextLocalizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace moduletest;

namespace {

class LogOnTest : public ModuleFixture
{
protected:
    dbe::Database &database() { return *DataModule_Library->Database1; }

    // Logs on anew with the initial parameters, DEFAULT COMPANY replaced or removed.
    void logOnWithDefaultCompany(const std::optional<QString> &defaultCompany)
    {
        database().close();
        QStringList params = database().params();
        params.removeIf([](const QString &p) { return p.startsWith("DEFAULT COMPANY="); });
        if (defaultCompany)
            params << "DEFAULT COMPANY=" + *defaultCompany;
        database().setParams(params);
        database().open();
    }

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
    ASSERT_EQ(params.size(), 21);
    EXPECT_EQ(params.first(), "SERVER NAME=" + dbPath);
    EXPECT_EQ(params[1], "NET PROTOCOL=TNS");
    EXPECT_EQ(params[18], "USER NAME=ZORVA");
    EXPECT_EQ(params[19], "PASSWORD=");
    EXPECT_EQ(params.last(), "DEFAULT COMPANY=1");
    EXPECT_EQ(database().databaseName(), "Data_Base");
    EXPECT_EQ(database().driverName(), "ORACLE");
}

struct CompanyCase
{
    const char *name;
    std::optional<QString> defaultCompany;
    int company;
};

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
        logOnWithDefaultCompany(c.defaultCompany);
        EXPECT_EQ(GetEmpresaAtual(), c.company);
        EXPECT_EQ(nlsParameter("NLS_TERRITORY"), "BRAZIL");
    }
}

TEST_F(LogOnTest, WrongRolePasswordFailsTheLogOnWithoutShowingIt)
{
    qputenv("ZORVA_ROLE_PASSWORD", "wrong-one");
    try {
        database().open();
        FAIL() << "the log-on should fail";
    } catch (const std::exception &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("ORA-01979")) << error.what();
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains("wrong-one")) << error.what();
    }
}

TEST_F(LogOnTest, RolePasswordThatWouldEndTheIdentifierIsRefusedWithoutShowingIt)
{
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
    static constexpr const char *kVariables[] = {"ZORVA_ROLE_PASSWORD", "ZORVA_SERVER_NAME",
                                                 "ZORVA_USER_NAME", "ZORVA_PASSWORD"};
    void SetUp() override
    {
        for (const char *name : kVariables) {
            saved << (qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                      : std::nullopt);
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
    file.write("[database]\nROLE PASSWORD=\"r,1\"\nSERVER NAME=/data/zorva.db\n"
               "USER NAME=ZORVA\nPASSWORD=p1\n");
    file.close();

    data::Configuration fromFile = data::loadConfiguration(path);
    EXPECT_EQ(fromFile.rolePassword, "r,1");
    EXPECT_EQ(fromFile.serverName, "/data/zorva.db");
    EXPECT_EQ(fromFile.userName, "ZORVA");
    EXPECT_EQ(fromFile.password, "p1");

    qputenv("ZORVA_PASSWORD", "from-env");
    EXPECT_EQ(data::loadConfiguration(path).password, "from-env");
    EXPECT_EQ(data::loadConfiguration(dir.filePath("none.ini")).password, "from-env");
    EXPECT_EQ(data::loadConfiguration(dir.filePath("none.ini")).serverName, "");
}

// A desk's administrator writes the machine's file; a user's own file wins entry by entry, and
// the environment over both.
TEST_F(ConfigurationTest, TheUsersFileWinsOverTheMachinesEntryByEntry)
{
    auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    };
    const QString machine = dir.filePath("machine.ini");
    const QString user = dir.filePath("user.ini");
    write(machine, "[database]\nSERVER NAME=/srv/zorva/plant.db\nUSER NAME=ZORVA\n"
                   "ROLE PASSWORD=from-machine\n");
    write(user, "[database]\nUSER NAME=ANA\nROLE PASSWORD=\n");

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

} // namespace

// The control-text file beside the executable: loaded with the language of index 1 when it is
// there; without it the controls keep their built-in texts and nothing is shown.
TEST(TranslationFileTest, LoadedBesideTheExecutableWithLanguageIndexOne)
{
    const QString fileName =
        QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
    ASSERT_FALSE(QFile::exists(fileName)) << "left from another run: " << qPrintable(fileName);
    const QString sample = qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR") +
                           QStringLiteral("/platform/ui/traducaodevexpress.sample.ini");
    {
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
    QFile::remove(fileName);
}
