/*
 * Lets report tests check where text ended up, in a finished PDF or in a page still in memory. For
 * a PDF, pdftotext and pdfinfo run as child processes and their output is parsed, so both must be
 * on the PATH. For a page in memory, the text items are copied out of its primitives.
 */
#pragma once

#include "report/PageModel.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace reporttest {

// A word as pdftotext -bbox reads it back from a PDF, in millimetres from the page's corner.
struct PdfWord
{
    int page = 0; // 1-based
    QString text;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Waits at most 60 seconds and returns standard output alone, without error output or exit code. A
// program that cannot be started gives an empty array, from which pdfWords makes an empty list and
// pdfPageCount 0.
inline QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// In reading order, or with `contentOrder` in the order the file draws them (pdftotext -raw).
inline std::vector<PdfWord> pdfWords(const QString &pdfFile, bool contentOrder = false)
{
    QStringList arguments{QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")};
    if (contentOrder)
        arguments.prepend(QStringLiteral("-raw"));
    const QString html = QString::fromUtf8(run(QStringLiteral("pdftotext"), arguments));
    // A PDF point is 1/72 inch, so an A4 width of 595.28 points becomes 210 mm.
    constexpr double mmPerPoint = 25.4 / 72;
    static const QRegularExpression wordPattern(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    // The word lines carry no page number, so the count rises at each page tag and words take its
    // current value.
    int page = 0;
    for (const QString &line : html.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("<page ")))
            ++page;
        const auto m = wordPattern.match(line);
        if (!m.hasMatch())
            continue;
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        words.push_back({page, text, m.captured(1).toDouble() * mmPerPoint,
                         m.captured(2).toDouble() * mmPerPoint,
                         m.captured(3).toDouble() * mmPerPoint,
                         m.captured(4).toDouble() * mmPerPoint});
    }
    return words;
}

inline int pdfPageCount(const QString &pdfFile)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdfFile}));
    static const QRegularExpression pages(QStringLiteral(R"(Pages:\s+(\d+))"));
    return pages.match(info).captured(1).toInt();
}

// The texts of a laid-out page.
inline std::vector<report::TextItem> texts(const report::Page &page)
{
    std::vector<report::TextItem> result;
    for (const report::Primitive &item : page.items) {
        if (const auto *text = std::get_if<report::TextItem>(&item))
            result.push_back(*text);
    }
    return result;
}

} // namespace reporttest
