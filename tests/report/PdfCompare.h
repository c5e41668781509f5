#pragma once

// Two PDFs of the same pages compared as a reader sees them: the words pdftotext reads from
// each, in order, with their boxes, and the pages poppler renders from each. Shared by the
// report tests and the benchmarks that compare the engine's PDF writer with Qt's.

#include "ReportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace pdfcompare {

using Word = reporttest::PdfWord;

// Runs a poppler or qpdf tool; its standard error is kept for the callers that look for
// warnings.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out, err;
};

inline ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        throw std::runtime_error("timed out: " + program.toStdString());
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

struct WordComparison
{
    size_t wordsA = 0, wordsB = 0;
    size_t mismatches = 0;   // words that differ in text or page, position by position
    double maxOffset = 0;    // mm, largest difference of a word's left, right or baseline edges
    double maxTopOffset = 0; // mm, largest difference of the tops (the fonts' ascent as declared)
    QString firstMismatch;   // "page 3: 'A' / 'B'"
    QString farthest;        // the word of maxOffset: "page 3: 'A' left 10.12 / 10.31 mm"
};

// The words of `a` and `b` side by side, in reading order.
inline WordComparison compareWords(const QString &a, const QString &b)
{
    // In the order the files draw them: the order of the layout, free of the reading-order
    // guesses that a few hundredths of a millimetre can tip.
    const std::vector<Word> wa = reporttest::pdfWords(a, true), wb = reporttest::pdfWords(b, true);
    WordComparison c;
    c.wordsA = wa.size();
    c.wordsB = wb.size();
    for (size_t i = 0; i < std::min(wa.size(), wb.size()); ++i) {
        const Word &x = wa[i], &y = wb[i];
        if (x.page != y.page || x.text != y.text) {
            if (c.mismatches++ == 0)
                c.firstMismatch =
                    QStringLiteral("page %1: '%2' / '%3'").arg(x.page).arg(x.text, y.text);
            continue;
        }
        const double offset = std::max({std::abs(x.left - y.left), std::abs(x.right - y.right),
                                        std::abs(x.bottom - y.bottom)});
        if (offset > c.maxOffset) {
            c.maxOffset = offset;
            c.farthest =
                QStringLiteral("page %1: '%2' left %3 / %4, right %5 / %6, bottom %7 / %8 mm")
                    .arg(x.page)
                    .arg(x.text)
                    .arg(x.left, 0, 'f', 3)
                    .arg(y.left, 0, 'f', 3)
                    .arg(x.right, 0, 'f', 3)
                    .arg(y.right, 0, 'f', 3)
                    .arg(x.bottom, 0, 'f', 3)
                    .arg(y.bottom, 0, 'f', 3);
        }
        c.maxTopOffset = std::max(c.maxTopOffset, std::abs(x.top - y.top));
    }
    c.mismatches += std::max(wa.size(), wb.size()) - std::min(wa.size(), wb.size());
    return c;
}

struct PixelComparison
{
    int pages = 0;
    long long pixels = 0;    // compared, over every page
    long long differing = 0; // grey levels more than the threshold apart
    double worstPage = 0;    // largest fraction of differing pixels on one page
    int worstPageNo = 0;
    int threshold = 0;
};

inline std::vector<QString> renderPages(const QString &pdf, const QString &folder,
                                        const QString &prefix, int dpi, int first, int last)
{
    QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first);
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    args << pdf << folder + QLatin1Char('/') + prefix;
    const ToolRun run = runTool(QStringLiteral("pdftoppm"), args);
    if (run.exitCode != 0)
        throw std::runtime_error("pdftoppm failed on " + pdf.toStdString());
    QDir dir(folder);
    std::vector<QString> files;
    for (const QString &name :
         dir.entryList({prefix + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name))
        files.push_back(dir.filePath(name));
    return files;
}

// Pages of `a` and `b` rendered by poppler at `dpi` in grey levels; a pixel differs when its
// levels are more than `threshold` (of 255) apart. Pages `first` to `last` (0: all).
inline PixelComparison comparePixels(const QString &a, const QString &b, int dpi = 100,
                                     int threshold = 64, int first = 0, int last = 0)
{
    QTemporaryDir dir;
    const std::vector<QString> pa =
        renderPages(a, dir.path(), QStringLiteral("a"), dpi, first, last);
    const std::vector<QString> pb =
        renderPages(b, dir.path(), QStringLiteral("b"), dpi, first, last);
    PixelComparison c;
    c.threshold = threshold;
    c.pages = int(std::min(pa.size(), pb.size()));
    for (int p = 0; p < c.pages; ++p) {
        const QImage ia(pa[size_t(p)]), ib(pb[size_t(p)]);
        const QImage ga = ia.convertToFormat(QImage::Format_Grayscale8);
        const QImage gb = ib.convertToFormat(QImage::Format_Grayscale8);
        const int w = std::min(ga.width(), gb.width()), h = std::min(ga.height(), gb.height());
        long long differing = 0;
        for (int y = 0; y < h; ++y) {
            const uchar *ra = ga.constScanLine(y), *rb = gb.constScanLine(y);
            for (int x = 0; x < w; ++x)
                differing += std::abs(int(ra[x]) - int(rb[x])) > threshold;
        }
        c.pixels += (long long)w * h;
        c.differing += differing;
        const double fraction = w > 0 && h > 0 ? double(differing) / (double(w) * h) : 0;
        if (fraction > c.worstPage) {
            c.worstPage = fraction;
            c.worstPageNo = p + (first > 0 ? first : 1);
        }
        QFile::remove(pa[size_t(p)]);
        QFile::remove(pb[size_t(p)]);
    }
    return c;
}

} // namespace pdfcompare
