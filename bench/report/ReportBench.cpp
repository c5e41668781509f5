// Prints figures for a synthetic banded list of landscape A4 pages written to PDF: pages per
// second and peak memory at 100 and 1,000 pages with the engine's PDF writer (on one thread and
// with the second thread writing), the same pages through Qt's PDF engine, the same drawing done
// straight on QPdfWriter without the engine, and how long the screen viewer takes to show
// page 1. With --compare it also reads the writer's file and Qt's back and compares the words
// (pdftotext) and the pages rendered at 100 dpi (pdftoppm).
#include "io/OutputFile.h"
#include "report/Components.h"
#include "report/Fonts.h"
#include "report/Pipeline.h"
#include "report/QtConversions.h"
#include "report/Report.h"
#include "report/ScreenViewer.h"
#include "report/Units.h"
#include "report/pdf/QtReference.h"
#include "report/pdf/ReportWriter.h"
#include "tests/report/PdfCompare.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <stdexcept>

using namespace report;

namespace {

// Rows with the same DAY: value() divides the row number by this, so rows 0 to 9 share the first
// date, and drawStraight finds a group's first and last line from the remainder.
constexpr int linesPerGroup = 10;
// Average lines that fit a page. The body is 210 - 6.35 - 31.221 - 12.192 - 5.027 = 155.21 mm; ten
// lines with their group header and footer take 40.8 mm, which gives about 38. Change any height
// or margin below and this must be worked out again.
constexpr int linesPerPage = 38;
constexpr Mm detailHeight = 3.28, groupHeaderHeight = 4.0, groupFooterHeight = 4.0;
constexpr Mm headerHeight = 31.221, footerHeight = 5.027;
constexpr Mm leftMargin = 6.35, topMargin = 6.35, bottomMargin = 12.192;
// One column of the list, in millimetres from the left margin. The field name is also the caption
// printed in the page header.
struct Column
{
    const char *field;
    Mm left, width;
    HAlign align;
};
// Order matters: both drawings total the columns at indices 3 to 6, the four numeric ones at the
// end. Each name must be one that SyntheticPipeline::value knows, or it throws.
constexpr Column columns[] = {
    {"LOT", 0, 14, HAlign::Center},
    {"OWNER", 15.6, 83.9, HAlign::Left},
    {"ORIGIN", 101.1, 86.3, HAlign::Left},
    {"MALES", 187.1, 23.8, HAlign::Right},
    {"MALE_KG", 211.4, 24.3, HAlign::Right},
    {"FEMALES", 236.5, 23.3, HAlign::Right},
    {"FEMALE_KG", 260.1, 23.3, HAlign::Right},
};

// Rows computed from their number, so the data itself takes no memory as the report grows.
class SyntheticPipeline : public Pipeline
{
public:
    explicit SyntheticPipeline(int rows) : m_rows(rows) {}
    void first() override { m_row = 0; }
    // Stops at m_rows, one past the last row, which is the position eof() reports; further calls
    // stay there.
    void next() override { m_row = std::min(m_row + 1, m_rows); }
    bool eof() const override { return m_row >= m_rows; }
    bool isEmpty() const override { return m_rows == 0; }
    int recordNo() const override { return m_row; }
    // Clamped to 0..m_rows, so a number that is too large lands on the end position, not on the
    // last row.
    void moveTo(int recordNo) override { m_row = std::clamp(recordNo, 0, m_rows); }
    QVariant fieldValue(const QString &name) const override { return value(m_row, name); }
    // Taken from the value of row 0, which is computed and not stored, so the type is known even
    // when the pipeline has no rows.
    QMetaType::Type fieldType(const QString &name) const override
    {
        return QMetaType::Type(value(0, name).typeId());
    }
    int fieldIndex(const QString &name) const override { return int(fields().indexOf(name)); }
    // A negative index, as fieldIndex gives for an unknown name, yields an invalid QVariant. An
    // index past the last field becomes an empty name, for which value() throws.
    QVariant fieldValue(int index) const override
    {
        return index < 0 ? QVariant() : value(m_row, fields().value(index));
    }

    // The position in this list is the field's index, and it differs from the order of `columns`:
    // MALE_KG is 6 here and 4 there.
    static const QStringList &fields()
    {
        static const QStringList names = {"DAY",   "LOT",     "OWNER",   "ORIGIN",
                                          "MALES", "FEMALES", "MALE_KG", "FEMALE_KG"};
        return names;
    }

    // Depends on nothing but its arguments, so drawStraight can take the same data without a
    // pipeline. The type returned matters there too: doubles are written with one decimal, the
    // rest by toString().
    static QVariant value(int row, const QString &name)
    {
        // Integer division keeps equal days next to each other, as grouping needs: row 9 is still
        // 1 January 2024, row 10 is 2 January.
        if (name == QLatin1String("DAY"))
            return QDate(2024, 1, 1).addDays(row / linesPerGroup);
        if (name == QLatin1String("LOT"))
            return row + 1;
        if (name == QLatin1String("OWNER"))
            return QStringLiteral("Producer %1 of the region").arg(row % 97);
        if (name == QLatin1String("ORIGIN"))
            return QStringLiteral("Town %1 - ST").arg(row % 53);
        if (name == QLatin1String("MALES") || name == QLatin1String("FEMALES"))
            return row % 17 + 1;
        // Runs from 1234.5 at row 0 to 2233.5 at row 999, then starts again.
        if (name == QLatin1String("MALE_KG") || name == QLatin1String("FEMALE_KG"))
            return 1234.5 + row % 1000;
        throw std::invalid_argument("unknown field");
    }

private:
    int m_rows;
    int m_row = 0;
};

void label(Band &band, const QRectF &box, const QString &caption, FontSpec font, HAlign align)
{
    auto &l = band.add<Label>(box);
    l.caption = caption;
    l.font = font;
    l.alignment = align;
}

// Fills an empty report with the list's bands. The report keeps a pointer to the pipeline, so
// callers declare the pipeline first and it outlives the report.
void buildList(Report &report, Pipeline &pipeline)
{
    report.paperSize = {297, 210};
    report.margins = {topMargin, leftMargin, 6.35, bottomMargin};
    report.pipeline = &pipeline;
    Band &header = report.pageHeader();
    header.height = headerHeight;
    label(header, {100, 2.646, 183.9, 5}, QStringLiteral("SYNTHETIC LIST OF LOTS"),
          {"Arial", 10, true}, HAlign::Right);
    header.add<Line>({0.5, 18.256, 284.2, 1});
    // Each caption sits in its column's box, moved in by 0.5 mm and made 1 mm narrower, which
    // leaves the same gap on both sides.
    for (const Column &c : columns) {
        header.add<Shape>({c.left, 25.929, c.width, 4.763});
        label(header, {c.left + 0.5, 26.2, c.width - 1, 4}, QString::fromLatin1(c.field),
              {"Arial", 8, true}, HAlign::Left);
    }
    Group &group = report.addGroup(QStringLiteral("DAY"));
    group.reprintHeader = true;
    group.header.height = groupHeaderHeight;
    auto &bar = group.header.add<Shape>({0, 0, 285, groupHeaderHeight});
    bar.fill = report::Color(192, 192, 192);
    bar.outline = false;
    auto &day = group.header.add<DataText>({12.2, 0.3, 20, 3.5});
    day.field = QStringLiteral("DAY");
    Band &detail = report.detail();
    detail.height = detailHeight;
    for (const Column &c : columns) {
        auto &f = detail.add<DataText>({c.left, 0.265, c.width, 3});
        f.field = QString::fromLatin1(c.field);
        f.alignment = c.align;
        // Only the weights get the one-decimal format; the head counts and the lot number are left
        // with the default.
        if (QByteArray(c.field).endsWith("_KG"))
            f.displayFormat = QStringLiteral("#,0.0;-#,0.0");
    }
    group.footer.height = groupFooterHeight;
    for (int i = 3; i < 7; ++i) {
        auto &total = group.footer.add<CalcField>({columns[i].left, 0, columns[i].width, 3.5});
        total.field = QString::fromLatin1(columns[i].field);
        total.alignment = HAlign::Right;
        total.displayFormat = QStringLiteral("#,0.0;-#,0.0");
    }
    report.summary().height = 20;
    label(report.summary(), {150, 5, 40, 4}, QStringLiteral("Total:"), {"Arial", 8, true},
          HAlign::Right);
    Band &footer = report.pageFooter();
    footer.height = footerHeight;
    footer.add<Line>({0, 0, 284.3, 1});
    label(footer, {0, 0.529, 60, 4}, QStringLiteral("Synthetic"), {"Verdana", 9}, HAlign::Left);
    auto &pageNo = footer.add<SystemVariable>({275.4, 0.529, 8, 4});
    pageNo.alignment = HAlign::Right;
}

// Gives a row count that fills roughly this many pages: 100 pages make 3800 rows. The true page
// count comes from the engine after the run.
int rowsFor(int pages)
{
    return pages * linesPerPage;
}

// Highest resident memory of this process so far, in kB, or -1 if it cannot be read. It is a
// high-water mark and does not fall when memory is freed, so a small run must be measured before a
// large one.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmHWM:   51200 kB": the six characters of the label are cut, the blanks
    // trimmed, and the first word is the number.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The same page drawn by hand: the texts, lines and boxes the engine draws, without it.
void drawStraight(const QString &file, int pages)
{
    QPdfWriter writer(file);
    writer.setResolution(1200);
    // No margins on the page itself, so coordinates count from the paper's edge; leftMargin and
    // topMargin are added by hand below.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    // Declared after the writer, so it is destroyed first and ends the document while the writer
    // still exists.
    QPainter p(&writer);
    const MmToDevice mm(writer);
    const QFont regular = qtFont(FontSpec{"Arial", 8});
    const QFont bold = qtFont(FontSpec{"Arial", 8, true});
    const QFont title = qtFont(FontSpec{"Arial", 10, true});
    const QFont verdana = qtFont(FontSpec{"Verdana", 9});
    const QLocale locale;
    // x counts from the left margin but y from the top of the paper. Text wider than its box runs
    // over the edge instead of being cut.
    auto text = [&](Mm x, Mm y, Mm w, Mm h, const QString &s, int align) {
        p.drawText(mm.rect({leftMargin + x, y, w, h}),
                   align | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, s);
    };
    auto alignOf = [](HAlign a) {
        return a == HAlign::Right    ? Qt::AlignRight
               : a == HAlign::Center ? Qt::AlignHCenter
                                     : Qt::AlignLeft;
    };
    // 210 - 12.192 - 5.027 = 192.781 mm from the top of the paper; the page footer starts here.
    const Mm bodyBottom = 210 - bottomMargin - footerHeight;
    int row = 0;
    const int rows = rowsFor(pages);
    for (int page = 1; row < rows; ++page) {
        // The painter already begins on page 1, so a new page is needed only from the second on.
        if (page > 1)
            writer.newPage();
        p.setFont(title);
        text(100, topMargin + 2.646, 183.9, 5, QStringLiteral("SYNTHETIC LIST OF LOTS"),
             Qt::AlignRight);
        p.setPen(QPen(Qt::black, mm.pointsToPx(0.75)));
        p.drawLine(mm.point({leftMargin + 0.5, topMargin + 18.6}),
                   mm.point({leftMargin + 284.7, topMargin + 18.6}));
        p.setFont(bold);
        for (const Column &c : columns) {
            p.setBrush(Qt::white);
            p.drawRect(mm.rect({leftMargin + c.left, topMargin + 25.929, c.width, 4.763}));
            text(c.left + 0.5, topMargin + 26.2, c.width - 1, 4, QString::fromLatin1(c.field),
                 Qt::AlignLeft);
        }
        Mm y = topMargin + headerHeight;
        while (row < rows) {
            const bool groupStart = row % linesPerGroup == 0;
            const bool groupEnd = row % linesPerGroup == linesPerGroup - 1;
            // A group's first line needs 3.28 + 4 = 7.28 mm, header included, so a header is not
            // left alone at the foot of a page.
            const Mm need = detailHeight + (groupStart ? groupHeaderHeight : 0);
            // The row is not advanced, so the next page begins with it. Page 1 takes three whole
            // groups and eight lines of the fourth, 38 rows. A fresh page has room for at least
            // one line, so the outer loop ends.
            if (y + need > bodyBottom)
                break;
            if (groupStart) {
                p.fillRect(mm.rect({leftMargin, y, 285, groupHeaderHeight}), QColor(192, 192, 192));
                p.setFont(regular);
                text(12.2, y + 0.3, 20, 3.5,
                     SyntheticPipeline::value(row, QStringLiteral("DAY"))
                         .toDate()
                         .toString(QStringLiteral("dd/MM/yyyy")),
                     Qt::AlignLeft);
                y += groupHeaderHeight;
            }
            p.setFont(regular);
            for (const Column &c : columns) {
                const QVariant v = SyntheticPipeline::value(row, QString::fromLatin1(c.field));
                const QString s = v.typeId() == QMetaType::Double
                                      ? locale.toString(v.toDouble(), 'f', 1)
                                      : v.toString();
                text(c.left, y + 0.265, c.width, 3, s, alignOf(c.align));
            }
            y += detailHeight;
            ++row;
            // groupEnd was worked out before the row moved on, so it speaks of the line just
            // drawn.
            if (groupEnd && y + groupFooterHeight <= bodyBottom) {
                // Nothing is summed: a fixed figure is drawn for each total, so only the cost of
                // the text is measured.
                for (int i = 3; i < 7; ++i)
                    text(columns[i].left, y, columns[i].width, 3.5, locale.toString(1234.5, 'f', 1),
                         Qt::AlignRight);
                y += groupFooterHeight;
            }
        }
        p.setPen(QPen(Qt::black, mm.pointsToPx(0.75)));
        p.drawLine(mm.point({leftMargin, bodyBottom}), mm.point({leftMargin + 284.3, bodyBottom}));
        p.setFont(verdana);
        text(0, bodyBottom + 0.529, 60, 4, QStringLiteral("Synthetic"), Qt::AlignLeft);
        p.setFont(regular);
        text(275.4, bodyBottom + 0.529, 8, 4, QString::number(page), Qt::AlignRight);
    }
}

// Figures of one engine run. The page count is what was really produced, and the peak is the
// process's up to that moment, earlier runs included.
struct Run
{
    int pages;
    double seconds;
    long peakKb;
    double threadCpu, processCpu; // seconds of CPU: the calling thread's, the whole process's
};

// Reads a CPU clock in seconds. Only the difference of two readings is used; the thread clock must
// be read on the same thread both times.
double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Serial and Background both use the engine's own PDF writer and differ only in scheduling; Qt
// sends the report through Qt's PDF engine.
enum class Writer { Serial, Background, Qt };

// Builds the list, then times only the writing of it. The pipeline and report are new for each
// run, so nothing of them carries over.
Run runEngine(const QString &file, int targetPages, Writer writer = Writer::Background)
{
    SyntheticPipeline pipeline(rowsFor(targetPages));
    Report report;
    buildList(report, pipeline);
    QElapsedTimer timer;
    timer.start();
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    int pages = 0;
    if (writer == Writer::Qt) {
        pages = pdf::writeWithQt(report, file);
    } else {
        io::OutputFile out(file);
        pdf::WriteOptions options;
        options.scheduling =
            writer == Writer::Serial ? pdf::Scheduling::Serial : pdf::Scheduling::Background;
        pages = pdf::writeReport(
            report, [&out](const char *data, size_t size) { out.write(data, qint64(size)); },
            options);
        // Inside the timed part, so finishing the file counts towards the run.
        out.commit();
    }
    // A braced list is evaluated left to right: the elapsed time is taken before /proc is read for
    // the peak, so that read does not add to it.
    return {pages, timer.nsecsElapsed() / 1e9, peakRssKb(),
            cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0,
            cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0};
}

double megabytes(const QString &file)
{
    return QFile(file).size() / 1048576.0;
}

void printRun(const char *what, const Run &run)
{
    std::printf("%-34s %4d pages: %7.2f s  %7.1f pages/s  peak RSS %6.1f MB  CPU %.2f s "
                "(calling thread %.2f s)\n",
                what, run.pages, run.seconds, run.pages / run.seconds, run.peakKb / 1024.0,
                run.processCpu, run.threadCpu);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. It replaces
    // any value already set, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList args = app.arguments();

    // A mode of its own because the peak covers the whole process: after engine runs it would no
    // longer show what QPdfWriter alone uses.
    if (args.contains(QStringLiteral("--straight-only"))) {
        // How much QPdfWriter itself grows with the page count, without the engine.
        for (int pages : {100, 1000}) {
            drawStraight(dir.filePath(QStringLiteral("straight.pdf")), pages);
            std::printf("straight QPdfWriter, %4d pages: peak RSS %6.1f MB\n", pages,
                        peakRssKb() / 1024.0);
        }
        return 0;
    }

    // Warm the font caches so the first run does not pay for them.
    runEngine(dir.filePath(QStringLiteral("warm.pdf")), 2);

    const QString ours = dir.filePath(QStringLiteral("list1000.pdf"));
    // The 100-page run comes before the 1000-page one, or the growth printed below would be hidden
    // by the larger peak.
    const Run small = runEngine(dir.filePath(QStringLiteral("list100.pdf")), 100);
    printRun("engine + PDF writer, 2 threads,", small);
    const Run large = runEngine(ours, 1000);
    printRun("engine + PDF writer, 2 threads,", large);
    std::printf("peak RSS growth from 100 to 1000 pages: %.1f MB (target < 20 MB)\n",
                (large.peakKb - small.peakKb) / 1024.0);
    // The peaks printed from here on cannot be lower than that of the 1000-page run above; for
    // these runs, time and CPU are the figures to compare.
    const Run serial =
        runEngine(dir.filePath(QStringLiteral("serial1000.pdf")), 1000, Writer::Serial);
    printRun("engine + PDF writer, 1 thread,", serial);

    const QString qt = dir.filePath(QStringLiteral("qt1000.pdf"));
    const Run throughQt = runEngine(qt, 1000, Writer::Qt);
    printRun("engine + Qt's PDF engine,", throughQt);

    QElapsedTimer timer;
    timer.start();
    const double straightCpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const QString straightFile = dir.filePath(QStringLiteral("straight1000.pdf"));
    drawStraight(straightFile, 1000);
    const double straight = timer.nsecsElapsed() / 1e9;
    const double straightCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - straightCpu0;
    // drawStraight returns no page count, so the engine's is used for the rate, hence the "~".
    std::printf("%-34s ~%d pages: %7.2f s  %7.1f pages/s  CPU %.2f s\n", "straight QPdfWriter,",
                large.pages, straight, large.pages / straight, straightCpu);
    // Time of the straight drawing over that of the engine, so above 1 the engine is faster: 6 s
    // against 2 s prints 3.00x.
    std::printf("straight QPdfWriter / engine + PDF writer: %.2fx with 2 threads, %.2fx with 1 "
                "(target >= 3)\n",
                straight / large.seconds, straight / serial.seconds);
    // On a loaded machine the threads share what the session gets; CPU time is steadier, and
    // with a second core to itself the writer keeps pace so that a run takes about the
    // calling thread's time.
    std::printf("in CPU time: %.2fx (process), %.2fx (the calling thread of the 2-thread run)\n",
                straightCpu / large.processCpu, straightCpu / large.threadCpu);
    std::printf("PDF sizes: writer %.2f MB, engine through Qt %.2f MB, straight %.2f MB\n",
                megabytes(ours), megabytes(qt), megabytes(straightFile));

    // Runs after all the timings, so the comparison's work does not disturb them; both files are
    // still in the temporary folder.
    if (args.contains(QStringLiteral("--compare"))) {
        const pdfcompare::WordComparison words = pdfcompare::compareWords(ours, qt);
        std::printf("words: writer %zu, Qt %zu, %zu differing; largest offset %.4f mm "
                    "(edges and baseline), %.4f mm (tops)\n",
                    words.wordsA, words.wordsB, words.mismatches, words.maxOffset,
                    words.maxTopOffset);
        if (words.mismatches)
            std::printf("  first difference: %s\n", qPrintable(words.firstMismatch));
        const pdfcompare::PixelComparison pixels = pdfcompare::comparePixels(ours, qt, 100, 64);
        std::printf("pixels at 100 dpi, grey levels more than %d apart: %lld of %lld (%.5f%%) "
                    "over %d pages; worst page %d: %.5f%%\n",
                    pixels.threshold, pixels.differing, pixels.pixels,
                    100.0 * double(pixels.differing) / double(pixels.pixels), pixels.pages,
                    pixels.worstPageNo, 100.0 * pixels.worstPage);
    }

    // Built before the timer restarts, so the viewer's figure covers only setting the report,
    // showing the window and painting it. The viewer is declared last and so destroyed before the
    // report it was given.
    SyntheticPipeline pipeline(rowsFor(1000));
    Report report;
    buildList(report, pipeline);
    ScreenViewer viewer;
    viewer.resize(1200, 800);
    timer.restart();
    viewer.setReport(&report);
    viewer.show();
    viewer.grab(); // page 1 laid out and painted
    std::printf("viewer, page 1 of the 1000-page list ready in %.1f ms (target < 100 ms); "
                "pages produced: %d\n",
                timer.nsecsElapsed() / 1e6, viewer.pagesProduced());
    return 0;
}
