// The demo data set: deterministic for a seed, and shaped like a slaughterhouse's data.
#include "ServerFixture.h"

#include <QImage>

namespace server::test {
namespace {

// Four days of 12 lots give the 48 lots expected below, and the days run from 30 March to 2 April,
// across the end of a month.
const DemoOptions kSmall{.days = 4, .lotsPerDay = 12, .start = QDate(2026, 3, 30), .seed = 7};

// A fingerprint of the data set: row counts and sums over every demo table.
QString fingerprint(const QString &path)
{
    // Two files are compared by this one text instead of row by row.
    Connection connection(path, false);
    // The parts are joined with ||, where a single NULL makes the whole text NULL, so a sum added
    // here needs a table with rows. The coalesce keeps a company without a logo in the sum: its
    // NULL length would otherwise drop the length of its name too. Products such as SEQUENCIA *
    // NUMERO_LOTE tie two columns of a row together, so exchanging values between rows can show
    // even when each column's own sum stays the same.
    return scalar(
               connection.get(),
               "SELECT (SELECT count(*) || '/' || sum(length(RAZAO_SOCIAL) + "
               "coalesce(length(LOGOTIPO), 0))"
               "         FROM ZORVA_FIS__EMPRESA)"
               " || ' ' || (SELECT count(*) FROM ZORVA_FIN__CEP)"
               " || ' ' || (SELECT count(*) || '/' || sum(length(NOME)) FROM ZORVA_VEN__ENTIDADE)"
               " || ' ' || (SELECT count(*) || '/' || sum(ID_PROPRIEDADE_RURAL * length(CEP))"
               "            FROM ZORVA_PEC__NOTA_FISCAL_PRODUTOR n"
               "            JOIN ZORVA_PEC__PROPRIEDADE_RURAL USING (ID_PROPRIEDADE_RURAL))"
               " || ' ' || (SELECT count(*) || '/' || sum(SEQUENCIA * NUMERO_LOTE)"
               "            || '/' || group_concat(SITUACAO_LOTE, '') FROM ZORVA_PEC__LOTE_ABATE)"
               " || ' ' || (SELECT count(*) || '/' || total(PESO1) || '/' || total(PESO2)"
               "            FROM ZORVA_PEC__CARCACA_PESAGEM)"
               " || ' ' || (SELECT sum(ID_TIPIFICACAO * ID_ESPECIE) FROM ZORVA_PEC__REGISTRO_ABATE)"
               " || ' ' || (SELECT count(*) || '/' || sum(CANCELADO) || '/' || "
               "count(ID_PROPRIEDADE_RURAL)"
               "            FROM ZORVA_PEC__ACERTO)")
        .toString();
}

using DemoData = ServerTest;

TEST_F(DemoData, SameSeedGivesTheSameDataAndAnotherSeedOther)
{
    const DemoSummary summary = writeDemoData(path(), kSmall);
    EXPECT_EQ(summary.companies, 3);
    EXPECT_EQ(summary.lots, 48);

    // A second file is written from scratch, so equal fingerprints cannot come from reading the
    // same data twice.
    const QString again = filePath("again.db");
    writeDemoData(again, kSmall);
    EXPECT_EQ(fingerprint(path()), fingerprint(again));

    // Writing again replaces the set instead of adding to it.
    writeDemoData(again, kSmall);
    EXPECT_EQ(fingerprint(path()), fingerprint(again));

    // Only the seed differs from kSmall, so any difference in the fingerprint comes from it.
    DemoOptions other = kSmall;
    other.seed = 8;
    const QString different = filePath("other.db");
    writeDemoData(different, other);
    EXPECT_NE(fingerprint(path()), fingerprint(different));
}

// Two lists of queries check the data: the first counts rows that break a rule and must give 0,
// the second counts rows showing a variation and must give more than 0. Twenty days of 30 lots
// make 600 lots, which gives the rarer variations room to occur.
TEST_F(DemoData, HasTheShapeTheReportsExpect)
{
    DemoOptions options = kSmall;
    options.days = 20;
    options.lotsPerDay = 30;
    const DemoSummary summary = writeDemoData(path(), options);
    Connection connection(path(), false);
    sqlite3 *db = connection.get();

    // Each head has one weighing row, so the table's count must equal the number the writer
    // reports.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM ZORVA_PEC__CARCACA_PESAGEM"), summary.heads);
    // For a start of '2026-03-30 07:30:00' the first rule expects DATA to be '2026-03-30
    // 00:00:00', compared as text. In the numbering rule, sequences 1, 2, 4 fail because the count
    // is 3 and the maximum 4, and 1, 3, 3 fail because only 2 are distinct. The permission rule
    // gives 2 - 2 + 0 = 0 for companies 1 and 2, but 2 - 2 + 1 = 1 for companies 1 and 3.
    struct Check
    {
        const char *name;
        const char *sql; // counts the rows that break the rule
    } rules[] = {
        {"lot day is the day of its start",
         "SELECT count(*) FROM ZORVA_PEC__LOTE_ABATE WHERE DATA <> date(DATA_INICIO) || ' 00:00:00'"
         " OR DATA_INICIO NOT LIKE '____-__-__ __:__:__' OR time(DATA_INICIO) = '00:00:00'"},
        {"lot numbers and sequences run 1..n per company and day",
         "SELECT count(*) FROM (SELECT count(*) n, max(NUMERO_LOTE) mn, max(SEQUENCIA) ms,"
         " count(DISTINCT SEQUENCIA) ds FROM ZORVA_PEC__LOTE_ABATE l JOIN "
         "ZORVA_PEC__ORDEM_COMPRA_GADO o"
         " USING (ID_ORDEM_COMPRA_GADO) GROUP BY l.DATA, o.CODIGO_EMPRESA) WHERE n <> mn OR n <> "
         "ms OR n <> ds"},
        {"male half carcasses weigh 120 to 170 kg",
         "SELECT count(*) FROM ZORVA_PEC__CARCACA_PESAGEM JOIN ZORVA_PEC__ESPECIE_GADO USING"
         " (ID_ESPECIE_GADO) WHERE SEXO = 'M' AND (PESO1 NOT BETWEEN 120 AND 170 OR PESO2 NOT "
         "BETWEEN 120 AND 170)"},
        {"female half carcasses weigh 95 to 130 kg",
         "SELECT count(*) FROM ZORVA_PEC__CARCACA_PESAGEM JOIN ZORVA_PEC__ESPECIE_GADO USING"
         " (ID_ESPECIE_GADO) WHERE SEXO = 'F' AND (PESO1 NOT BETWEEN 95 AND 130 OR PESO2 NOT "
         "BETWEEN 95 AND 130)"},
        {"one slaughter record per head, same lot and species",
         "SELECT count(*) FROM ZORVA_PEC__CARCACA_PESAGEM c LEFT JOIN ZORVA_PEC__REGISTRO_ABATE r"
         " ON r.ID_REGISTRO_ABATE = c.ID_CARCACA_PESAGEM AND r.ID_LOTE_ABATE = c.ID_LOTE_ABATE"
         " AND r.ID_ESPECIE = c.ID_ESPECIE_GADO WHERE r.ID_REGISTRO_ABATE IS NULL"},
        {"settlements fall on their lot's day",
         "SELECT count(*) FROM ZORVA_PEC__ACERTO a JOIN ZORVA_PEC__ACERTO_LOTE al USING (ID_ACERTO)"
         " JOIN ZORVA_PEC__LOTE_ABATE l USING (ID_LOTE_ABATE) WHERE a.DATA <> l.DATA"
         " OR a.ID_ORDEM_COMPRA_GADO <> l.ID_ORDEM_COMPRA_GADO"},
        {"settled properties are invoiced on the order",
         "SELECT count(*) FROM ZORVA_PEC__ACERTO a WHERE ID_PROPRIEDADE_RURAL IS NOT NULL AND NOT "
         "EXISTS"
         " (SELECT 1 FROM ZORVA_PEC__NOTA_FISCAL_PRODUTOR n WHERE n.ID_ORDEM_COMPRA_GADO ="
         " a.ID_ORDEM_COMPRA_GADO AND n.ID_PROPRIEDADE_RURAL = a.ID_PROPRIEDADE_RURAL)"},
        {"the demo user sees companies 1 and 2 only",
         "SELECT count(*) - 2 + sum(CODIGO_EMPRESA = 3) FROM ZORVA__PERMISSAO_EMPRESA WHERE "
         "USUARIO = 'ZORVA'"},
    };
    // Any value but 0 fails, also a negative one: a single permission row for company 1 gives -1.
    for (const Check &rule : rules)
        EXPECT_EQ(scalar(db, rule.sql), 0) << rule.name;

    // Grouped queries sit in a subselect so that the outer count gives the number of groups. An
    // order with three invoices over two properties therefore counts once.
    struct Presence
    {
        const char *name;
        const char *sql; // counts the rows that show the variation
    } variations[] = {
        {"orders with two properties",
         "SELECT count(*) FROM (SELECT 1 FROM ZORVA_PEC__NOTA_FISCAL_PRODUTOR GROUP BY"
         " ID_ORDEM_COMPRA_GADO HAVING count(DISTINCT ID_PROPRIEDADE_RURAL) = 2)"},
        {"two invoices of one property",
         "SELECT count(*) FROM (SELECT 1 FROM ZORVA_PEC__NOTA_FISCAL_PRODUTOR GROUP BY"
         " ID_ORDEM_COMPRA_GADO, ID_PROPRIEDADE_RURAL HAVING count(*) = 2)"},
        {"open lots", "SELECT count(*) FROM ZORVA_PEC__LOTE_ABATE WHERE SITUACAO_LOTE = 'A'"},
        {"settlements without property",
         "SELECT count(*) FROM ZORVA_PEC__ACERTO WHERE ID_PROPRIEDADE_RURAL IS NULL"},
        {"cancelled settlements", "SELECT count(*) FROM ZORVA_PEC__ACERTO WHERE CANCELADO = 1"},
        {"heads sent to rendering",
         "SELECT count(*) FROM ZORVA_PEC__REGISTRO_ABATE r JOIN ZORVA_PEC__TIPIFICACAO_GADO t"
         " ON t.ID_TIPIFICACAO_GADO = r.ID_TIPIFICACAO WHERE t.GRAXARIA = 1"},
        {"postal codes without town",
         "SELECT count(*) FROM ZORVA_FIN__CEP WHERE CODIGO_CIDADE IS NULL"},
        {"properties whose postal code is unknown",
         "SELECT count(*) FROM ZORVA_PEC__PROPRIEDADE_RURAL p WHERE NOT EXISTS"
         " (SELECT 1 FROM ZORVA_FIN__CEP c WHERE c.CEP = p.CEP)"},
    };
    for (const Presence &variation : variations)
        EXPECT_GT(scalar(db, variation.sql).toInt(), 0) << variation.name;

    // With GRAXARIA as 0 or 1 the average is the share of heads sent to rendering: 10 heads in
    // 1000 give 0.01, inside the limits of 0.003 and 0.03 below.
    const double rendering = scalar(db, "SELECT avg(t.GRAXARIA) FROM ZORVA_PEC__REGISTRO_ABATE r"
                                        " JOIN ZORVA_PEC__TIPIFICACAO_GADO t"
                                        " ON t.ID_TIPIFICACAO_GADO = r.ID_TIPIFICACAO")
                                 .toDouble();
    EXPECT_GT(rendering, 0.003);
    EXPECT_LT(rendering, 0.03);
    EXPECT_GE(scalar(db, "SELECT count(*) FROM ZORVA_FIN__CIDADE").toInt(), 55);
    // The inner query sorts on the first column before group_concat joins the rows, so the
    // expected text fixes the order of the species as well as their names and sexes.
    EXPECT_EQ(scalar(db, "SELECT group_concat(DESCRICAO || ' ' || SEXO, ',') FROM"
                         " (SELECT * FROM ZORVA_PEC__ESPECIE_GADO ORDER BY 1)"),
              "BOI M,VACA F,NOVILHO M,NOVILHA F,TOURO M");
}

TEST_F(DemoData, CompanyLogosAreBitmapFiles)
{
    // The logos belong to the companies, so one lot on one day is enough.
    writeDemoData(path(), DemoOptions{.days = 1, .lotsPerDay = 1});
    Connection connection(path(), false);
    Statement logos(connection.get(),
                    "SELECT CODIGO_EMPRESA, LOGOTIPO, SIF FROM ZORVA_FIS__EMPRESA ORDER BY 1");
    while (logos.step()) {
        const qint64 company = logos.columnInt(0);
        EXPECT_FALSE(logos.columnText(2).isEmpty()) << company;
        // Company 3 stands for a company without a logo, which must be stored as NULL. Its SIF has
        // already been checked above, and the bitmap checks do not apply to it.
        if (company == 3) {
            EXPECT_TRUE(logos.columnIsNull(1));
            continue;
        }
        const QByteArray file = logos.columnBlob(1);
        EXPECT_TRUE(file.startsWith("BM")) << company;
        // Naming the format makes Qt read the bytes as BMP instead of detecting the type, and a
        // null image means that decoding failed.
        EXPECT_FALSE(QImage::fromData(file, "BMP").isNull()) << company;
    }
}

// Three days from 29 December 9999 end on the 31st and fit; starting one day later, the third day
// would fall in the year 10000. Fields that a case does not name keep their defaults, so each
// refusal comes from the values written there.
TEST(DemoOptions, BeyondTheDocumentedBoundsOrTheStorableDatesAreRefused)
{
    const struct
    {
        const char *why;
        DemoOptions options;
        // Otherwise a part of the expected message, not all of it.
        const char *problem; // empty: accepted
    } cases[] = {
        {"defaults", DemoOptions{}, ""},
        {"last storable days", {.days = 3, .start = QDate(9999, 12, 29)}, ""},
        {"into the year 10000", {.days = 3, .start = QDate(9999, 12, 30)}, "between 0001-01-05"},
        {"orders before the year 1", {.days = 1, .start = QDate(1, 1, 2)}, "between 0001-01-05"},
        {"ten years of days", {.days = kMaxDemoDays}, ""},
        {"more days", {.days = kMaxDemoDays + 1}, "0 to 3660 days"},
        {"more lots", {.lotsPerDay = kMaxDemoLotsPerDay + 1}, "0 to 1000 lots a day"},
        {"negative days", {.days = -1}, "0 to 3660 days"},
    };
    for (const auto &c : cases) {
        const QString problem = demoOptionsProblem(c.options);
        // Accepted cases need their own branch: every string contains the empty string, so the
        // contains check would pass whatever the problem was.
        if (*c.problem == 0)
            EXPECT_TRUE(problem.isEmpty()) << c.why << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem)))
                << c.why << ": " << problem.toStdString();
    }
    QTemporaryDir dir;
    // The writer must apply the same bounds itself, and before it creates the file, as the next
    // check shows.
    EXPECT_THROW(writeDemoData(dir.filePath("x.db"), {.days = 3, .start = QDate(9999, 12, 30)}),
                 std::invalid_argument);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.db")));
}

// The second run must keep a row added by a user and an edited fixed message, and must not add the
// fixed role again.
TEST(InitDatabase, RunningTwiceKeepsDataAndFixedRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("twice.db");
    initDatabase(path);
    {
        // The block closes this connection before initDatabase opens the file again.
        Connection connection(path, false);
        execSql(connection.get(),
                "INSERT INTO ZORVA_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL)"
                " VALUES (9, 'Frigorífico Teste');"
                "UPDATE ZORVA__MENSAGEM_ERRO SET MENSAGEM = 'Chave repetida.' WHERE ID = 10");
    }
    initDatabase(path);
    Connection connection(path, false);
    EXPECT_EQ(scalar(connection.get(), "SELECT RAZAO_SOCIAL FROM ZORVA_FIS__EMPRESA"),
              "Frigorífico Teste");
    EXPECT_EQ(scalar(connection.get(), "SELECT MENSAGEM FROM ZORVA__MENSAGEM_ERRO WHERE ID = 10"),
              "Chave repetida.");
    EXPECT_EQ(scalar(connection.get(), "SELECT count(*) FROM ZORVA__PAPEL"), 1);
}

TEST(InitDatabase, RefusesWhatIsNotADatabaseFile)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The file needs content, since SQLite takes an empty file for a new database. These bytes
    // lack its header.
    text.write(QByteArray(4096, 'x'));
    // Closing writes out the buffered bytes before initDatabase reads the file.
    text.close();
    struct Case
    {
        const char *name;
        QString path;
        const char *message;
    } cases[] = {
        {"text file", text.fileName(), "file is not a database"},
        {"folder", dir.path(), "is a folder"},
        {"missing folder", dir.filePath("missing/zorva.db"), "unable to open database file"},
    };
    for (const Case &c : cases) {
        try {
            initDatabase(c.path);
            // Reached only when nothing was thrown. An exception of another type leaves the loop
            // and fails the test through the framework.
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.message))
                << c.name << ": " << e.what();
            // The message must also name the path, so that the user can tell which file was
            // refused.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.path)) << c.name << ": " << e.what();
        }
    }
}

} // namespace
} // namespace server::test
