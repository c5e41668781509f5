/*
 * Reads a PDF through the pdftotext, pdfimages and pdftoppm command-line tools and turns their
 * output into words, image counts and colours a test can compare. Each reader starts its tool
 * through run(), which throws when the tool fails, so a caller gets either a result or an
 * exception. Results are indexed from page 0 in page order. Positions cross the interface in
 * millimetres: points are converted on the way in, and a sampling point becomes pixels on the way
 * out.
 */
#include "PdfText.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <algorithm>
#include <stdexcept>

namespace fixture {

namespace {

// A point is 1/72 inch, so a word starting at 72 pt lies at 25.4 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

// Returns standard output as raw bytes, leaving the decoding to the caller; standard error goes
// into the exception's text.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // False as well when the program could not be started or is still running after 60 seconds.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error(
            qPrintable(program + QStringLiteral(" failed: ") +
                       QString::fromLocal8Bit(process.readAllStandardError())));
    return process.readAllStandardOutput();
}

} // namespace

QStringList PdfPage::lines(double fromMm, double toMm) const
{
    QList<Word> sorted;
    for (const Word &word : words)
        if (word.box.left() >= fromMm && word.box.left() < toMm)
            sorted.append(word);
    std::sort(sorted.begin(), sorted.end(),
              [](const Word &a, const Word &b) { return a.box.top() < b.box.top(); });
    QList<QList<Word>> rows;
    for (const Word &word : sorted) {
        // Measured from the row's first word, not the previous one, so small steps cannot chain:
        // tops at 10.0, 10.6 and 11.2 mm give two rows, as 11.2 is 1.2 past 10.0.
        if (rows.isEmpty() || word.box.top() - rows.last().first().box.top() > 1.0)
            rows.append(QList<Word>());
        rows.last().append(word);
    }
    QStringList result;
    for (QList<Word> &row : rows) {
        std::sort(row.begin(), row.end(),
                  [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });
        QStringList texts;
        for (const Word &word : row)
            texts << word.text;
        result << texts.join(QLatin1Char(' '));
    }
    return result;
}

// The match is exact and case-sensitive. The pointer leads into words, so it holds only while this
// page lives and its list is unchanged.
const Word *PdfPage::find(const QString &text) const
{
    for (const Word &word : words)
        if (word.text == text)
            return &word;
    return nullptr;
}

QList<PdfPage> readPdf(const QString &path)
{
    const QString html = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    static const QRegularExpression page(QStringLiteral("<page [^>]*>(.*?)</page>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">(.*?)</word>"));
    QList<PdfPage> pages;
    for (auto p = page.globalMatch(html); p.hasNext();) {
        const QString body = p.next().captured(1);
        PdfPage current;
        for (auto w = word.globalMatch(body); w.hasNext();) {
            const auto m = w.next();
            const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
            const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
            // The text arrives as HTML, so entities are decoded here: "&amp;amp;" in the output
            // becomes "&amp;" in the word.
            current.words.append({QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(),
                                  QRectF(topLeft * kMmPerPoint, bottomRight * kMmPerPoint)});
        }
        // A page without words is appended too, which keeps index and page number in step.
        pages.append(current);
    }
    return pages;
}

QList<int> imagesPerPage(const QString &path, int pageCount)
{
    QList<int> counts(pageCount, 0);
    const QStringList rows =
        QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}))
            .split(QLatin1Char('\n'));
    // Two heading rows, then "page num type ..." per image.
    for (const QString &row : rows.mid(2)) {
        const QStringList cells = row.simplified().split(QLatin1Char(' '));
        bool ok = false;
        const int pageNo = cells.value(0).toInt(&ok);
        // A soft mask has a row of its own with another type, so a picture with transparency
        // counts once. The blank last row fails toInt and is skipped.
        if (ok && pageNo >= 1 && pageNo <= pageCount && cells.value(2) == QLatin1String("image"))
            ++counts[pageNo - 1];
    }
    return counts;
}

QList<QColor> colourPerPage(const QString &path, QPointF atMm)
{
    constexpr int kDpi = 50;
    QTemporaryDir dir;
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(kDpi), path,
         dir.filePath(QStringLiteral("p"))});
    QStringList pages = QDir(dir.path()).entryList({QStringLiteral("p-*.png")}, QDir::Files);
    // Numbered with as many digits as the last page needs: p-01.png ... p-12.png.
    std::sort(pages.begin(), pages.end());
    // At 50 dpi the point (50.8, 25.4) mm becomes pixel (100, 50).
    const QPoint at = (atMm / 25.4 * kDpi).toPoint();
    QList<QColor> colours;
    for (const QString &page : pages)
        colours << QImage(dir.filePath(page)).pixelColor(at);
    return colours;
}

} // namespace fixture
