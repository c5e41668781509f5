#pragma once

#include "Components.h"
#include "PageModel.h"
#include "Pipeline.h"
#include "Units.h"

#include <QLocale>
#include <QSizeF>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace report {

class PageProducer;
class Pipeline;

class Band : public Container
{
public:
    Mm height = 0;
    bool canGrow = true; // false: keeps its height whatever its memos and regions need
    bool visible = true;
    // Called each time the band is about to print; may change its components.
    std::function<void(Band &)> beforePrint;

    // A band without height or components prints nothing.
    bool isEmpty() const { return !visible || (height <= 0 && components().empty()); }
    // Nothing can change its height: no before-print event, nothing in it that stretches. Such
    // a band is as tall as designed, and is not laid out just to be measured.
    bool hasFixedHeight() const
    {
        if (beforePrint)
            return false;
        for (const auto &c : components())
            if (c->visible && c->stretches())
                return false;
        return true;
    }
};

// Breaks the report's records into groups on the value of a field.
class Group
{
public:
    explicit Group(QString breakField) : breakField(std::move(breakField)) {}

    QString breakField;
    bool keepTogether = false;  // start on a new page rather than split, when it fits on one
    bool reprintHeader = false; // repeat the header on the pages the group continues on
    bool newPage = false;       // every group starts on a new page
    bool newColumn = false;     // kept for layouts; reports print in one column
    bool newFile = false;       // kept for layouts; a report is one document
    bool resetPageNo = false;   // every group starts on a new page numbered 1
    Band header;
    Band footer;

    // The break field's value in the current row (see FieldReader for `generation`).
    QVariant breakValue(const Pipeline &pipeline, uint64_t generation) const
    {
        return m_breakReader.read(pipeline, breakField, generation);
    }

private:
    FieldReader m_breakReader;
};

struct Margins
{
    Mm top = 6.35, left = 6.35, right = 6.35, bottom = 6.35;
};

enum class Orientation { Portrait, Landscape };
enum class NoDataBehavior { BlankPage, NoPages };

// A banded report: page setup, bands, groups and the pipeline it traverses. Pages are produced
// on demand and kept for page() until the production is reset; devices that only stream pages
// (PDF) produce them afresh without keeping them.
class Report
{
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Page setup.
    QString paperName = QStringLiteral("A4");
    Orientation orientation = Orientation::Portrait;
    QSizeF paperSize{210, 297}; // mm, as the paper lies (width, height)
    Margins margins;
    QString documentName = QStringLiteral("Report");
    // Document details of the files written (PDF): the title (the document name when empty),
    // the author and the program that made it.
    QString documentTitle;
    QString author;
    QString creator;

    // Output.
    QString deviceType = QStringLiteral("Screen"); // "Screen", "Printer" or "PDFFile"
    QString outputFileName;                        // for "PDFFile"
    bool showPrintDialog = true;
    bool allowPrintToFile = false;
    bool allowPrintToArchive = false;
    QString defaultFileFormat = QStringLiteral("PDF");
    NoDataBehavior noData = NoDataBehavior::BlankPage;

    Pipeline *pipeline = nullptr;
    QLocale locale;
    // Called once each time the report starts producing its pages.
    std::function<void(Report &)> beforePrint;

    Band &title() { return m_title; }
    Band &pageHeader() { return m_pageHeader; }
    Band &detail() { return m_detail; }
    Band &summary() { return m_summary; }
    Band &pageFooter() { return m_pageFooter; }
    Group &addGroup(const QString &breakField); // outermost first
    const std::vector<std::unique_ptr<Group>> &groups() const { return m_groups; }

    // Pages, produced on demand. page(n) lays out pages up to n (1-based) and returns nullptr
    // when the report has fewer pages; pageCount() produces every page.
    const Page *page(int absoluteNo);
    int pageCount();
    int pagesProduced() const { return int(m_pages.size()); }
    bool isComplete() const;
    void resetProduction(); // the next page() starts a new production

private:
    bool produceNextPage();

    Band m_title, m_pageHeader, m_detail, m_summary, m_pageFooter;
    std::vector<std::unique_ptr<Group>> m_groups;
    std::unique_ptr<PageProducer> m_producer;
    std::deque<Page> m_pages;
};

} // namespace report
