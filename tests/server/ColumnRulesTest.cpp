// The same values are taken and refused on both backends, and a refusal reads the same once the
// server's message table has translated it: widths that hold real Brazilian data, numbers and
// dates of the columns' kinds.
#include "ServerFixture.h"
#include "platform/dbe/DateText.h"

namespace server::test {
namespace {

using ColumnRules = BackendTest;

// The text must match the message table letter for letter, because it is compared whole. %1 takes
// the width in characters, so kTooLong.arg(9) ends in "cabem no máximo 9 caracteres."
const QString kTooLong =
    QStringLiteral("Texto longo demais para o campo: cabem no máximo %1 caracteres.");
const QString kNotANumber = QStringLiteral("Número inválido.");
// Shared by whole numbers and weights: 3000000000 exceeds the 32-bit maximum of 2147483647, and
// 1000000000 lies just above the largest weight taken, 999999999.999.
const QString kTooBig = QStringLiteral("Número grande demais para o campo.");
const QString kNotADate =
    QStringLiteral("Data inválida: verifique o dia, o mês e o ano informados.");

// Each case inserts one row, passes any raw error text through MENSAGEM_ERRO and compares the
// outcome with the expected one. The checks are EXPECT and not ASSERT, so one wrong case does not
// hide those after it.
TEST_P(ColumnRules, TheSameValuesAreTakenAndRefusedWithTheSameMessage)
{
    // The 150 letters take 300 bytes, so a width counted in bytes would refuse a name that fits.
    // The next case appends one "A" to reach 151 characters and must fail.
    const QString a150 = QString(150, QChar(0xC3)); // "Ã", two bytes in UTF-8
    const struct
    {
        const char *why;
        const char *table;
        const char *column;
        QString literal;     // the value as a script writes it
        QString refusal;     // the translated message; empty when the value is taken
        // A null value means that nothing is read back.
        dbe::Value readBack; // what the column then holds, when it matters
    } cases[] = {
        {"postal code with its hyphen", "ZORVA_FIN.CEP", "CEP", "'87000-000'", {}, {}},
        {"postal code of digits only", "ZORVA_FIN.CEP", "CEP", "'87000000'", {}, {}},
        {"postal code of ten characters",
         "ZORVA_FIN.CEP",
         "CEP",
         "'87000-0000'",
         kTooLong.arg(9),
         {}},
        {"formatted CNPJ", "ZORVA_VEN.ENTIDADE", "CPF_CNPJ", "'12.345.678/0001-90'", {}, {}},
        {"formatted CPF", "ZORVA_VEN.ENTIDADE", "CPF_CNPJ", "'123.456.789-09'", {}, {}},
        {"producer's name of 150 accented letters",
         "ZORVA_VEN.ENTIDADE",
         "NOME",
         QLatin1Char('\'') + a150 + QLatin1Char('\''),
         {},
         a150},
        {"producer's name of 151 letters",
         "ZORVA_VEN.ENTIDADE",
         "NOME",
         QLatin1Char('\'') + a150 + QStringLiteral("A'"),
         kTooLong.arg(150),
         {}},
        {"trade name of 61 letters",
         "ZORVA_VEN.ENTIDADE",
         "FANTASIA",
         QStringLiteral("'%1'").arg(QString(61, QLatin1Char('F'))),
         kTooLong.arg(60),
         {}},
        {"state of three letters", "ZORVA_FIN.CIDADE", "UF", "'MSX'", kTooLong.arg(2), {}},
        {"number written as text",
         "ZORVA_FIN.CIDADE",
         "CODIGO_IBGE",
         "'5100250'",
         {},
         qint64(5100250)},
        {"word in a number column", "ZORVA_FIN.CIDADE", "CODIGO_IBGE", "'cinco'", kNotANumber, {}},
        {"number beyond 32 bits", "ZORVA_FIN.CIDADE", "CODIGO_IBGE", "3000000000", kTooBig, {}},
        {"word as the key", "ZORVA_FIN.CIDADE", "ID_CIDADE", "'um'", kNotANumber, {}},
        {"weight", "ZORVA_PEC.CARCACA_PESAGEM", "PESO1", "150.25", {}, 150.25},
        {"the largest weight",
         "ZORVA_PEC.CARCACA_PESAGEM",
         "PESO1",
         "999999999.999",
         {},
         999999999.999},
        {"weight of a billion kg", "ZORVA_PEC.CARCACA_PESAGEM", "PESO1", "1000000000", kTooBig, {}},
        {"word as a weight", "ZORVA_PEC.CARCACA_PESAGEM", "PESO2", "'muito'", kNotANumber, {}},
        {"day without its time",
         "ZORVA_PEC.LOTE_ABATE",
         "DATA",
         "'2026-01-05'",
         {},
         dbe::wallClock(QDate(2026, 1, 5), QTime(0, 0))},
        {"date and time with a T",
         "ZORVA_PEC.LOTE_ABATE",
         "DATA_INICIO",
         "'2026-01-05T07:30:00'",
         {},
         dbe::wallClock(QDate(2026, 1, 5), QTime(7, 30))},
        {"30th of February", "ZORVA_PEC.LOTE_ABATE", "DATA", "'2026-02-30'", kNotADate, {}},
        {"hour 25", "ZORVA_PEC.LOTE_ABATE", "DATA_INICIO", "'2026-01-05 25:00:00'", kNotADate, {}},
        {"word as a date", "ZORVA_PEC.LOTE_ABATE", "DATA", "'amanhã'", kNotADate, {}},
    };
    // The cases share this connection, and accepted rows stay visible to later cases, so generated
    // keys must not repeat.
    dbe::Connection &connection = admin();
    int key = 0;
    for (const auto &c : cases) {
        const QString column = QLatin1String(c.column);
        // WHERE 1 = 0 returns no rows but still describes the columns. The first one is taken as
        // the key, so a table added to the cases needs its key in first place.
        const QString keyColumn =
            connection
                .execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QLatin1String(c.table)),
                         {})
                .columns.front()
                .name;
        // When the key itself is under test it may be named only once in the INSERT, and the
        // case's literal supplies its value.
        const bool ownKey = keyColumn == column;
        // Only the chosen branch is evaluated, so key advances just for generated keys, starting
        // at 1. The literal is filled in last, so a percent sign in it could not be mistaken for a
        // placeholder.
        const QString insert = ownKey ? QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(QLatin1String(c.table), column, c.literal)
                                      : QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, %5)")
                                            .arg(QLatin1String(c.table), keyColumn, column)
                                            .arg(++key)
                                            .arg(c.literal);
        // An empty text stands for an accepted insert from here on.
        const QString raw = failure(connection, insert);
        // The raw text is bound as a parameter, so quotes in it need no escaping. The query uses
        // the connection that has just refused the insert, so a refusal must leave it usable.
        const QString shown =
            raw.isEmpty() ? QString()
                          : scalar(connection,
                                   QStringLiteral("SELECT ZORVA.PKG_ERRO.MENSAGEM_ERRO(:1) M "
                                                  "FROM DUAL"),
                                   {{QStringLiteral("1"), raw}})
                                .toString();
        // Both sides are empty for a value that should be taken, so a wrong refusal and a wrong
        // acceptance both fail here.
        EXPECT_EQ(shown, c.refusal) << c.why << ": " << qPrintable(raw);
        // The row is found again through key, which belongs to this case only if the key was
        // generated.
        if (raw.isEmpty() && !c.readBack.isNull() && !ownKey) {
            EXPECT_EQ(scalar(connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                             .arg(column, QLatin1String(c.table), keyColumn)
                                             .arg(key)),
                      c.readBack)
                << c.why;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ColumnRules,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendTestName);

} // namespace
} // namespace server::test
