// The origin map workbook: typed cells by column, the rendering total, the totals per state.
#include "OriginMapWorkbook.h"

#include "host/Csv.h"
#include "platform/dbe/DecimalSum.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/ValueConvert.h"
#include "platform/xlsx/Workbook.h"

#include <QMap>
#include <algorithm>
#include <cmath>
#include <vector>

namespace host {

namespace {

// Turns two open queries into three worksheets: the lines, the rendering summary with a total row,
// and sums per state worked out here from the lines. The first two share writeRows, which takes a
// kind for each column from its name and lets writeValue choose each cell from that kind and the
// value's own type. The state sheet reads the same lines a second time by row index, adds them up
// in a map and charts the result.
const QString kMapa = QStringLiteral("Mapa");
const QString kGraxaria = QStringLiteral("Graxaria");
const QString kOrigem = QStringLiteral("Origem");
// Stands in for a missing state both as the map key and as the label on the sheet, so writeStates
// can find it again and move it to the end.
const QString kNoState = QStringLiteral("(sem UF)");

const xlsx::Style kHeading{.bold = true};
const xlsx::Style kHeads{.numberFormat = QStringLiteral("#,##0")};
const xlsx::Style kWeight{.numberFormat = QStringLiteral("#,##0.0")};
const xlsx::Style kHeadsTotal{.numberFormat = QStringLiteral("#,##0"), .bold = true};
const xlsx::Style kWeightTotal{.numberFormat = QStringLiteral("#,##0.0"), .bold = true};

// Heads and Weight choose number formats; Date only widens the column, since date cells are
// recognised by the value's type.
enum class Kind { Date, Heads, Weight, Other };

// How each column of the two queries is written; columns not named here go by their values.
struct ColumnKind
{
    const char *name;
    Kind kind;
};

// Names are compared exactly, capitals included. A column renamed in a query falls to Other
// without an error: its numbers are still written, but lose their format.
constexpr ColumnKind kKinds[] = {
    {"DATA_INICIO", Kind::Date},
    {"DATA_FIM", Kind::Date},
    {"DATA", Kind::Date},
    {"QTD_MACHO", Kind::Heads},
    {"TOTAL_QTD_MACHO_DATA", Kind::Heads},
    {"TOTAL_QTD_MACHO_PERIODO", Kind::Heads},
    {"QTD_FEMEA", Kind::Heads},
    {"TOTAL_QTD_FEMEA_DATA", Kind::Heads},
    {"TOTAL_QTD_FEMEA_PERIODO", Kind::Heads},
    {"TOTAL_GERAL_QTD", Kind::Heads},
    {"QTDE_CABECAS", Kind::Heads},
    {"PESO_MACHO", Kind::Weight},
    {"TOTAL_PESO_MACHO_DATA", Kind::Weight},
    {"TOTAL_PESO_MACHO_PERIODO", Kind::Weight},
    {"PESO_FEMEA", Kind::Weight},
    {"TOTAL_PESO_FEMEA_DATA", Kind::Weight},
    {"TOTAL_PESO_FEMEA_PERIODO", Kind::Weight},
    {"TOTAL_GERAL_PESO", Kind::Weight},
};

Kind kindOf(const QString &column)
{
    for (const ColumnKind &k : kKinds)
        if (column == QLatin1String(k.name))
            return k.kind;
    return Kind::Other;
}

bool isNumber(const QVariant &value)
{
    // Numbers held in other types, numeric text included, are written as text by writeValue and
    // count as 0 in numberAt.
    const int id = value.typeId();
    return id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int;
}

bool isWhole(double value)
{
    // The limit lies just below 2^53 (about 9.007e15), so a double that passes holds its whole
    // number exactly and converts to qint64 without overflow. NaN and infinity are refused first.
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15;
}

// A value as the cell its column's kind asks for; null stays an empty cell, and a value the
// kind does not fit is written as what it is.
void writeValue(xlsx::Worksheet &sheet, int row, int column, const QVariant &value, Kind kind)
{
    if (value.isNull())
        return;
    const int id = value.typeId();
    // The value's type decides here, whatever the kind: a date in a column of kind Other is still
    // a date cell, and text in a Date column goes on to writeText below.
    if (id == QMetaType::QDate || id == QMetaType::QDateTime) {
        sheet.writeDateTime(row, column, dbe::valueToDateTime(value));
        return;
    }
    if (isNumber(value)) {
        const double number = value.toDouble();
        // Tested before the whole-number cases so that a weight of 250 keeps its decimal and shows
        // as 250.0. For heads, a double 12.0 becomes the integer 12 with the heads format, while
        // 12.5 is written as a plain number without it.
        if (kind == Kind::Weight)
            sheet.writeNumber(row, column, decimalValue(number), kWeight);
        else if (id != QMetaType::Double)
            sheet.writeInteger(row, column, value.toLongLong(),
                               kind == Kind::Heads ? kHeads : xlsx::Style{});
        else if (isWhole(number))
            sheet.writeInteger(row, column, qint64(number),
                               kind == Kind::Heads ? kHeads : xlsx::Style{});
        else
            sheet.writeNumber(row, column, decimalValue(number));
        return;
    }
    sheet.writeText(row, column, value.toString());
}

constexpr double kMinWidth = 9;
constexpr double kMaxTextWidth = 50;

// A query's rows under bold, frozen headings (its column names); widths fit the headings,
// dates and numbers, and the longest text up to a limit.
void writeRows(dbe::Query &query, xlsx::Worksheet &sheet)
{
    const int columns = query.fieldCount();
    const int rows = query.recordCount();
    std::vector<Kind> kinds;
    std::vector<double> widths;
    for (int c = 0; c < columns; ++c) {
        const QString name = query.field(c).fieldName();
        kinds.push_back(kindOf(name));
        // Two more than the name's length, and at least kMinWidth: DATA gets 9,
        // TOTAL_QTD_MACHO_PERIODO (23 characters) gets 25. The text limit does not apply to
        // headings.
        widths.push_back(std::max<double>(kMinWidth, name.size() + 2));
        sheet.writeText(0, c, name, kHeading);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QVariant value = query.value(r, c);
            // Row 0 holds the headings, so query row r lands on sheet row r + 1.
            writeValue(sheet, r + 1, c, value, kinds[size_t(c)]);
            // Only text widens a column: 20 characters ask for 22, 80 are held to 50. The outer
            // maximum keeps a heading that is already wider.
            if (value.typeId() == QMetaType::QString)
                widths[size_t(c)] =
                    std::max<double>(widths[size_t(c)],
                                     std::min<double>(kMaxTextWidth, value.toString().size() + 2));
        }
    }
    for (int c = 0; c < columns; ++c) {
        const double width = widths[size_t(c)];
        sheet.setColumnWidth(c, kinds[size_t(c)] == Kind::Date ? std::max(width, 11.0) : width);
    }
    sheet.freezePanes(1, 0);
}

double numberAt(const dbe::Query &query, int row, int column)
{
    // A negative index means the query has no such column; it then counts as 0, as nulls and text
    // do, so the sums go on without it.
    if (column < 0)
        return 0;
    const QVariant value = query.value(row, column);
    return isNumber(value) ? value.toDouble() : 0;
}

struct StateTotal
{
    // A double because the counts may arrive as doubles; it is rounded to a whole number only when
    // written.
    double heads = 0;
    dbe::DecimalSum weight; // the lines' weights added as the decimals they are
};

void writeRendering(dbe::Query &rendering, xlsx::Worksheet &sheet)
{
    writeRows(rendering, sheet);
    const int heads = rendering.fieldIndex(QStringLiteral("QTDE_CABECAS"));
    double total = 0;
    for (int r = 0; r < rendering.recordCount(); ++r)
        total += numberAt(rendering, r, heads);
    // The first row below those written by writeRows: three records fill rows 1 to 3 and the total
    // goes to row 4. Without records it goes to row 1 with a total of 0.
    const int row = rendering.recordCount() + 1;
    sheet.writeText(row, 0, QStringLiteral("TOTAL"), kHeading);
    if (heads >= 0)
        sheet.writeInteger(row, heads, qint64(std::llround(total)), kHeadsTotal);
}

void writeStates(dbe::Query &lines, xlsx::Worksheet &sheet)
{
    const int origin = lines.fieldIndex(QStringLiteral("PROCEDENCIA"));
    const int males = lines.fieldIndex(QStringLiteral("QTD_MACHO"));
    const int females = lines.fieldIndex(QStringLiteral("QTD_FEMEA"));
    const int maleWeight = lines.fieldIndex(QStringLiteral("PESO_MACHO"));
    const int femaleWeight = lines.fieldIndex(QStringLiteral("PESO_FEMEA"));
    QMap<QString, StateTotal> states;
    StateTotal all;
    for (int r = 0; r < lines.recordCount(); ++r) {
        // Lines without a recognisable state are gathered under kNoState rather than skipped, so
        // the state rows still account for every line in the total.
        QString state = origin >= 0 ? stateOf(lines.value(r, origin).toString()) : QString();
        if (state.isEmpty())
            state = kNoState;
        // Creates a zeroed total the first time a state appears.
        StateTotal &total = states[state];
        const double heads = numberAt(lines, r, males) + numberAt(lines, r, females);
        total.heads += heads;
        all.heads += heads;
        // Male and female weights go into one sum, added to the state and to the grand total in
        // the same pass.
        for (const int weight : {maleWeight, femaleWeight}) {
            total.weight.add(numberAt(lines, r, weight));
            all.weight.add(numberAt(lines, r, weight));
        }
    }
    // States in alphabetical order, the lines without one last.
    QStringList order = states.keys();
    // The map's keys come sorted, and "(" sorts before letters, so the label would otherwise head
    // the list.
    order.removeAll(kNoState);
    if (states.contains(kNoState))
        order << kNoState;

    sheet.writeText(0, 0, QStringLiteral("UF"), kHeading);
    sheet.writeText(0, 1, QStringLiteral("Cabeças"), kHeading);
    sheet.writeText(0, 2, QStringLiteral("Peso Morto (kg)"), kHeading);
    sheet.setColumnWidth(0, 10);
    sheet.setColumnWidth(1, 12);
    sheet.setColumnWidth(2, 16);
    // Left one past the last state by the loop, which is where the total row goes.
    int row = 1;
    for (const QString &state : order) {
        const StateTotal &total = states[state];
        sheet.writeText(row, 0, state);
        sheet.writeInteger(row, 1, qint64(std::llround(total.heads)), kHeads);
        sheet.writeNumber(row, 2, total.weight.value(), kWeight);
        ++row;
    }
    sheet.writeText(row, 0, QStringLiteral("Total"), kHeading);
    sheet.writeInteger(row, 1, qint64(std::llround(all.heads)), kHeadsTotal);
    sheet.writeNumber(row, 2, all.weight.value(), kWeightTotal);
    sheet.freezePanes(1, 0);
    // The headings and a total row of zeros are already written by now; only the chart is left
    // out.
    if (order.isEmpty())
        return; // a period without lines has nothing to chart
    // The height grows by one bar per state above a fixed frame: nine states give 90 + 22 * 9 =
    // 288, the minimum, and ten give 310. The chart's last row is the number of states, which
    // leaves the total row out of the bars.
    constexpr int kBarPx = 22;
    constexpr int kFramePx = 90;
    sheet.addBarChart({.title = QStringLiteral("Cabeças por UF de origem"),
                       .seriesName = QStringLiteral("Cabeças"),
                       .firstRow = 1,
                       .lastRow = int(order.size()),
                       .categoryColumn = 0,
                       .valueColumn = 1,
                       .categoryAxisTitle = QStringLiteral("UF"),
                       .valueAxisTitle = QStringLiteral("Cabeças"),
                       .bars = xlsx::BarChart::Bars::Horizontal,
                       .anchorRow = 1,
                       .anchorColumn = 4,
                       .widthPx = 560,
                       .heightPx = std::max(288, kFramePx + kBarPx * int(order.size()))});
}

} // namespace

QString stateOf(const QString &procedencia)
{
    // Searching from the end lets a town's name contain the separator: "BOA VISTA - NORTE - SP"
    // gives "SP". The 3 skips the separator itself; a hyphen without spaces around it does not
    // count.
    const qsizetype dash = procedencia.lastIndexOf(QLatin1String(" - "));
    return dash < 0 ? QString() : procedencia.mid(dash + 3).trimmed();
}

void buildOriginMapWorkbook(dbe::Query &lines, dbe::Query &rendering, xlsx::Workbook &book)
{
    writeRows(lines, book.addWorksheet(kMapa));
    writeRendering(rendering, book.addWorksheet(kGraxaria));
    writeStates(lines, book.addWorksheet(kOrigem));
}

} // namespace host
