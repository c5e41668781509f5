// The origin map's queries on a small database: which lots count, what each line and the
// rendering summary hold, and in which order.
#include "OriginMapFixture.h"

#include "platform/dbe/Query.h"
#include "reports/origin_map/OriginMapQueries.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fixture;

namespace {

// Runs the origin map's queries on small databases and compares the rows they return, as text,
// with expected ones. Each entry of kCases fills a fresh Database through its setup, picks one of
// three queries through Target and may narrow the columns or change the choice. The parameterised
// test Rows takes every entry through both backends: setup first, then the query, then the
// comparison. A separate test pins the names and order of the output columns, which Rows cannot
// notice because it reads fields by name.
enum class Target { Lines, Summary, Companies };

// With these columns "1|GOIANIA - GO|2|400|1|200" reads as lot 1 from that origin, two males
// weighing 400 and one female weighing 200.
const QStringList kLineColumns = {"LOTE",       "PROCEDENCIA", "QTD_MACHO",
                                  "PESO_MACHO", "QTD_FEMEA",   "PESO_FEMEA"};
const QStringList kSummaryColumns = {"NUMERO_LOTE", "DESCRICAO", "QTDE_CABECAS"};

// The cases initialise this by position, so a case that sets a late field must spell out those
// before it; that is why the anyOrder cases pass {} for the columns and defaultChoice().
struct QueryCase
{
    const char *name;
    std::function<void(Database &)> setup;
    // An empty list demands that the query returns no row at all.
    QStringList expected; // rows, the columns' plain texts joined by '|'
    Target target = Target::Lines;
    QStringList columns = {}; // default: per target
    origin_map::Choice choice = defaultChoice();
    bool anyOrder = false; // rows that tie on every ordering key
};

// Both days belong to the period. An ordenacao of 0 sorts a day's lines by lot number, 1 by
// sequence.
origin_map::Choice period(QDate from, QDate to, int ordenacao = 0)
{
    origin_map::Choice c = defaultChoice();
    c.dataInicio = from;
    c.dataFim = to;
    c.ordenacao = ordenacao;
    return c;
}

// Two days; on the 10th lot 7 (sequence 1) has two origins, lot 3 (sequence 2) one.
void orderingLots(Database &db)
{
    // The highest lot number on the earlier day: it comes first under both orderings, which shows
    // that the day sorts before either key.
    db.addLot({.numero = 9, .inicio = "2026-03-09 07:00:00", .notas = {Goiania}});
    // Lot numbers and sequences run in opposite directions, so the two orderings give different
    // results. The origins are added against the alphabet, so ANAPOLIS comes first only if the
    // query sorts them.
    db.addLot({.numero = 7, .sequencia = 1, .notas = {Goiania, Anapolis}});
    db.addLot({.numero = 3, .sequencia = 2, .notas = {Goiania}});
}

// A carcass given without weights counts 200 in all, so these make 2 males with 400 and 1 female
// with 200.
const QList<Carcass> kTwoBoisOneVaca = {{Boi}, {Boi}, {Vaca}};

const QueryCase kCases[] = {
    {"PeriodBoundsCountWholeDays",
     [](Database &db) {
         // Lots 1 and 4 lie just outside the period, one second before its first midnight and
         // exactly on the midnight after its last day. Lot 3 would be lost if the end date were
         // compared as midnight of the 10th.
         db.addLot({.numero = 1, .inicio = "2026-03-08 23:59:59"});
         db.addLot({.numero = 2, .inicio = "2026-03-09 00:00:00"});
         db.addLot({.numero = 3, .inicio = "2026-03-10 23:30:00"});
         db.addLot({.numero = 4, .inicio = "2026-03-11 00:00:00"});
     },
     {"2026-03-09|2", "2026-03-10|3"},
     Target::Lines,
     {"DATA", "LOTE"},
     period(QDate(2026, 3, 9), QDate(2026, 3, 10))},
    {"OnlyClosedLots",
     [](Database &db) {
         db.addLot({.numero = 1, .situacao = "A"});
         // A lot without carcasses still gets its line, with zeros.
         db.addLot({.numero = 2});
     },
     {"2|GOIANIA - GO|0|0|0|0"}},
    {"OnlyTheChosenCompany",
     [](Database &db) {
         // The second company really exists, so its lot is left out because of the choice and not
         // for want of a company row.
         db.addCompany(2, "FRIGORIFICO DOIS", "99");
         db.addLot({.numero = 1, .empresa = 2});
         db.addLot({.numero = 2});
     },
     {"2|1234"},
     Target::Lines,
     {"LOTE", "SIF"}},
    {"CancelledSettlementDropsTheLot",
     [](Database &db) { db.addLot({.numero = 1, .acertoCancelado = true}); },
     {}},
    {"SettlementOnAnotherDayDropsTheLot",
     [](Database &db) { db.addLot({.numero = 1, .acertoData = "2026-03-09"}); },
     {}},
    {"TwoInvoicesForOnePropertyMakeOneLine",
     [](Database &db) {
         // Joining the carcasses to each invoice would double the figures to 4|800|2|400.
         db.addLot({.numero = 1, .notas = {Goiania, Goiania}, .carcacas = kTwoBoisOneVaca});
     },
     {"1|GOIANIA - GO|2|400|1|200"}},
    {"OnlyTheSettledPropertyGetsTheCarcasses",
     [](Database &db) {
         db.addLot({.numero = 1,
                    .notas = {Goiania, Anapolis},
                    .acertoPropriedade = Goiania,
                    .carcacas = kTwoBoisOneVaca});
     },
     {"1|ANAPOLIS - GO|0|0|0|0", "1|GOIANIA - GO|2|400|1|200"}},
    {"SettlementWithoutPropertyCountsForEveryProperty",
     [](Database &db) {
         // The lot's figures are repeated in full for each origin, not divided: two males show as
         // 2 on both lines.
         db.addLot({.numero = 1, .notas = {Goiania, Anapolis}, .carcacas = kTwoBoisOneVaca});
     },
     {"1|ANAPOLIS - GO|2|400|1|200", "1|GOIANIA - GO|2|400|1|200"}},
    {"LotWithoutSettlementLinkCountsNothing",
     [](Database &db) {
         db.addLot({.numero = 1, .vinculado = false, .carcacas = kTwoBoisOneVaca});
     },
     {"1|GOIANIA - GO|0|0|0|0"}},
    {"MissingOrUnknownPostalCodeGivesBareDash",
     [](Database &db) {
         db.addLot({.numero = 1, .notas = {SemCep}});
         db.addLot({.numero = 2, .notas = {CepDesconhecido}});
     },
     {"1| - |0|0|0|0", "2| - |0|0|0|0"}},
    {"NullHalfCarcassAddsNoWeight",
     [](Database &db) {
         // One missing half voids the whole carcass's weight, so the first one's 100 is lost too
         // and only 120.5 + 130 = 250.5 remains. Both still count as heads.
         db.addLot({.numero = 1, .carcacas = {{Boi, 100.0, QVariant()}, {Boi, 120.5, 130.0}}});
     },
     {"1|GOIANIA - GO|2|250.5|0|0"}},
    {"RenderingHeadsComeOffBySex",
     [](Database &db) {
         // Males: 3 carcasses less 1 rendering record leave 2, as the Boi record of the other kind
         // takes nothing off. Females: 2 less 2 leave 0. The weights, 600 and 400, are not
         // reduced.
         db.addLot({.numero = 1,
                    .carcacas = {{Boi}, {Boi}, {Novilho}, {Vaca}, {Vaca}},
                    .registros = {
                        {Novilho, Graxaria}, {Boi, Normal}, {Vaca, Graxaria}, {Vaca, Graxaria}}});
     },
     {"1|GOIANIA - GO|2|600|0|400"}},
    {"RenderingSummaryCountsRecordsPerSpecies",
     [](Database &db) {
         db.addLot({.numero = 1,
                    .registros = {
                        {Novilho, Graxaria}, {Boi, Normal}, {Vaca, Graxaria}, {Vaca, Graxaria}}});
     },
     {"1|NOVILHO|1", "1|VACA|2"},
     Target::Summary,
     {},
     defaultChoice(),
     true},
    {"OwnRenderingCountsTakePrecedenceForBothSexes",
     [](Database &db) {
         // A count on the lot itself for one sex sets aside the records of both. Males are 2 - 1 =
         // 1, not 0, and the female stays although a record sends her to rendering.
         db.addLot({.numero = 1,
                    .carcacas = kTwoBoisOneVaca,
                    .registros = {{Vaca, Graxaria}, {Boi, Graxaria}},
                    .graxaBoi = 1});
     },
     {"1|GOIANIA - GO|1|400|1|200"}},
    {"OwnRenderingCountsInTheSummary",
     [](Database &db) {
         // The female row says 3, so the record is neither added nor used instead. The lot's
         // species for males names their row.
         db.addLot({.numero = 1,
                    .registros = {{Vaca, Graxaria}},
                    .graxaBoi = 2,
                    .graxaVaca = 3,
                    .especieGraxaMacho = Novilho});
         // Without a species for the males the row reads BOI, and the female count left unset
         // gives no row.
         db.addLot({.numero = 2, .graxaBoi = 4});
     },
     {"1|NOVILHO|2", "1|VACA|3", "2|BOI|4"},
     Target::Summary,
     {},
     defaultChoice(),
     true},
    {"UnsettledPropertyLosesNoRenderingHeads",
     [](Database &db) {
         // Head counts may fall below zero, so taking the record off both origins would give
         // ANAPOLIS -1 and a period total of 0 instead of 1.
         db.addLot({.numero = 1,
                    .notas = {Goiania, Anapolis},
                    .acertoPropriedade = Goiania,
                    .carcacas = kTwoBoisOneVaca,
                    .registros = {{Boi, Graxaria}}});
     },
     {"ANAPOLIS - GO|0|0|1", "GOIANIA - GO|1|1|1"},
     Target::Lines,
     {"PROCEDENCIA", "QTD_MACHO", "QTD_FEMEA", "TOTAL_QTD_MACHO_PERIODO"}},
    {"OrderWithoutInvoicesHasNoLineButItsRendering",
     [](Database &db) {
         // The summary does not depend on the invoices: these two kinds of lot have no line in the
         // map, yet their rendering is listed.
         db.addLot({.numero = 1, .notas = {}, .registros = {{Boi, Graxaria}}});
         db.addLot({.numero = 2, .notas = {SemDono}, .registros = {{Boi, Graxaria}}});
     },
     {"1|BOI|1", "2|BOI|1"},
     Target::Summary},
    {"NoLinesWithoutOwnerOrInvoice",
     [](Database &db) {
         db.addLot({.numero = 1, .notas = {}});
         db.addLot({.numero = 2, .notas = {SemDono}});
     },
     {}},
    {"OrderByLotNumberThenOrigin",
     orderingLots,
     {"9|GOIANIA - GO", "3|GOIANIA - GO", "7|ANAPOLIS - GO", "7|GOIANIA - GO"},
     Target::Lines,
     {"LOTE", "PROCEDENCIA"},
     period(QDate(2026, 3, 9), QDate(2026, 3, 10), 0)},
    {"OrderBySequenceThenOrigin",
     orderingLots,
     {"9|GOIANIA - GO", "7|ANAPOLIS - GO", "7|GOIANIA - GO", "3|GOIANIA - GO"},
     Target::Lines,
     {"LOTE", "PROCEDENCIA"},
     period(QDate(2026, 3, 9), QDate(2026, 3, 10), 1)},
    {"TotalsPerDayPeriodAndOverall",
     [](Database &db) {
         db.addLot({.numero = 1, .inicio = "2026-03-09 07:00:00", .carcacas = kTwoBoisOneVaca});
         // The female goes to rendering, so this lot adds 0 heads but still 25 of weight to the
         // female totals.
         db.addLot({.numero = 2,
                    .carcacas = {{Boi, 50.0, 50.0}, {Vaca, 10.0, 15.0}},
                    .registros = {{Vaca, Graxaria}}});
         // The day's females are 0 + 1 heads and 25 + 40 = 65. With the 9th the period has 2 and
         // 265, and with the males' 3 and 500 the overall total is 5 and 765. Each row repeats the
         // totals.
         db.addLot({.numero = 3, .notas = {Anapolis}, .carcacas = {{Vaca, 20.0, 20.0}}});
     },
     {"2026-03-09|2026-03-10|2026-03-09|2|400|1|200|2|400|1|200|3|500|2|265|5|765",
      "2026-03-09|2026-03-10|2026-03-10|1|100|1|65|1|100|0|25|3|500|2|265|5|765",
      "2026-03-09|2026-03-10|2026-03-10|1|100|1|65|0|0|1|40|3|500|2|265|5|765"},
     Target::Lines,
     {"DATA_INICIO", "DATA_FIM", "DATA", "TOTAL_QTD_MACHO_DATA", "TOTAL_PESO_MACHO_DATA",
      "TOTAL_QTD_FEMEA_DATA", "TOTAL_PESO_FEMEA_DATA", "QTD_MACHO", "PESO_MACHO", "QTD_FEMEA",
      "PESO_FEMEA", "TOTAL_QTD_MACHO_PERIODO", "TOTAL_PESO_MACHO_PERIODO",
      "TOTAL_QTD_FEMEA_PERIODO", "TOTAL_PESO_FEMEA_PERIODO", "TOTAL_GERAL_QTD", "TOTAL_GERAL_PESO"},
     period(QDate(2026, 3, 9), QDate(2026, 3, 10))},
    {"OwnerNamesAndCompany",
     [](Database &db) { db.addLot({.numero = 1}); },
     {"JOAO DA SILVA|FAZENDA BOA VISTA|1234"},
     Target::Lines,
     {"NOME", "PROPRIETARIO", "SIF"}},
    {"CompanyListOfPermittedCompaniesInDisplayOrder",
     [](Database &db) {
         // Added out of order: the list must come as 1, 2, 7, 100, where sorting the codes as text
         // would put 100 second. A code of three digits does not fit the two-digit label and shows
         // as ###.
         db.addCompany(100, "CEM", "3");
         db.addCompany(7, "SETE", "4");
         db.addCompany(2, "DOIS", "5");
         db.addCompany(3, "SEM PERMISSAO", "6", false);
     },
     {"1| 01 - FRIGORIFICO UM", "2| 02 - DOIS", "7| 07 - SETE", "100|### - CEM"},
     Target::Companies},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in QueryCase's namespace.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const QueryCase &c, std::ostream *os)
{
    *os << c.name;
}

// Every case on both backends.
class OriginMapQueries
    : public ::testing::TestWithParam<std::tuple<QueryCase, testsupport::Backend>>
{
};

// Rewinds the query first and leaves it at its end. The values follow the order of `columns`, not
// that of the query.
QStringList rows(dbe::Query &query, const QStringList &columns)
{
    QStringList result;
    for (query.first(); !query.eof(); query.next()) {
        QStringList values;
        for (const QString &column : columns)
            values << query.fieldByName(column).asString();
        result << values.join(QLatin1Char('|'));
    }
    return result;
}

TEST_P(OriginMapQueries, Rows)
{
    const QueryCase &c = std::get<0>(GetParam());
    Database db(std::get<1>(GetParam()));
    // A backend that cannot be used skips the case instead of failing it; this has to come before
    // setup writes to the database.
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    c.setup(db);

    // Declared after db, so the run and the company query are destroyed before the database they
    // read.
    origin_map::OriginMapRun run;
    dbe::Query companies;
    companies.setDatabaseName(QStringLiteral("Data_Base"));
    companies.setSql(origin_map::companyListSql());

    // Points into `run` or at `companies`, both of which outlive the reading below.
    dbe::Query *query = nullptr;
    QStringList columns = c.columns;
    switch (c.target) {
    case Target::Lines:
        run.openQueries(c.choice);
        query = run.Q_RELATORIO;
        if (columns.isEmpty())
            columns = kLineColumns;
        break;
    case Target::Summary:
        run.openQueries(c.choice);
        query = run.Q_ResumoGx;
        if (columns.isEmpty())
            columns = kSummaryColumns;
        break;
    case Target::Companies:
        companies.open();
        query = &companies;
        if (columns.isEmpty())
            columns = {"CODIGO_EMPRESA", "RAZAO_SOCIAL"};
        break;
    }

    QStringList actual = rows(*query, columns);
    QStringList expected = c.expected;
    // Sorting both sides ignores only the order; a missing, extra or repeated row still fails.
    if (c.anyOrder) {
        actual.sort();
        expected.sort();
    }
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OriginMapQueries,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(testsupport::Backend::Sqlite,
                                                              testsupport::Backend::Postgres)),
                         [](const auto &info) {
                             // The name becomes part of the test's name, so each case needs a
                             // unique one made of letters, digits and underscores.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    testsupport::backendName(std::get<1>(info.param));
                         });

// The output columns the report and the CSV export rely on, in their order.
TEST(OriginMapQueryColumns, InTheirOrder)
{
    // No lots are added: the columns must be there even when the queries return no rows.
    Database db;
    origin_map::OriginMapRun run;
    run.openQueries(defaultChoice());
    QStringList names;
    for (int i = 0; i < run.Q_RELATORIO->fieldCount(); ++i)
        names << run.Q_RELATORIO->field(i).fieldName();
    // Whole lists are compared, so a column added, dropped, renamed or moved fails here.
    EXPECT_EQ(names, QStringList({"DATA_INICIO",
                                  "DATA_FIM",
                                  "DATA",
                                  "LOTE",
                                  "NOME",
                                  "PROPRIETARIO",
                                  "PROCEDENCIA",
                                  "SIF",
                                  "QTD_MACHO",
                                  "TOTAL_QTD_MACHO_DATA",
                                  "TOTAL_QTD_MACHO_PERIODO",
                                  "PESO_MACHO",
                                  "TOTAL_PESO_MACHO_DATA",
                                  "TOTAL_PESO_MACHO_PERIODO",
                                  "QTD_FEMEA",
                                  "TOTAL_QTD_FEMEA_DATA",
                                  "TOTAL_QTD_FEMEA_PERIODO",
                                  "PESO_FEMEA",
                                  "TOTAL_PESO_FEMEA_DATA",
                                  "TOTAL_PESO_FEMEA_PERIODO",
                                  "TOTAL_GERAL_QTD",
                                  "TOTAL_GERAL_PESO"}));
    names.clear();
    for (int i = 0; i < run.Q_ResumoGx->fieldCount(); ++i)
        names << run.Q_ResumoGx->field(i).fieldName();
    EXPECT_EQ(names, QStringList({"NUMERO_LOTE", "DESCRICAO", "DATA", "QTDE_CABECAS"}));
}

} // namespace
