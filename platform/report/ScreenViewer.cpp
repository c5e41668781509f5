/*
 * Shows one page of a report at a time in a scroll area. Navigation goes through gotoPage(), which
 * has the report produce the pages still lacking, hands the page widget a pointer to the wanted
 * one, then recomputes the zoom and the status. The report owns that page, so setReport() and
 * letGoOfDroppedPages() clear the pointer when pages are dropped. applyZoom() turns the settings
 * into the widget's scale and size, so page, margin and zoom settings must be in place before it
 * runs.
 */
#include "ScreenViewer.h"

#include "PrinterDevice.h"
#include "Renderer.h"
#include "Report.h"
#include "ui/Application.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace report {

namespace {

// The paper with the free space around it, drawn at the viewer's zoom.
class PageWidget : public QWidget
{
public:
    explicit PageWidget(QWidget *parent) : QWidget(parent) {}

    const Page *page = nullptr;
    double zoom = 1;
    int margin = 10;
    QColor pageColor = Qt::white;

    MmToDevice scale() const { return MmToDevice(logicalDpiY(), zoom); }

    QSize paperPixels(const QSizeF &paperMm) const
    {
        const MmToDevice s = scale();
        return QSize(qRound(s.px(paperMm.width())), qRound(s.px(paperMm.height())));
    }

    // Needed after a change of page, zoom or margin: the scroll area takes its scroll ranges from
    // this fixed size.
    void fit()
    {
        const QSize paper = page ? paperPixels(page->size) : QSize();
        setFixedSize(paper + QSize(2 * margin, 2 * margin));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!page)
            return;
        QPainter painter(this);
        const QRect paper(QPoint(margin, margin), paperPixels(page->size));
        painter.fillRect(paper, pageColor);
        painter.setPen(Qt::black);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame
        // is reduced by one to stay on the paper.
        painter.drawRect(paper.adjusted(0, 0, -1, -1));
        Renderer::paint(*page, painter, scale(), QPointF(margin, margin));
    }
};

} // namespace

struct ScreenViewer::Private
{
    Report *report = nullptr;
    QScrollArea *scrollArea = nullptr;
    PageWidget *pageWidget = nullptr;
    // 0 goes with a null page in the widget; the two must change together.
    int pageNo = 0;
    ZoomSetting zoomSetting = ZoomSetting::PageWidth;
    int zoomPercentage = 100;
    QString status;
    FailureHandler failureHandler;
};

ScreenViewer::ScreenViewer(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->scrollArea = new QScrollArea(this);
    d->scrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->scrollArea->setBackgroundRole(QPalette::Dark);
    d->pageWidget = new PageWidget(d->scrollArea);
    d->scrollArea->setWidget(d->pageWidget);
    layout->addWidget(d->scrollArea);
    setBackgroundColor(palette().color(QPalette::Dark));
}

ScreenViewer::~ScreenViewer() = default;

void ScreenViewer::setReport(Report *report)
{
    d->report = report;
    d->pageNo = 0;
    // Cleared before the reset below, which frees the page it points to when the same report is
    // connected again.
    d->pageWidget->page = nullptr;
    if (report)
        report->resetProduction(); // each showing is a new production
    d->pageWidget->fit();
    // A hidden viewer leaves page 1 to showEvent(), which recognises the case by page number 0.
    if (report && isVisible())
        gotoPage(1);
}

Report *ScreenViewer::report() const
{
    return d->report;
}

void ScreenViewer::firstPage()
{
    gotoPage(1);
}

void ScreenViewer::priorPage()
{
    gotoPage(d->pageNo - 1);
}

void ScreenViewer::nextPage()
{
    gotoPage(d->pageNo + 1);
}

void ScreenViewer::lastPage()
{
    produceAllPages();
    gotoPage(pagesProduced());
}

// The lower limit applies at once, the upper one only after production, when the number of pages
// is known: page 9 of a four-page report produces all four and shows the fourth. A report without
// pages ends at 0 with no page.
void ScreenViewer::gotoPage(int pageNo)
{
    if (!d->report)
        return;
    pageNo = std::max(pageNo, 1);
    produceUpTo(pageNo);
    pageNo = std::min(pageNo, d->report->pagesProduced());
    const bool changed = pageNo != d->pageNo;
    d->pageNo = pageNo;
    d->pageWidget->page = pageNo > 0 ? d->report->page(pageNo) : nullptr;
    applyZoom();
    // Going to the page already shown keeps the scroll position and emits no pageChanged.
    if (changed)
        verticalScrollBar()->setValue(0);
    updateStatus();
    if (changed)
        emit pageChanged(pageNo);
}

int ScreenViewer::absolutePageNo() const
{
    return d->pageNo;
}

int ScreenViewer::pagesProduced() const
{
    return d->report ? d->report->pagesProduced() : 0;
}

QString ScreenViewer::status() const
{
    return d->status;
}

ScreenViewer::ZoomSetting ScreenViewer::zoomSetting() const
{
    return d->zoomSetting;
}

void ScreenViewer::setZoomSetting(ZoomSetting setting)
{
    d->zoomSetting = setting;
    applyZoom();
}

int ScreenViewer::zoomPercentage() const
{
    return d->zoomPercentage;
}

void ScreenViewer::setZoomPercentage(int percent)
{
    d->zoomPercentage = std::clamp(percent, 1, 1000);
    d->zoomSetting = ZoomSetting::Percentage;
    applyZoom();
}

double ScreenViewer::zoomFactor() const
{
    return d->pageWidget->zoom;
}

void ScreenViewer::print()
{
    if (!d->report)
        return;
    try {
        PrinterDevice::print(*d->report, this, d->report->showPrintDialog);
    } catch (...) {
        // If the failure left the report with fewer pages than the number shown, the widget's
        // pointer must go before the exception travels on.
        letGoOfDroppedPages();
        throw;
    }
    updateStatus();
}

void ScreenViewer::produceAllPages()
{
    if (!d->report)
        return;
    // No report reaches this number, so only isComplete() ends the production.
    produceUpTo(std::numeric_limits<int>::max());
    updateStatus();
}

// Needs a connected report; callers check. The early return spares the busy cursor when nothing
// has to be produced.
void ScreenViewer::produceUpTo(int pageNo)
{
    if (d->report->pagesProduced() >= pageNo || d->report->isComplete())
        return;
    const ui::BusyCursor busy;
    try {
        // Asking for one page at a time lets the status announce each. A report without pages ends
        // the loop too: the first call creates the producer, and isComplete() then sees it at its
        // end.
        while (d->report->pagesProduced() < pageNo && !d->report->isComplete()) {
            setStatus(tr("Gerando página %1").arg(d->report->pagesProduced() + 1));
            d->report->page(d->report->pagesProduced() + 1);
        }
    } catch (...) {
        letGoOfDroppedPages();
        throw;
    }
}

void ScreenViewer::letGoOfDroppedPages()
{
    // A failed production drops every page it had produced (the next request starts over), the
    // one shown included: the viewer must not paint it any more.
    if (d->pageNo > d->report->pagesProduced()) {
        d->pageNo = 0;
        // Must be null before applyZoom(), which would otherwise read the size of a freed page.
        d->pageWidget->page = nullptr;
        applyZoom();
        emit pageChanged(0);
    }
    updateStatus(); // the status must not keep announcing a page that will not come
}

QScrollArea *ScreenViewer::scrollArea() const
{
    return d->scrollArea;
}

QScrollBar *ScreenViewer::verticalScrollBar() const
{
    return d->scrollArea->verticalScrollBar();
}

QScrollBar *ScreenViewer::horizontalScrollBar() const
{
    return d->scrollArea->horizontalScrollBar();
}

int ScreenViewer::clientHeight() const
{
    return d->scrollArea->viewport()->height();
}

void ScreenViewer::setBackgroundColor(const QColor &color)
{
    QPalette pal = d->scrollArea->palette();
    pal.setColor(QPalette::Dark, color);
    pal.setColor(QPalette::Window, color);
    d->scrollArea->setPalette(pal);
    d->scrollArea->viewport()->setAutoFillBackground(true);
    d->scrollArea->viewport()->setBackgroundRole(QPalette::Dark);
}

void ScreenViewer::setPageColor(const QColor &color)
{
    d->pageWidget->pageColor = color;
    d->pageWidget->update();
}

void ScreenViewer::setPageMargin(int pixels)
{
    d->pageWidget->margin = std::max(0, pixels);
    // The fitted zooms subtract the margin from the viewport, so a new margin means a new zoom,
    // not just a new widget size.
    applyZoom();
}

void ScreenViewer::setFailureHandler(FailureHandler handler)
{
    d->failureHandler = std::move(handler);
}

void ScreenViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A viewer that is hidden and shown again keeps its page.
    if (!d->report || d->pageNo != 0)
        return;
    // Called from Qt's event loop: a failure must not escape it.
    try {
        gotoPage(1);
    } catch (const std::exception &error) {
        if (d->failureHandler)
            d->failureHandler(error);
        else
            setStatus(QString::fromUtf8(error.what()));
    }
}

void ScreenViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyZoom();
}

// The zoom is the room between the margins divided by the page's size at zoom 1. An A4 page at 96
// dpi is about 794 pixels wide; with 417 pixels left beside the scroll bar and margins of 10, page
// width gives 397 / 794 = 0.5.
void ScreenViewer::applyZoom()
{
    PageWidget &w = *d->pageWidget;
    // Without a page there is no size to fit, so the percentage stands in until one is shown.
    if (d->zoomSetting == ZoomSetting::Percentage || !w.page) {
        w.zoom = d->zoomPercentage / 100.0;
    } else {
        const MmToDevice actualSize(w.logicalDpiY(), 1.0);
        const QSizeF natural(actualSize.px(w.page->size.width()),
                             actualSize.px(w.page->size.height()));
        // Fitting leaves room for the vertical scroll bar, so the fit does not undo itself.
        const QSize viewport = d->scrollArea->maximumViewportSize() -
                               QSize(verticalScrollBar()->sizeHint().width(), 0);
        const double byWidth = double(viewport.width() - 2 * w.margin) / natural.width();
        const double byHeight = double(viewport.height() - 2 * w.margin) / natural.height();
        const double fitted =
            d->zoomSetting == ZoomSetting::PageWidth ? byWidth : std::min(byWidth, byHeight);
        // A viewport smaller than the margins gives a negative quotient; the lower bound keeps the
        // scale positive.
        w.zoom = std::max(0.05, fitted);
    }
    w.fit();
}

void ScreenViewer::setStatus(const QString &status)
{
    if (status == d->status)
        return;
    d->status = status;
    emit statusChanged(status);
}

void ScreenViewer::updateStatus()
{
    // The total appears only once the report is complete, because until then the number of pages
    // produced is not the number it will have.
    if (!d->report || d->pageNo == 0)
        setStatus(QString());
    else if (d->report->isComplete())
        setStatus(tr("Página %1 de %2").arg(d->pageNo).arg(d->report->pagesProduced()));
    else
        setStatus(tr("Página %1").arg(d->pageNo));
}

} // namespace report
