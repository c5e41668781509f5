#pragma once

// A PDF read back with pdftotext: the words of each page with their boxes in millimetres,
// gathered into lines from top to bottom.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace fixture {

struct Word
{
    QString text;
    QRectF box; // mm from the page's top-left corner
};

struct PdfPage
{
    QList<Word> words;
    // Words whose tops lie within a millimetre of each other, left to right, joined by blanks;
    // only the words that start between fromMm and toMm across the page.
    QStringList lines(double fromMm = 0, double toMm = 1e9) const;
    const Word *find(const QString &text) const; // first word with that text
};

QList<PdfPage> readPdf(const QString &path);
// Number of images placed on each page (pdfimages -list).
QList<int> imagesPerPage(const QString &path, int pageCount);
// The colour each page shows at a point (mm from the page's top-left corner), the pages
// rendered by pdftoppm.
QList<QColor> colourPerPage(const QString &path, QPointF atMm);

} // namespace fixture
