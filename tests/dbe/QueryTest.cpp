// Queries on a real SQLite file: parameters, fields and their types, navigation, cached edits and
// failures.

#include "DbeFixture.h"
#include "dbe/Connection.h"
#include "dbe/DateText.h"

#include <QFile>
#include <unistd.h>

using namespace dbe;
using namespace dbetest;

namespace {

// Runs Query objects against the SQLite file that the DbeTest fixture provides and checks what
// comes back through fields, parameters, navigation and errors. Most tests follow one path:
// query() builds a Query from SQL text, parameters are set by name, open() or exec() runs it, and
// the current row is then read through Field objects. The expected values lean on the fixture's
// table of two companies, with codes 1 and 2, so changing that data breaks several tests at once.
// Where a test must know what the database itself holds, it asks through scalar() rather than
// through the query under test.
class QueryTest : public DbeTest
{
};

TEST_F(QueryTest, FieldsCarryUpperCaseNamesAndDetectedTypes)
{
    // The columns mix declared ones with expressions, which have no declared type to go by: a
    // truncated date, arithmetic, a window count, a literal and an echoed parameter.
    auto q = query(QStringLiteral(
        "SELECT codigo_empresa, razao_social, sif, logotipo, obs, criada, trunc(criada) dia,\n"
        "       1.5 * 2 fator, count(*) over () total, 'x' texto, :d echo\n"
        "FROM zorva_fis.empresa ORDER BY codigo_empresa"));
    q->paramByName(QStringLiteral("d")).setAsDate(QDate(2024, 5, 6));
    q->open();
    const struct
    {
        const char *name;
        FieldType type;
        // The value expected in the first row. OBS is null there and must still be reported as
        // Memo, so a null first value must not decide the type.
        Value first;
    } expected[] = {
        {"CODIGO_EMPRESA", FieldType::Integer, qint64(1)},
        {"RAZAO_SOCIAL", FieldType::String, QStringLiteral("Frigorífico Sul")},
        {"SIF", FieldType::Float, 1234.5},
        {"LOGOTIPO", FieldType::Blob, QByteArray("BM")},
        {"OBS", FieldType::Memo, Value()},
        {"CRIADA", FieldType::DateTime, dbe::wallClock(QDate(2024, 3, 1), QTime(8, 30))},
        {"DIA", FieldType::DateTime, dbe::wallClock(QDate(2024, 3, 1), QTime(0, 0))},
        {"FATOR", FieldType::Float, 3.0},
        {"TOTAL", FieldType::Integer, qint64(2)},
        {"TEXTO", FieldType::String, QStringLiteral("x")},
        {"ECHO", FieldType::DateTime, dbe::wallClock(QDate(2024, 5, 6), QTime(0, 0))},
    };
    ASSERT_EQ(q->fieldCount(), int(std::size(expected)));
    for (const auto &e : expected) {
        // The lookup uses the lower-case name while fieldName() must answer in upper case, so this
        // also proves that lookup ignores case.
        const Field f = q->fieldByName(QString::fromLatin1(e.name).toLower());
        EXPECT_EQ(f.fieldName(), QString::fromLatin1(e.name));
        EXPECT_EQ(f.dataType(), e.type) << e.name;
        EXPECT_EQ(f.value(), e.first) << e.name;
    }
    // Binary data shows as what it is, never as its bytes; an empty one shows nothing.
    EXPECT_EQ(q->fieldByName(QStringLiteral("LOGOTIPO")).displayText(), QStringLiteral("(BLOB)"));
    q->next();
    EXPECT_EQ(q->fieldByName(QStringLiteral("LOGOTIPO")).displayText(), QString());
}

TEST_F(QueryTest, FieldReadersConvertAndReadNullAsZero)
{
    auto q = query(QStringLiteral("SELECT sif, criada, razao_social FROM zorva_fis.empresa "
                                  "ORDER BY codigo_empresa"));
    q->open();
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("1234.5"));
    // 1234.5 has a fraction, so reading it as an integer must throw instead of rounding or
    // truncating.
    EXPECT_THROW(q->field(0).asInteger(), Error);
    // asString() gives the year-first form and displayText() the day-first form of the same value.
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("2024-03-01 08:30:00"));
    EXPECT_EQ(q->field(1).displayText(), QStringLiteral("01/03/2024 08:30:00"));
    EXPECT_THROW(q->field(2).asFloat(), Error);
    q->next();
    EXPECT_TRUE(q->field(0).isNull());
    EXPECT_EQ(q->field(0).asFloat(), 0.0);
    EXPECT_EQ(q->field(0).asInteger(), 0);
    // This row's date shows alone, whereas the first row's 08:30 brought its time into the text.
    EXPECT_EQ(q->field(1).displayText(), QStringLiteral("02/03/2024"));
}

TEST_F(QueryTest, DisplayFormatGoesThroughTheInstalledFormatter)
{
    auto q = query(QStringLiteral("SELECT sif FROM zorva_fis.empresa WHERE codigo_empresa = 1"));
    q->open();
    // The Field is a copy, yet the label and format set through it are read back below from a
    // fresh q->field(0), so they belong to the query's field and not to this object.
    Field f = q->field(0);
    f.setDisplayLabel(QStringLiteral("Inspeção"));
    f.setDisplayFormat(QStringLiteral("#,0.0"));
    EXPECT_EQ(f.displayText(), QStringLiteral("1234.5")); // the default ignores the format
    setDisplayFormatter([](const Value &v, FieldType, const QString &format) {
        return format + QLatin1Char('|') + v.toString();
    });
    EXPECT_EQ(f.displayText(), QStringLiteral("#,0.0|1234.5"));
    // The formatter is installed through a free function and not on the query, so it is put back
    // to the default here to keep it from reaching later tests.
    setDisplayFormatter(nullptr);
    q->close();
    q->open(); // presentation survives a reopen
    EXPECT_EQ(q->field(0).displayName(), QStringLiteral("Inspeção"));
    EXPECT_EQ(q->field(0).displayFormat(), QStringLiteral("#,0.0"));
}

TEST_F(QueryTest, NavigatesTheRowSet)
{
    auto q = query(QStringLiteral("SELECT codigo_empresa FROM zorva_fis.empresa ORDER BY 1"));
    q->open();
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->recordCount(), 2);
    QList<qint64> seen;
    for (q->first(); !q->eof(); q->next())
        seen << q->field(0).asInteger();
    EXPECT_EQ(seen, (QList<qint64>{1, 2}));
    // Running past the end leaves the query on the last row, and recNo() counts from zero: two
    // rows give 1.
    EXPECT_EQ(q->recNo(), 1);
    q->prior();
    // The first prior() moves from row 1 to row 0; the second has nowhere to go, so it raises
    // bof() and stays on the first row.
    q->prior();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->field(0).asInteger(), 1);

    auto empty = query(QStringLiteral("SELECT * FROM zorva_fis.empresa WHERE 1 = 0"));
    empty->open();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->eof());
    // An empty result still has its fields, and reading one gives null instead of throwing.
    EXPECT_TRUE(empty->field(0).isNull());
}

TEST_F(QueryTest, CachedEditsStayOnTheClient)
{
    auto q = query(QStringLiteral("SELECT codigo_empresa, razao_social FROM zorva_fis.empresa "
                                  "ORDER BY 1"));
    q->open();
    EXPECT_THROW(q->field(1).setValue(QStringLiteral("x")), Error); // not editing
    q->edit();
    q->field(1).setValue(QStringLiteral("Editada"));
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("Editada"));
    // Cancelling drops the pending value and brings back the one that was read.
    q->cancel();
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("Frigorífico Sul"));
    q->edit();
    q->field(0).setValue(QStringLiteral("10"));
    q->post();
    EXPECT_EQ(q->field(0).value(), Value(qint64(10))); // converted to the field's type
    EXPECT_EQ(q->value(0, 0), Value(qint64(10)));
    // Counted by the database itself: post() changed only the rows held by the query, so no
    // company 10 exists in the table.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM zorva_fis.empresa WHERE codigo_empresa = 10")),
        Value(qint64(0)));
}

TEST_F(QueryTest, ChangingTheTextClosesAndKeepsValuesOfParametersThatStay)
{
    auto q = query(QStringLiteral("SELECT :a x FROM dual"));
    // Set as "A" for a parameter written :a, since parameter names match in either case.
    q->paramByName(QStringLiteral("A")).setAsInteger(7);
    q->open();
    bool closedSignal = false;
    QObject::connect(q.get(), &Query::closed, [&] { closedSignal = true; });
    q->addSql(QStringLiteral("WHERE :b IS NULL"));
    EXPECT_FALSE(q->isOpen());
    EXPECT_TRUE(closedSignal);
    ASSERT_EQ(q->paramCount(), 2);
    // The new text has two parameters; :a is in both texts and keeps its 7.
    EXPECT_EQ(q->param(0).value(), Value(qint64(7)));
    q->paramByName(QStringLiteral("b")).setAsString(QString()); // empty text is NULL
    q->open();
    EXPECT_EQ(q->recordCount(), 1);
    EXPECT_THROW(q->paramByName(QStringLiteral("nope")), Error);
}

TEST_F(QueryTest, TypedParametersBind)
{
    auto q = query(QStringLiteral("SELECT :s, :f, :i, :d, :dt, :b, :n FROM dual"));
    q->paramByName(QStringLiteral("s")).setAsString(QStringLiteral("ação"));
    q->paramByName(QStringLiteral("f")).setAsFloat(2.5);
    q->paramByName(QStringLiteral("i")).setAsInteger(-3);
    q->paramByName(QStringLiteral("d")).setAsDate(QDate(2024, 2, 29));
    // The 999 milliseconds are dropped, not rounded up: 10:01:02.999 reads back as 10:01:02.
    q->paramByName(QStringLiteral("dt"))
        .setAsDateTime(dbe::wallClock(QDate(2024, 2, 29), QTime(10, 1, 2, 999)));
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    q->paramByName(QStringLiteral("b")).setAsBlob(QByteArray("\x00\x01", 2));
    // A cleared parameter is bound as NULL, unlike one never set, which makes open() fail.
    q->paramByName(QStringLiteral("n")).clear();
    q->open();
    EXPECT_EQ(q->value(0, 0), Value(QStringLiteral("ação")));
    EXPECT_EQ(q->value(0, 1), Value(2.5));
    EXPECT_EQ(q->value(0, 2), Value(qint64(-3)));
    EXPECT_EQ(q->value(0, 3), Value(dbe::wallClock(QDate(2024, 2, 29), QTime(0, 0))));
    EXPECT_EQ(q->value(0, 4), Value(dbe::wallClock(QDate(2024, 2, 29), QTime(10, 1, 2))));
    EXPECT_EQ(q->value(0, 5), Value(QByteArray("\x00\x01", 2)));
    EXPECT_TRUE(q->value(0, 6).isNull());

    // A date the text form cannot hold is refused, not stored unreadable.
    q->paramByName(QStringLiteral("d")).setAsDate(QDate(10000, 1, 1));
    // The setter accepts the five-digit year; the refusal comes when the query runs.
    EXPECT_THROW(q->open(), Error);
}

TEST_F(QueryTest, BlocksRunInOrderAndRollBackAsAWhole)
{
    auto q =
        query(QStringLiteral("BEGIN\n"
                             "  INSERT INTO ZORVA.ZORVA_SESSION (NAME, N_VALUE) VALUES (:n, 1);\n"
                             "  UPDATE ZORVA.ZORVA_SESSION SET C_VALUE = 'v' WHERE NAME = :n;\n"
                             "END;"));
    q->paramByName(QStringLiteral("n")).setAsString(QStringLiteral("*BDE*X"));
    q->exec();
    EXPECT_EQ(scalar(QStringLiteral("SELECT C_VALUE FROM ZORVA.ZORVA_SESSION")),
              Value(QStringLiteral("v")));

    auto failing = query(
        QStringLiteral("BEGIN DELETE ZORVA.ZORVA_SESSION; INSERT INTO NADA VALUES (1); END;"));
    EXPECT_THROW(failing->exec(), Error);
    // The DELETE stands before the failing INSERT, so the row from the first block survives only
    // if the failure undoes the whole block.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ZORVA.ZORVA_SESSION")), Value(qint64(1)));
}

TEST_F(QueryTest, FailuresCarryTheServerMessage)
{
    QFile::setPermissions(path, QFile::ReadOwner); // read-only for the write row
    const struct
    {
        const char *why;
        const char *sql;
        // Null where only the failure itself is checked and not its text.
        const char *message;
    } cases[] = {
        {"malformed SQL", "SELEC 1", "near \"SELEC\": syntax error"},
        {"unknown table", "SELECT * FROM nada", "no such table: nada"},
        {"unknown column", "SELECT nada FROM zorva_fis.empresa", "no such column: nada"},
        {"parameter never set", "SELECT :semvalor FROM dual", "no value for parameter: semvalor"},
        {"date literal", "SELECT DATE '2024-13-45' FROM dual",
         "invalid date literal: DATE '2024-13-45'"},
        {"open of a statement without rows", "DELETE ZORVA.ZORVA_SESSION", nullptr},
        {"write on a read-only file", "INSERT INTO ZORVA.ZORVA_SESSION (NAME) VALUES ('x')",
         "attempt to write a readonly database"},
    };
    for (const auto &c : cases) {
        if (QByteArray(c.sql).startsWith("INSERT") && geteuid() == 0)
            continue; // file permissions do not bind the superuser
        auto q = query(QString::fromUtf8(c.sql));
        try {
            // The DELETE deliberately goes through open(), which must refuse a statement that
            // returns no rows; the INSERT needs exec() so that the read-only file is what stops
            // it.
            if (c.message && QByteArray(c.sql).startsWith("INSERT"))
                q->exec();
            else
                q->open();
            ADD_FAILURE() << c.why;
        } catch (const Error &e) {
            if (c.message) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.why;
            }
        }
        EXPECT_FALSE(q->isOpen()) << c.why;
    }
}

} // namespace
