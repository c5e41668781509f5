// The report's first page on screen, for the origin map's benchmarks (FirstPage.h).
#include "FirstPage.h"

#include "platform/report/Report.h"
#include "platform/report/ScreenViewer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace bench {

void showFirstPage(report::Report &report)
{
    report.resetProduction();
    report::ScreenViewer viewer;
    viewer.resize(1200, 800);
    viewer.setReport(&report);
    viewer.show();
    QElapsedTimer deadline;
    deadline.start();
    while (viewer.absolutePageNo() < 1 && deadline.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace bench
