/*
 * Runs an embedded Python script in a child process, gives it the workbook's path and turns the
 * one JSON object it prints into plain structs. readBook is the entry point: it fills a Book with
 * its sheets, each holding a sparse map of cells, and with the charts of the whole file in one
 * list. Failures come back as text in Book::error with the lists left empty, so a test looks at
 * that first. The keys the script writes and the keys readBook looks up have to be changed
 * together, since a key that is missing reads as an empty value.
 */
#pragma once

// Reads an xlsx file back with a real reader (openpyxl, through the system's python3), so tests
// compare what a spreadsheet program sees: worksheet names, cells with their types and number
// formats, notes, column widths, frozen panes, and the charts' kind and ranges.

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace xlsxtest {

// One cell as the script reports it. readBook fills it by position, so the order of the fields is
// part of the contract.
struct Cell
{
    QString type; // "s" text, "n" number, "d" date-time, "" empty
    QJsonValue value;
    QString numberFormat;
    bool bold = false;
    QString note;

    bool isInteger() const
    {
        // Qt keeps a JSON number without a fraction as a 64-bit integer and others as double: 12
        // is an integer here, 12.5 is not.
        return type == QLatin1String("n") && value.toVariant().typeId() == QMetaType::LongLong;
    }
    QString text() const { return value.toString(); }
    double number() const { return value.toDouble(); }
    // A time without a date, such as 08:30:00, is also sent as ISO text but gives an invalid
    // QDateTime here; text() still returns it.
    QDateTime dateTime() const { return QDateTime::fromString(value.toString(), Qt::ISODate); }
};

struct Chart
{
    QString kind;                   // "bar" (horizontal) or "col"
    // One entry for each series that has such a range, in the order of the chart's XML.
    QStringList categories, values; // the series' range formulas
    QString title;
};

struct Sheet
{
    QString name;
    int rows = 0; // openpyxl's max_row / max_column (1 for an empty sheet)
    int columns = 0;
    QString freezePanes;                   // "A2", or empty
    QMap<QString, double> widths;          // by column letter
    QMap<std::pair<int, int>, Cell> cells; // by (row, column) from 0

    // A position the script did not report gives a default Cell, whose type is empty, so asking
    // outside the used range is harmless. A1 is cell(0, 0).
    Cell cell(int row, int column) const { return cells.value({row, column}); }
};

struct Book
{
    QStringList sheetNames;
    QList<Sheet> sheets;
    QList<Chart> charts;
    QString error; // the reader's complaint when the file does not open
};

inline const char *readerScript()
{
    // A workbook that does not open is reported as JSON with exit code 0; other exceptions end the
    // script with a traceback and a non-zero code. Cells with neither value nor note are left out,
    // even when they carry a format. Escapes are decoded in cell text only: _x000A_ becomes a line
    // break. Charts are read straight from the zip's XML in the order of their sorted part names,
    // so chart10.xml comes before chart2.xml.
    return R"PY(
import json, re, sys, zipfile, datetime
import openpyxl
path = sys.argv[1]
def decode(s):
    # The format's escapes of characters XML cannot carry (_xHHHH_).
    return re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), s) if isinstance(s, str) else s
try:
    with open(path, 'rb') as f:  # by content, whatever the name's suffix
        wb = openpyxl.load_workbook(f)
except Exception as e:
    print(json.dumps({"error": type(e).__name__ + ": " + str(e)})); sys.exit(0)
out = {"sheets": [], "charts": []}
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and c.comment is None:
                continue
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date)):
                v = v.isoformat()
            elif isinstance(v, datetime.time):
                v = v.isoformat()
            elif isinstance(v, str):
                v = decode(v)
            cells.append({"r": c.row - 1, "c": c.column - 1, "t": c.data_type if c.value is not None else "",
                          "v": v, "f": c.number_format, "b": bool(c.font and c.font.b),
                          "n": c.comment.text if c.comment else ""})
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    out["sheets"].append({"name": ws.title, "rows": ws.max_row, "columns": ws.max_column,
                          "freeze": ws.freeze_panes or "", "widths": widths, "cells": cells})
with zipfile.ZipFile(path) as z:
    for name in sorted(n for n in z.namelist() if re.match(r'xl/charts/chart\d+\.xml$', n)):
        x = z.read(name).decode('utf-8')
        d = re.search(r'<c:barDir val="(\w+)"', x)
        out["charts"].append({"kind": d.group(1) if d else "",
                              "cat": re.findall(r'<c:cat>.*?<c:f>(.*?)</c:f>', x, re.S),
                              "val": re.findall(r'<c:val>.*?<c:f>(.*?)</c:f>', x, re.S),
                              "title": "".join(re.findall(r'<c:title>.*?<a:t>(.*?)</a:t>', x, re.S)[:1])})
print(json.dumps(out))
)PY";
}

// Runs the reader; Book::error says why a file did not open (or the reader did not run).
inline Book readBook(const QString &path)
{
    Book book;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QLatin1String(readerScript()), path});
    // Covers a python3 that does not start, one that runs longer than two minutes and a script
    // that ends with a traceback. The fixed prefix keeps the error from being empty when nothing
    // was written to standard error.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        book.error =
            QStringLiteral("reader failed: ") + QString::fromUtf8(python.readAllStandardError());
        return book;
    }
    const QJsonObject root = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The script ended normally here, so this is its own report that openpyxl could not load the
    // file.
    if (root.contains(QLatin1String("error"))) {
        book.error = root.value(QLatin1String("error")).toString();
        return book;
    }
    for (const QJsonValue &s : root.value(QLatin1String("sheets")).toArray()) {
        const QJsonObject o = s.toObject();
        Sheet sheet;
        sheet.name = o.value(QLatin1String("name")).toString();
        sheet.rows = o.value(QLatin1String("rows")).toInt();
        sheet.columns = o.value(QLatin1String("columns")).toInt();
        sheet.freezePanes = o.value(QLatin1String("freeze")).toString();
        const QJsonObject widths = o.value(QLatin1String("widths")).toObject();
        for (auto it = widths.begin(); it != widths.end(); ++it)
            sheet.widths.insert(it.key(), it.value().toDouble());
        for (const QJsonValue &c : o.value(QLatin1String("cells")).toArray()) {
            const QJsonObject co = c.toObject();
            // The values follow the order of Cell's fields: type, value, number format, bold,
            // note.
            Cell cell{co.value(QLatin1String("t")).toString(), co.value(QLatin1String("v")),
                      co.value(QLatin1String("f")).toString(),
                      co.value(QLatin1String("b")).toBool(),
                      co.value(QLatin1String("n")).toString()};
            sheet.cells.insert(
                {co.value(QLatin1String("r")).toInt(), co.value(QLatin1String("c")).toInt()}, cell);
        }
        book.sheetNames << sheet.name;
        book.sheets << sheet;
    }
    for (const QJsonValue &c : root.value(QLatin1String("charts")).toArray()) {
        const QJsonObject o = c.toObject();
        Chart chart;
        chart.kind = o.value(QLatin1String("kind")).toString();
        chart.title = o.value(QLatin1String("title")).toString();
        for (const QJsonValue &v : o.value(QLatin1String("cat")).toArray())
            chart.categories << v.toString();
        for (const QJsonValue &v : o.value(QLatin1String("val")).toArray())
            chart.values << v.toString();
        book.charts << chart;
    }
    return book;
}

} // namespace xlsxtest
