#pragma once

// An xlsx workbook kept in memory and written whole at each save (libxlsxwriter writes files,
// it cannot edit them). Worksheets hold typed cells by row and column (both from 0), column
// widths, frozen panes, notes and bar charts. A save goes through io::OutputFile: nothing
// half-written ever stands under the final name.
//
// Texts are stored as given and made safe when written: cut to the cell limit of 32,767
// characters with a note on the cell, characters XML cannot carry escaped as the format
// prescribes. Numbers that are not finite (xlsx has no infinity or NaN) are written as text.

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace io {
class OutputFile;
}

namespace xlsx {

// The most characters a cell holds.
constexpr int kMaxCellText = 32767;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The width a column has until one is set, in characters of the default font.
constexpr double kDefaultColumnWidth = 8.43;

// How a cell is shown: an Excel number format code ("#,##0.0", "dd/mm/yyyy"; empty = General)
// and the weight of its font.
struct Style
{
    QString numberFormat;
    bool bold = false;

    bool operator==(const Style &) const = default;
};

// Formats date-time cells get when their style names none.
extern const QString kDateFormat;     // "dd/mm/yyyy"
extern const QString kDateTimeFormat; // "dd/mm/yyyy hh:mm:ss"

// The serial number a spreadsheet stores for a moment (1900 date system: 1 = 1900-01-01,
// with the calendar's phantom 1900-02-29 kept, so later dates count from 1899-12-30).
// Moments before 1900-01-01 have no serial: returns a negative value for them.
double serialOf(const QDateTime &moment);

// A clustered bar chart of one series over a range of this worksheet: categories and values
// in two columns of the same rows.
struct BarChart
{
    enum class Bars { Horizontal, Vertical };

    QString title;
    QString seriesName;
    int firstRow = 0; // the data rows, both ends included
    int lastRow = 0;
    int categoryColumn = 0;
    int valueColumn = 1;
    QString categoryAxisTitle;
    QString valueAxisTitle;
    Bars bars = Bars::Horizontal;
    // Where its top left corner sits, and its size in pixels.
    int anchorRow = 0;
    int anchorColumn = 0;
    int widthPx = 480;
    int heightPx = 288;
};

class Worksheet
{
public:
    enum class Kind : quint8 { Empty, Text, Number, DateTime };

    // One cell as stored: the text or the number (a date-time's serial) it holds.
    struct Cell
    {
        Kind kind = Kind::Empty;
        QString text;
        double number = 0;
        Style style;
    };

    const QString &name() const { return m_name; }
    // Throws std::invalid_argument for a name a workbook cannot carry (empty, over 31
    // characters, one of []:*?/\ in it, an apostrophe at either end, already used).
    void setName(const QString &name);

    // Writing: rows and columns from 0; std::out_of_range beyond the format's limits.
    void writeText(int row, int column, const QString &text, const Style &style = {});
    void writeNumber(int row, int column, double value, const Style &style = {});
    void writeInteger(int row, int column, qint64 value, const Style &style = {});
    // A moment as a date-time cell, with kDateFormat at midnight or kDateTimeFormat otherwise
    // unless the style names a format. A moment before 1900 (no serial) is written as text.
    void writeDateTime(int row, int column, const QDateTime &value, const Style &style = {});
    // A date-time cell holding a serial number as it is (0 is the format's day zero).
    void writeDateSerial(int row, int column, double serial, const Style &style = {});
    void clearCells(); // every cell and note; widths, panes and charts stay

    // Reading back what was written (empty cell beyond the data).
    Cell cell(int row, int column) const;
    int rowCount() const { return int(m_rows.size()); } // last written row + 1

    void setColumnWidth(int column, double width);
    double columnWidth(int column) const;
    // Rows above `row` and columns left of `column` stay in view while scrolling.
    void freezePanes(int row, int column);
    void addBarChart(const BarChart &chart);

private:
    friend class Workbook;
    struct Stored
    {
        double number = 0;
        quint32 text = 0; // index in m_texts
        quint16 style = 0;
        Kind kind = Kind::Empty;
    };

    Worksheet(class Workbook &book, QString name) : m_book(book), m_name(std::move(name)) {}
    Stored &slot(int row, int column);
    void put(int row, int column, Kind kind, double number, const QString *text,
             const Style &style);

    Workbook &m_book;
    QString m_name;
    std::vector<std::vector<Stored>> m_rows;
    size_t m_widest = 0; // the most cells a row has had
    std::vector<QString> m_texts;
    std::vector<double> m_widths; // < 0: default
    int m_freezeRow = 0;
    int m_freezeColumn = 0;
    std::vector<BarChart> m_charts;
};

class Workbook
{
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // A new worksheet after the last; without a name it gets the default one ("Sheet" and its
    // position, the next free number when taken). Throws std::invalid_argument for a bad name.
    Worksheet &addWorksheet(const QString &name = QString());
    int worksheetCount() const { return int(m_sheets.size()); }
    Worksheet &worksheet(int index); // from 0; std::out_of_range
    const Worksheet &worksheet(int index) const;

    // The file the workbook saves to by default.
    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The note put on a cell whose text was cut; "%1" stands for the original length.
    void setCutTextNote(const QString &note) { m_cutNote = note; }

    // Writes the whole workbook to fileName(), or to `path`, creating or replacing it through
    // a temporary file renamed into place. Throws io::WriteError naming the cause.
    void save();
    void save(const QString &path);
    // Writes into an open output and leaves committing it to the caller.
    void save(io::OutputFile &out) const;

private:
    friend class Worksheet;
    quint16 styleId(const Style &style);
    bool nameTaken(const QString &name, const Worksheet *except) const;

    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    std::vector<Style> m_styles; // id 0 is the default style
    quint16 m_lastStyle = 0;
    QString m_fileName;
    QString m_cutNote;
};

} // namespace xlsx
