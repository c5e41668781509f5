#pragma once

#include <QColor>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

class QScrollArea;
class QScrollBar;

namespace report {

class Report;

// The screen device: shows the pages of a connected report in a scroll area, producing pages on
// demand (page 1 appears before later pages exist).
class ScreenViewer : public QWidget
{
    Q_OBJECT
public:
    enum class ZoomSetting { PageWidth, WholePage, Percentage };

    explicit ScreenViewer(QWidget *parent = nullptr);
    ~ScreenViewer() override;

    void setReport(Report *report); // connects; shows page 1 once the widget is shown
    Report *report() const;

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();            // produces every page first
    void gotoPage(int pageNo);  // 1-based; out-of-range numbers are clamped
    int absolutePageNo() const; // page shown, 1-based; 0 before any page
    int pagesProduced() const;

    QString status() const; // e.g. "Gerando página 12", "Página 3 de 40"

    ZoomSetting zoomSetting() const;
    void setZoomSetting(ZoomSetting setting);
    int zoomPercentage() const;
    void setZoomPercentage(int percent); // also switches the setting to Percentage

    void print();           // through the dialog services' print dialog
    void produceAllPages(); // lays out the whole report

    QScrollArea *scrollArea() const;
    QScrollBar *verticalScrollBar() const;
    QScrollBar *horizontalScrollBar() const;
    int clientHeight() const; // height of the scroll area's viewport

    void setBackgroundColor(const QColor &color);
    void setPageColor(const QColor &color);
    void setPageMargin(int pixels); // free space around the page

    double zoomFactor() const; // the scale in force: 1.0 draws the page at its real size

    // Receives failures of the production that the viewer starts itself (page 1 when shown);
    // without one, the failure's text becomes the status.
    using FailureHandler = std::function<void(const std::exception &)>;
    void setFailureHandler(FailureHandler handler);

signals:
    void pageChanged(int absolutePageNo);
    void statusChanged(const QString &status);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void produceUpTo(int pageNo);
    void letGoOfDroppedPages(); // after a failed production
    void applyZoom();
    void setStatus(const QString &status);
    void updateStatus();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace report
