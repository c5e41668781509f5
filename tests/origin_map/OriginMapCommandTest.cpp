// "zorva-host origin-map" as a user runs it: exit codes, messages and the files it writes.
#include "OriginMapFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

// One run of the command and what it must leave behind. A case without an output name checks only
// the exit code and the error text.
struct CommandCase
{
    const char *name;
    QStringList args; // after --db; {dir} stands for the output folder
    int exitCode;
    // An empty text is contained in every string, so the cases that leave it empty put no
    // condition on what the command prints.
    QString stderrHas;
    QString output; // file in the output folder whose first line is checked
    QString firstLine;
    int lines = -1; // of `output`, when >= 0
};

// GoogleTest finds this overload through the argument's namespace and shows the case's name in
// failures instead of the bytes of the struct.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.name;
}

// kCases copies this string while it is being initialized. Within one source file that happens in
// order of definition, so the header must stay above the table.
const QString kHeader = QStringLiteral(
    "DATA_INICIO,DATA_FIM,DATA,LOTE,NOME,PROPRIETARIO,PROCEDENCIA,SIF,QTD_MACHO,"
    "TOTAL_QTD_MACHO_DATA,TOTAL_QTD_MACHO_PERIODO,PESO_MACHO,TOTAL_PESO_MACHO_DATA,"
    "TOTAL_PESO_MACHO_PERIODO,QTD_FEMEA,TOTAL_QTD_FEMEA_DATA,TOTAL_QTD_FEMEA_PERIODO,PESO_FEMEA,"
    "TOTAL_PESO_FEMEA_DATA,TOTAL_PESO_FEMEA_PERIODO,TOTAL_GERAL_QTD,TOTAL_GERAL_PESO");

// Exit code 2 goes with wrong arguments, 1 with a run that is refused. The line counts include the
// header: 3 is the header and both lots, 2 is the header and lot 1, the only lot with a slaughter
// record, and 1 is the header alone, because the lots are of March and the period is April.
const CommandCase kCases[] = {
    {"EndBeforeStart",
     {"--company", "1", "--from", "2026-03-11", "--to", "2026-03-10", "--output", "{dir}/m.pdf"},
     2,
     "A data inicial não pode ser maior que a data final !"},
    {"MissingOutput",
     {"--company", "1", "--from", "2026-03-10", "--to", "2026-03-10"},
     2,
     "--output is required"},
    {"CompanyTheUserMayNotSee",
     {"--company", "5", "--from", "2026-03-10", "--to", "2026-03-10", "--output", "{dir}/m.csv"},
     1,
     "company 5"},
    {"LinesAsCsv",
     {"--company", "1", "--from", "2026-03-10", "--to", "2026-03-10", "--output", "{dir}/m.csv"},
     0,
     {},
     "m.csv",
     kHeader,
     3},
    {"RenderingSummaryAsCsv",
     {"--company", "1", "--from", "2026-03-10", "--to", "2026-03-10", "--output", "{dir}/m.pdf",
      "--summary-csv", "{dir}/s.csv"},
     0,
     {},
     "s.csv",
     "NUMERO_LOTE,DESCRICAO,DATA,QTDE_CABECAS",
     2},
    {"NoLotsGiveHeaderOnly",
     {"--company", "1", "--from", "2026-04-01", "--to", "2026-04-30", "--output", "{dir}/m.csv",
      "--order", "sequence"},
     0,
     {},
     "m.csv",
     kHeader,
     1},
};

class OriginMapCommand : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(OriginMapCommand, Runs)
{
    const QString host = qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + "/bin/zorva-host";
    if (!QFileInfo::exists(host))
        GTEST_SKIP() << "zorva-host is not built";
    const CommandCase &c = GetParam();
    Database db;
    db.addLot({.numero = 1, .carcacas = {{Boi, 100.5, 100.0}}, .registros = {{Boi, Graxaria}}});
    // This lot has neither carcasses nor slaughter records, yet the expected count of 3 includes
    // its line.
    db.addLot({.numero = 2, .notas = {Anapolis}});
    // For SQLite path() is the database file, so the command writes its output next to it.
    const QString dir = QFileInfo(db.path()).dir().path();

    QStringList args = {"origin-map", "--db", db.path()};
    // replace() changes the string it is called on, hence the copy of the constant argument.
    for (const QString &arg : c.args)
        args << QString(arg).replace("{dir}", dir);
    QProcess process;
    process.start(host, args);
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), c.exitCode) << errors.toStdString();
    EXPECT_TRUE(errors.contains(c.stderrHas)) << errors.toStdString();

    if (!c.output.isEmpty()) {
        QFile file(dir + "/" + c.output);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The newline that ends the last line would otherwise add an empty part and raise the
        // count by one.
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // value(0) yields an empty string for an empty file, so the test fails with a message
        // instead of an out-of-range access.
        EXPECT_EQ(lines.value(0), c.firstLine);
        EXPECT_EQ(lines.size(), c.lines);
    }
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, OriginMapCommand, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A company the session's user may not see is refused naming the user whose rights were
// checked: the database user of the log-on, whatever --user says.
TEST(OriginMapCommandRefusal, NamesTheUserWhoseRightsWereChecked)
{
    const QString host = qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + "/bin/zorva-host";
    if (!QFileInfo::exists(host))
        GTEST_SKIP() << "zorva-host is not built";
    const struct
    {
        testsupport::Backend backend;
        const char *login; // the URL's user (PostgreSQL)
        QStringList user;  // --user
        // The refusal gives the name in capitals: "ana" is reported as ANA. The fixture grants
        // company 1 to kDemoUser only, so neither user here has a permission row from it.
        const char *checked;
    } cases[] = {
        {testsupport::Backend::Sqlite, "", {"--user", "ana"}, "ANA"},
        {testsupport::Backend::Postgres, "postgres", {}, "POSTGRES"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testsupport::backendName(c.backend) + std::string(" ") + c.checked);
        Database db(c.backend);
        // The skip returns from the whole test, not just this round. SQLite stands first in the
        // table so that its case has run before PostgreSQL turns out to be unavailable.
        if (!db.available())
            GTEST_SKIP() << qPrintable(db.reason());
        // A folder of its own is needed because path() is no file on PostgreSQL, only the
        // database's name.
        QTemporaryDir out;
        QProcess process;
        process.start(host, QStringList{"origin-map", "--db", db.serverName(c.login), "--company",
                                        "1", "--from", "2026-03-10", "--to", "2026-03-10",
                                        "--output", out.filePath("m.csv")} +
                                c.user);
        ASSERT_TRUE(process.waitForFinished(120000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(
            errors.contains(QStringLiteral("company 1 is not among the companies user %1 may see")
                                .arg(QLatin1String(c.checked))))
            << errors.toStdString();
    }
}

// Lines keep the exact values of the database, in plain text.
TEST(OriginMapCommandCsv, LineValues)
{
    const QString host = qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + "/bin/zorva-host";
    if (!QFileInfo::exists(host))
        GTEST_SKIP() << "zorva-host is not built";
    Database db;
    // The one ox weighs 100.5 + 100.0 = 200.5, which gives 1 head and 200.5 in the male columns.
    // The cow has no carcass, only a rendering record, which counts as -1 head and weight 0. The
    // general totals are therefore 1 - 1 = 0 head and 200.5. A start at 23:30 still belongs to
    // 2026-03-10.
    db.addLot({.numero = 1,
               .inicio = "2026-03-10 23:30:00",
               .carcacas = {{Boi, 100.5, 100.0}},
               .registros = {{Vaca, Graxaria}}});
    const QString csv = QFileInfo(db.path()).dir().filePath("m.csv");
    QProcess process;
    process.start(host, {"origin-map", "--db", db.path(), "--company", "1", "--from", "2026-03-10",
                         "--to", "2026-03-10", "--output", csv});
    ASSERT_TRUE(process.waitForFinished(120000));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(1), "2026-03-10,2026-03-10,2026-03-10,1,JOAO DA SILVA,FAZENDA BOA VISTA,"
                              "GOIANIA - GO,1234,1,1,1,200.5,200.5,200.5,-1,-1,-1,0,0,0,0,200.5");
}

} // namespace
