// The in-memory workbook and its writing through libxlsxwriter.
#include "Workbook.h"

#include "PackageCheck.h"
#include "io/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cerrno>
#include <cmath>
#include <deque>
#include <fcntl.h>
#include <locale.h>
#include <stdexcept>
#include <unistd.h>
#include <xlsxwriter.h>

namespace xlsx {

const QString kDateFormat = QStringLiteral("dd/mm/yyyy");
const QString kDateTimeFormat = QStringLiteral("dd/mm/yyyy hh:mm:ss");

namespace {

constexpr int kMaxSheetName = 31;
const QString kForbiddenInSheetName = QStringLiteral("[]:*?/\\");
// Text of dates a serial cannot carry (before 1900 or after 9999).
const QString kOutOfRangeDate = QStringLiteral("dd/MM/yyyy");
const QString kOutOfRangeDateTime = QStringLiteral("dd/MM/yyyy hh:mm:ss");

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// "_xHHHH_" at position i: the format's escape for a character, which a reader would decode.
bool looksLikeEscape(const QString &text, qsizetype i)
{
    if (i + 6 >= text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHex(text[k]))
            return false;
    return true;
}

QString escapeOf(char16_t c)
{
    return QStringLiteral("_x%1_").arg(QString::number(uint(c), 16).toUpper(), 4, QLatin1Char('0'));
}

struct CellText
{
    QByteArray utf8;
    bool cut = false;
};

// A text as a cell can carry it: an underscore that starts an escape-like sequence escaped
// itself, NUL and the non-characters U+FFFE/U+FFFF escaped, a lone surrogate replaced, and the
// whole cut to the cell limit without splitting a character. (libxlsxwriter escapes the other
// control characters itself.) The limit is counted on the escaped text, which is never shorter
// than what a reader decodes.
CellText cellText(const QString &text)
{
    // Nearly every text needs none of this: one scan, then straight to UTF-8.
    bool plain = text.size() <= kMaxCellText;
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        plain = c != 0 && c != 0xFFFE && c != 0xFFFF && !QChar::isSurrogate(c) &&
                !(c == u'_' && looksLikeEscape(text, i));
    }
    if (plain)
        return {text.toUtf8(), false};

    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kMaxCellText));
    CellText result;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        QString piece;
        qsizetype used = 1;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            piece = text.mid(i, 2);
            used = 2;
        } else if (c.isSurrogate()) {
            piece = QChar(QChar::ReplacementCharacter);
        } else if (c.unicode() == 0 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
            piece = escapeOf(c.unicode());
        } else if (c == u'_' && looksLikeEscape(text, i)) {
            piece = QStringLiteral("_x005F_");
        } else {
            piece = c;
        }
        if (out.size() + piece.size() > kMaxCellText) {
            result.cut = true;
            break;
        }
        out += piece;
        i += used;
    }
    result.utf8 = out.toUtf8();
    return result;
}

bool validSheetName(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxSheetName)
        return false;
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return false;
    for (QChar c : name)
        if (kForbiddenInSheetName.contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

void checkCell(int row, int column)
{
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw std::out_of_range(QStringLiteral("cell (%1, %2) is outside a worksheet's %3 rows "
                                               "and %4 columns")
                                    .arg(row)
                                    .arg(column)
                                    .arg(kMaxRows)
                                    .arg(kMaxColumns)
                                    .toStdString());
}

// libxlsxwriter prints numbers with printf, which follows the locale's decimal separator: under
// pt_BR "1234,5" would make the file unreadable. The C conventions hold on this thread for the
// writer's lifetime.
class CNumbers
{
public:
    CNumbers()
        : m_c(newlocale(LC_NUMERIC_MASK, "C",
                        uselocale(nullptr) == LC_GLOBAL_LOCALE ? duplocale(LC_GLOBAL_LOCALE)
                                                               : duplocale(uselocale(nullptr))))
    {
        if (!m_c)
            throw std::runtime_error("cannot set up the C number format for writing a workbook");
        m_previous = uselocale(m_c);
    }
    ~CNumbers()
    {
        uselocale(m_previous);
        freelocale(m_c);
    }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    locale_t m_c;
    locale_t m_previous = nullptr;
};

// libxlsxwriter's part of a save: one open workbook, freed on every path.
class Writer
{
public:
    explicit Writer(const QString &path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        m_path = QFile::encodeName(path);
        // The library's own temporary files go beside the file too, not to the system's
        // temporary folder: one disk to have room on, and the output's folder is known to take
        // files.
        const qsizetype slash = m_path.lastIndexOf('/');
        m_folder = slash < 0 ? QByteArrayLiteral(".") : m_path.left(std::max<qsizetype>(slash, 1));
        options.tmpdir = m_folder.data();
        m_openBefore = openDescriptors();
        m_book = workbook_new_opt(m_path.constData(), &options);
        if (!m_book)
            throw std::runtime_error("cannot start a workbook (out of memory)");
    }
    ~Writer()
    {
        if (m_book) { // abandoned before closing: its worksheets' row files go with it
            for (lxw_worksheet *sheet : m_sheets)
                closeRowFile(sheet);
            lxw_workbook_free(m_book);
        }
        closeLeftOpen();
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    lxw_workbook *book() const { return m_book; }
    // Keeps a C string alive until the workbook is closed.
    const char *keep(const QString &text)
    {
        m_strings.push_back(text.toUtf8());
        return m_strings.back().constData();
    }
    void check(lxw_error error, const char *what)
    {
        if (error != LXW_NO_ERROR && m_error == LXW_NO_ERROR) {
            m_error = error;
            m_what = what;
        }
    }
    lxw_error firstError() const { return m_error; }
    const char *failedStep() const { return m_what; }
    lxw_worksheet *addWorksheet(const char *name)
    {
        lxw_worksheet *sheet = workbook_add_worksheet(m_book, name);
        if (sheet)
            m_sheets.push_back(sheet);
        return sheet;
    }

    // Writes the file; the workbook is freed whatever the outcome, and nothing of it stays
    // open.
    lxw_error close()
    {
        // In constant-memory mode every worksheet keeps its rows in a temporary file, which the
        // library closes when it copies the rows into the package, and leaves open when there
        // are none: a workbook with empty worksheets (the export adds one at each save) kept
        // one open file each until the process ended, in the output's folder, so that its disk
        // could not be unmounted. Those of empty worksheets are closed here.
        for (lxw_worksheet *sheet : m_sheets)
            if (sheet->dim_rowmin == LXW_ROW_MAX)
                closeRowFile(sheet);
        errno = 0;
        const lxw_error error = workbook_close(m_book);
        const int savedErrno = errno;
        m_book = nullptr;
        m_sheets.clear();
        closeLeftOpen();
        errno = savedErrno;
        return error;
    }

private:
    static void closeRowFile(lxw_worksheet *sheet)
    {
        if (sheet->optimize_tmpfile) {
            fclose(sheet->optimize_tmpfile);
            sheet->optimize_tmpfile = nullptr;
        }
    }

    // The library's temporary files still open after its workbook is gone: a workbook_close
    // that fails while zipping (a full disk) leaves open the part it was copying and the row
    // files of the worksheets it had not reached. They are unlinked already, but their blocks
    // stay taken, and their folder busy, while they are open. Nothing of the library refers to
    // them any more once the workbook is freed, so they are closed: the descriptors opened
    // since the writer started that point at a deleted "tmp." file of ten more characters in
    // the folder the library was given.
    void closeLeftOpen() const
    {
        const QString prefix =
            QFileInfo(QFile::decodeName(m_path)).absolutePath() + QStringLiteral("/tmp.");
        const QString deleted = QStringLiteral(" (deleted)");
        const QMap<int, QString> open = openDescriptors();
        for (const auto &[fd, file] : open.asKeyValueRange()) {
            if (m_openBefore.contains(fd) && m_openBefore.value(fd) == file)
                continue;
            if (file.startsWith(prefix) && file.endsWith(deleted) &&
                file.size() == prefix.size() + 10 + deleted.size())
                ::close(fd);
        }
    }

    // The process's open descriptors and the files they point at.
    static QMap<int, QString> openDescriptors()
    {
        QMap<int, QString> open;
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString &entry : descriptors.entryList(QDir::Files | QDir::System)) {
            bool number = false;
            const int fd = entry.toInt(&number);
            if (number)
                open.insert(fd, QFile::symLinkTarget(descriptors.filePath(entry)));
        }
        return open;
    }

    QByteArray m_path;
    QByteArray m_folder;
    lxw_workbook *m_book = nullptr;
    std::vector<lxw_worksheet *> m_sheets;
    QMap<int, QString> m_openBefore;
    std::deque<QByteArray> m_strings;
    lxw_error m_error = LXW_NO_ERROR;
    const char *m_what = "";
};

[[noreturn]] void failWrite(const QString &target, const QString &cause, int errorNumber)
{
    throw io::WriteError(
        QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(target), cause),
        errorNumber);
}

// The library writes by name and does not flush to the disk: done here, checked, so a full
// disk or an I/O error shows before the file is renamed into place.
void syncFile(const QString &path, const QString &target)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failWrite(target, io::describeError(errno), errno);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        ::close(fd);
        failWrite(target, io::describeError(error), error);
    }
    ::close(fd);
}

} // namespace

double serialOf(const QDateTime &moment)
{
    const QDate date = moment.date();
    if (!moment.isValid() || date < QDate(1900, 1, 1) || date > QDate(9999, 12, 31))
        return -1;
    qint64 days = QDate(1899, 12, 30).daysTo(date);
    if (date < QDate(1900, 3, 1))
        days -= 1; // before the phantom 29 February 1900
    return double(days) + double(QTime(0, 0).msecsTo(moment.time())) / 86400000.0;
}

// Worksheet ---------------------------------------------------------------------------------

void Worksheet::setName(const QString &name)
{
    if (!validSheetName(name))
        throw std::invalid_argument(
            QStringLiteral("'%1' cannot name a worksheet (1 to 31 characters, none of "
                           "[]:*?/\\, no apostrophe at either end)")
                .arg(name)
                .toStdString());
    if (m_book.nameTaken(name, this))
        throw std::invalid_argument(
            QStringLiteral("the workbook already has a worksheet named '%1'")
                .arg(name)
                .toStdString());
    m_name = name;
}

Worksheet::Stored &Worksheet::slot(int row, int column)
{
    checkCell(row, column);
    if (size_t(row) >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    std::vector<Stored> &cells = m_rows[size_t(row)];
    if (size_t(column) >= cells.size()) {
        // Rows tend to be as wide as the widest so far: one allocation per row.
        m_widest = std::max(m_widest, size_t(column) + 1);
        cells.reserve(m_widest);
        cells.resize(size_t(column) + 1);
    }
    return cells[size_t(column)];
}

void Worksheet::put(int row, int column, Kind kind, double number, const QString *text,
                    const Style &style)
{
    Stored &cell = slot(row, column);
    cell.kind = kind;
    cell.number = number;
    cell.style = m_book.styleId(style);
    if (text) {
        cell.text = quint32(m_texts.size());
        m_texts.push_back(*text);
    }
}

void Worksheet::writeText(int row, int column, const QString &text, const Style &style)
{
    put(row, column, Kind::Text, 0, &text, style);
}

void Worksheet::writeNumber(int row, int column, double value, const Style &style)
{
    if (!std::isfinite(value)) {
        writeText(row, column, QString::number(value), style);
        return;
    }
    put(row, column, Kind::Number, value, nullptr, style);
}

void Worksheet::writeInteger(int row, int column, qint64 value, const Style &style)
{
    // A spreadsheet keeps numbers as doubles: beyond 2^53 an integer would silently change,
    // so it is kept exact as text.
    constexpr qint64 kExact = qint64(1) << 53;
    if (value > kExact || value < -kExact) {
        writeText(row, column, QString::number(value), style);
        return;
    }
    put(row, column, Kind::Number, double(value), nullptr, style);
}

void Worksheet::writeDateTime(int row, int column, const QDateTime &value, const Style &style)
{
    const bool midnight = value.time() == QTime(0, 0);
    const double serial = serialOf(value);
    if (serial < 0) {
        writeText(row, column, value.toString(midnight ? kOutOfRangeDate : kOutOfRangeDateTime),
                  style);
        return;
    }
    Style shown = style;
    if (shown.numberFormat.isEmpty())
        shown.numberFormat = midnight ? kDateFormat : kDateTimeFormat;
    put(row, column, Kind::DateTime, serial, nullptr, shown);
}

void Worksheet::writeDateSerial(int row, int column, double serial, const Style &style)
{
    Style shown = style;
    if (shown.numberFormat.isEmpty())
        shown.numberFormat = kDateFormat;
    if (!std::isfinite(serial)) {
        writeText(row, column, QString::number(serial), style);
        return;
    }
    put(row, column, Kind::DateTime, serial, nullptr, shown);
}

void Worksheet::clearCells()
{
    m_rows.clear();
    m_texts.clear();
}

Worksheet::Cell Worksheet::cell(int row, int column) const
{
    Cell result;
    if (row < 0 || column < 0 || size_t(row) >= m_rows.size() ||
        size_t(column) >= m_rows[size_t(row)].size())
        return result;
    const Stored &stored = m_rows[size_t(row)][size_t(column)];
    result.kind = stored.kind;
    result.number = stored.number;
    result.style = m_book.m_styles[stored.style];
    if (stored.kind == Kind::Text)
        result.text = m_texts[stored.text];
    return result;
}

void Worksheet::setColumnWidth(int column, double width)
{
    checkCell(0, column);
    if (size_t(column) >= m_widths.size())
        m_widths.resize(size_t(column) + 1, -1);
    m_widths[size_t(column)] = width;
}

double Worksheet::columnWidth(int column) const
{
    if (column < 0 || size_t(column) >= m_widths.size() || m_widths[size_t(column)] < 0)
        return kDefaultColumnWidth;
    return m_widths[size_t(column)];
}

void Worksheet::freezePanes(int row, int column)
{
    checkCell(row, column);
    m_freezeRow = row;
    m_freezeColumn = column;
}

void Worksheet::addBarChart(const BarChart &chart)
{
    checkCell(chart.firstRow, chart.categoryColumn);
    checkCell(chart.lastRow, chart.valueColumn);
    checkCell(chart.anchorRow, chart.anchorColumn);
    if (chart.lastRow < chart.firstRow)
        throw std::invalid_argument("a chart needs at least one data row");
    m_charts.push_back(chart);
}

// Workbook ----------------------------------------------------------------------------------

Workbook::Workbook() : m_styles{Style{}}
{
    m_cutNote = QStringLiteral("Text cut to 32,767 characters, the most a cell holds; the "
                               "original had %1.");
}

Workbook::~Workbook() = default;

bool Workbook::nameTaken(const QString &name, const Worksheet *except) const
{
    for (const auto &sheet : m_sheets)
        if (sheet.get() != except && sheet->name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Worksheet &Workbook::addWorksheet(const QString &name)
{
    QString chosen = name;
    if (chosen.isEmpty()) {
        int number = int(m_sheets.size()) + 1;
        do
            chosen = QStringLiteral("Sheet%1").arg(number++);
        while (nameTaken(chosen, nullptr));
    }
    m_sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(*this, QString())));
    try {
        m_sheets.back()->setName(chosen);
    } catch (...) {
        m_sheets.pop_back();
        throw;
    }
    return *m_sheets.back();
}

Worksheet &Workbook::worksheet(int index)
{
    if (index < 0 || index >= worksheetCount())
        throw std::out_of_range("no worksheet " + std::to_string(index));
    return *m_sheets[size_t(index)];
}

const Worksheet &Workbook::worksheet(int index) const
{
    if (index < 0 || index >= worksheetCount())
        throw std::out_of_range("no worksheet " + std::to_string(index));
    return *m_sheets[size_t(index)];
}

quint16 Workbook::styleId(const Style &style)
{
    // Cells of a column come one after another with the same style, usually sharing its text.
    const Style &last = m_styles[m_lastStyle];
    if (style.bold == last.bold &&
        (style.numberFormat.constData() == last.numberFormat.constData() ||
         style.numberFormat == last.numberFormat))
        return m_lastStyle;
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == style)
            return m_lastStyle = quint16(i);
    if (m_styles.size() > 0xFFFF)
        throw std::length_error("too many cell styles in one workbook");
    m_styles.push_back(style);
    return m_lastStyle = quint16(m_styles.size() - 1);
}

void Workbook::save()
{
    save(m_fileName);
}

void Workbook::save(const QString &path)
{
    io::OutputFile out(path);
    save(out);
    out.commit();
}

void Workbook::save(io::OutputFile &out) const
{
    out.finish();
    const CNumbers cNumbers;
    Writer writer(out.tempPath());
    lxw_workbook *book = writer.book();

    std::vector<lxw_format *> formats(m_styles.size(), nullptr);
    for (size_t i = 1; i < m_styles.size(); ++i) {
        formats[i] = workbook_add_format(book);
        if (!m_styles[i].numberFormat.isEmpty())
            format_set_num_format(formats[i], writer.keep(m_styles[i].numberFormat));
        if (m_styles[i].bold)
            format_set_bold(formats[i]);
    }

    std::vector<const Worksheet *> sheets;
    for (const auto &sheet : m_sheets)
        sheets.push_back(sheet.get());
    Workbook placeholder; // a file needs one worksheet
    if (sheets.empty())
        sheets.push_back(&placeholder.addWorksheet());

    for (const Worksheet *sheet : sheets) {
        const char *sheetName = writer.keep(sheet->name());
        lxw_worksheet *ws = writer.addWorksheet(sheetName);
        if (!ws)
            throw std::runtime_error("cannot add worksheet " + sheet->name().toStdString());
        for (size_t c = 0; c < sheet->m_widths.size(); ++c)
            if (sheet->m_widths[c] >= 0)
                writer.check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                                                  sheet->m_widths[c], nullptr),
                             "column width");
        if (sheet->m_freezeRow > 0 || sheet->m_freezeColumn > 0)
            worksheet_freeze_panes(ws, lxw_row_t(sheet->m_freezeRow),
                                   lxw_col_t(sheet->m_freezeColumn));

        for (size_t r = 0; r < sheet->m_rows.size(); ++r) {
            const auto &cells = sheet->m_rows[r];
            for (size_t c = 0; c < cells.size(); ++c) {
                const Worksheet::Stored &cell = cells[c];
                lxw_format *format = formats[cell.style];
                const auto row = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                switch (cell.kind) {
                case Worksheet::Kind::Empty:
                    break;
                case Worksheet::Kind::Text: {
                    const QString &text = sheet->m_texts[cell.text];
                    const CellText safe = cellText(text);
                    if (safe.utf8.isEmpty()) {
                        if (format)
                            writer.check(worksheet_write_blank(ws, row, col, format), "blank");
                        break;
                    }
                    writer.check(
                        worksheet_write_string(ws, row, col, safe.utf8.constData(), format),
                        "text cell");
                    if (safe.cut)
                        writer.check(worksheet_write_comment(
                                         ws, row, col, writer.keep(m_cutNote.arg(text.size()))),
                                     "note");
                    break;
                }
                case Worksheet::Kind::Number:
                case Worksheet::Kind::DateTime:
                    writer.check(worksheet_write_number(ws, row, col, cell.number, format),
                                 "number cell");
                    break;
                }
            }
        }

        for (const BarChart &spec : sheet->m_charts) {
            lxw_chart *chart = workbook_add_chart(
                book, spec.bars == BarChart::Bars::Horizontal ? LXW_CHART_BAR : LXW_CHART_COLUMN);
            if (!chart)
                throw std::runtime_error("cannot add a chart (out of memory)");
            lxw_chart_series *series = chart_add_series(chart, nullptr, nullptr);
            chart_series_set_categories(series, sheetName, lxw_row_t(spec.firstRow),
                                        lxw_col_t(spec.categoryColumn), lxw_row_t(spec.lastRow),
                                        lxw_col_t(spec.categoryColumn));
            chart_series_set_values(series, sheetName, lxw_row_t(spec.firstRow),
                                    lxw_col_t(spec.valueColumn), lxw_row_t(spec.lastRow),
                                    lxw_col_t(spec.valueColumn));
            if (!spec.seriesName.isEmpty())
                chart_series_set_name(series, writer.keep(spec.seriesName));
            if (!spec.title.isEmpty())
                chart_title_set_name(chart, writer.keep(spec.title));
            if (!spec.categoryAxisTitle.isEmpty())
                chart_axis_set_name(chart->x_axis, writer.keep(spec.categoryAxisTitle));
            if (!spec.valueAxisTitle.isEmpty())
                chart_axis_set_name(chart->y_axis, writer.keep(spec.valueAxisTitle));
            chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
            lxw_chart_options options{};
            options.x_scale = spec.widthPx / 480.0;
            options.y_scale = spec.heightPx / 288.0;
            writer.check(worksheet_insert_chart_opt(ws, lxw_row_t(spec.anchorRow),
                                                    lxw_col_t(spec.anchorColumn), chart, &options),
                         "chart");
        }
    }

    if (writer.firstError() != LXW_NO_ERROR)
        throw std::runtime_error(QStringLiteral("cannot write %1: %2 failed: %3")
                                     .arg(QDir::toNativeSeparators(out.target()),
                                          QLatin1String(writer.failedStep()),
                                          QLatin1String(lxw_strerror(writer.firstError())))
                                     .toStdString());
    const lxw_error closed = writer.close();
    const int error = errno;
    if (closed != LXW_NO_ERROR) {
        const QString library = QString::fromLatin1(lxw_strerror(closed));
        failWrite(out.target(),
                  error ? QStringLiteral("%1 (%2)").arg(io::describeError(error), library)
                        : library,
                  error);
    }
    syncFile(out.tempPath(), out.target());
    // The library loses the write errors of its temporary files (a full disk): what it wrote is
    // read back whole before the file may replace anything.
    if (const QString problem = packageProblem(out.tempPath()); !problem.isEmpty())
        failWrite(out.target(),
                  QStringLiteral("the workbook came out incomplete (%1); the disk may be full")
                      .arg(problem),
                  0);
}

} // namespace xlsx
