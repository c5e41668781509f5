// "zorva-host origin-map --output FILE.xlsx" against the CSV of the same choices: every line
// as typed cells, the rendering summary with its total, heads and weight per state with their
// chart; an empty period; outputs it refuses.
#include "ExportFixture.h"
#include "support/XlsxReader.h"

#include "host/OriginMapWorkbook.h"

#include <QMap>
#include <QProcess>
#include <cmath>

using namespace exporttest;

namespace {

QString hostProgram()
{
    return qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + QStringLiteral("/bin/zorva-host");
}

struct HostRun
{
    int exitCode = -1;
    QString errors;
};

HostRun runHost(const QStringList &args)
{
    QProcess process;
    // As on a Brazilian desk: decimal comma in the C library's number format.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(hostProgram(), args);
    HostRun run;
    if (!process.waitForFinished(300000))
        return run;
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// RFC 4180 lines: fields split on commas outside double quotes, "" inside them a quote.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\n') {
            fields << field;
            rows << fields;
            fields.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// Columns the database keeps as text, whatever their texts look like (SIF: "1821").
const QStringList kTextColumns = {"NOME", "PROPRIETARIO", "PROCEDENCIA", "SIF", "DESCRICAO"};

// A cell against the CSV text of the same value: dates as dates, numbers as numbers (whole
// ones as integers), texts as texts, empty as empty.
void expectSameValue(const xlsxtest::Cell &cell, const QString &csv, const QString &column,
                     const std::string &where)
{
    if (csv.isEmpty()) {
        EXPECT_EQ(cell.type, QString()) << where;
        return;
    }
    if (kTextColumns.contains(column)) {
        EXPECT_EQ(cell.type, QStringLiteral("s")) << where;
        EXPECT_EQ(cell.text(), csv) << where;
        return;
    }
    const QDate date = QDate::fromString(csv, Qt::ISODate);
    bool isNumber = false;
    const double number = csv.toDouble(&isNumber);
    if (date.isValid()) {
        EXPECT_EQ(cell.type, QStringLiteral("d")) << where;
        EXPECT_EQ(cell.dateTime(), date.startOfDay()) << where;
    } else if (isNumber) {
        EXPECT_EQ(cell.type, QStringLiteral("n")) << where;
        EXPECT_EQ(cell.number(), number) << where;
        if (number == std::trunc(number) && !csv.contains(u'.')) {
            EXPECT_TRUE(cell.isInteger() || cell.numberFormat == QLatin1String("#,##0.0")) << where;
        }
    } else {
        EXPECT_EQ(cell.text(), csv) << where;
    }
}

class BatchWorkbook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(hostProgram()))
            GTEST_SKIP() << "zorva-host is not built";
        db = dir.filePath(QStringLiteral("demo.db"));
        const HostRun made = runHost({QStringLiteral("demo-db"), QStringLiteral("--db"), db,
                                      QStringLiteral("--days"), QStringLiteral("20"),
                                      QStringLiteral("--lots-per-day"), QStringLiteral("6"),
                                      QStringLiteral("--start"), QStringLiteral("2026-01-01")});
        ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    }

    HostRun originMap(const QString &from, const QString &to, const QStringList &outputs)
    {
        return runHost(QStringList{QStringLiteral("origin-map"), QStringLiteral("--db"), db,
                                   QStringLiteral("--company"), QStringLiteral("1"),
                                   QStringLiteral("--from"), from, QStringLiteral("--to"), to} +
                       outputs);
    }

    QTemporaryDir dir;
    QString db;
};

TEST_F(BatchWorkbook, SheetsHoldTheLinesTheRenderingAndTheStatesOfTheCsv)
{
    const QString csv = dir.filePath(QStringLiteral("m.csv"));
    const QString summary = dir.filePath(QStringLiteral("s.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("m.xlsx"));
    const QString from = QStringLiteral("2026-01-01"), to = QStringLiteral("2026-01-20");
    HostRun run = originMap(from, to, {QStringLiteral("--output"), csv, "--summary-csv", summary});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    run = originMap(from, to, {QStringLiteral("--output"), xlsx});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QList<QStringList> lines = parseCsv(QString::fromUtf8(readAll(csv)));
    const QList<QStringList> rendering = parseCsv(QString::fromUtf8(readAll(summary)));
    ASSERT_GT(lines.size(), 50);
    const xlsxtest::Book book = xlsxtest::readBook(xlsx);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    ASSERT_EQ(book.sheetNames, (QStringList{QStringLiteral("Mapa"), QStringLiteral("Graxaria"),
                                            QStringLiteral("Origem")}));

    const xlsxtest::Sheet &mapa = book.sheets[0];
    EXPECT_EQ(mapa.freezePanes, QStringLiteral("A2"));
    EXPECT_EQ(mapa.rows, lines.size());
    EXPECT_EQ(mapa.columns, 22);
    for (int r = 0; r < lines.size(); ++r)
        for (int c = 0; c < lines[r].size(); ++c)
            expectSameValue(mapa.cell(r, c), lines[r][c], lines[0][c],
                            "Mapa " + std::to_string(r) + "," + std::to_string(c));
    EXPECT_TRUE(mapa.cell(0, 0).bold);
    EXPECT_EQ(mapa.cell(1, 11).numberFormat, QStringLiteral("#,##0.0")) << "PESO_MACHO";
    EXPECT_TRUE(mapa.cell(1, 8).isInteger()) << "QTD_MACHO";

    const xlsxtest::Sheet &graxaria = book.sheets[1];
    qint64 renderingHeads = 0;
    for (int r = 0; r < rendering.size(); ++r) {
        for (int c = 0; c < rendering[r].size(); ++c)
            expectSameValue(graxaria.cell(r, c), rendering[r][c], rendering[0][c],
                            "Graxaria " + std::to_string(r) + "," + std::to_string(c));
        if (r > 0)
            renderingHeads += rendering[r][3].toLongLong();
    }
    EXPECT_EQ(graxaria.cell(rendering.size(), 0).text(), QStringLiteral("TOTAL"));
    EXPECT_EQ(graxaria.cell(rendering.size(), 3).number(), renderingHeads);

    // Heads and weight per state, summed from the CSV's lines.
    const QStringList header = lines[0];
    const int origin = header.indexOf(QStringLiteral("PROCEDENCIA"));
    QMap<QString, std::pair<qint64, double>> states;
    for (int r = 1; r < lines.size(); ++r) {
        const QStringList &l = lines[r];
        QString state = host::stateOf(l[origin]);
        if (state.isEmpty())
            state = QStringLiteral("(sem UF)");
        states[state].first += l[header.indexOf(QStringLiteral("QTD_MACHO"))].toLongLong() +
                               l[header.indexOf(QStringLiteral("QTD_FEMEA"))].toLongLong();
        states[state].second += l[header.indexOf(QStringLiteral("PESO_MACHO"))].toDouble() +
                                l[header.indexOf(QStringLiteral("PESO_FEMEA"))].toDouble();
    }
    const xlsxtest::Sheet &origem = book.sheets[2];
    EXPECT_EQ(origem.cell(0, 1).text(), QStringLiteral("Cabeças"));
    const int stateRows = int(states.size());
    qint64 allHeads = 0;
    for (int r = 1; r <= stateRows; ++r) {
        const QString state = origem.cell(r, 0).text();
        ASSERT_TRUE(states.contains(state)) << state.toStdString();
        EXPECT_EQ(origem.cell(r, 1).number(), states[state].first) << state.toStdString();
        EXPECT_NEAR(origem.cell(r, 2).number(), states[state].second, 1e-6) << state.toStdString();
        allHeads += states[state].first;
    }
    EXPECT_EQ(origem.cell(stateRows + 1, 0).text(), QStringLiteral("Total"));
    EXPECT_EQ(origem.cell(stateRows + 1, 1).number(), allHeads);
    EXPECT_EQ(origem.cell(stateRows + 1, 1).number(),
              lines[1][header.indexOf(QStringLiteral("TOTAL_GERAL_QTD"))].toLongLong());
    ASSERT_EQ(book.charts.size(), 1);
    EXPECT_EQ(book.charts[0].kind, QStringLiteral("bar"));
    EXPECT_EQ(book.charts[0].categories,
              QStringList{QStringLiteral("Origem!$A$2:$A$%1").arg(stateRows + 1)});
    EXPECT_EQ(book.charts[0].values,
              QStringList{QStringLiteral("Origem!$B$2:$B$%1").arg(stateRows + 1)});
}

TEST_F(BatchWorkbook, PeriodWithoutLotsGivesHeadingsAndZeroTotalsWithoutAChart)
{
    const QString xlsx = dir.filePath(QStringLiteral("vazio.xlsx"));
    const HostRun run = originMap(QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"),
                                  {QStringLiteral("--output"), xlsx});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const xlsxtest::Book book = xlsxtest::readBook(xlsx);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_EQ(book.sheets[0].cells.size(), 22) << "the headings only";
    EXPECT_EQ(book.sheets[1].cell(1, 0).text(), QStringLiteral("TOTAL"));
    EXPECT_EQ(book.sheets[1].cell(1, 3).number(), 0);
    EXPECT_EQ(book.sheets[2].cell(1, 0).text(), QStringLiteral("Total"));
    EXPECT_TRUE(book.charts.isEmpty());
}

TEST_F(BatchWorkbook, OutputsItCannotWriteAreRefusedAndLeaveNothing)
{
    const struct
    {
        const char *name;
        QString output;
        int exitCode;
        const char *message;
    } cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("nada/m.xlsx")), 1,
         "the folder does not exist"},
        // No regular file: refused before anything runs, as bad usage.
        {"a folder", dir.filePath(QStringLiteral("pasta.xlsx")), 2, "it is a folder"},
        {"another format", dir.filePath(QStringLiteral("m.xls")), 2, ".xlsx"},
    };
    QDir(dir.path()).mkdir(QStringLiteral("pasta.xlsx"));
    const QStringList before = entries(dir.path());
    for (const auto &c : cases) {
        const HostRun run = originMap(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-02"),
                                      {QStringLiteral("--output"), c.output});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.message)))
            << c.name << ": " << run.errors.toStdString();
    }
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("pasta.xlsx"))).isEmpty());
}

} // namespace
