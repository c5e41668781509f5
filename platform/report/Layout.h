#pragma once

#include "PageBreaker.h"
#include "PageModel.h"
#include "Report.h"

#include <QDateTime>
#include <QHash>
#include <optional>

namespace report {

// Where a band may be cut across pages, collected while it is laid out (mm on the page).
struct CutPoints
{
    struct Span
    {
        Mm top, bottom;
    };
    std::vector<Mm> at;      // between subreport rows and between memo lines
    std::vector<Span> keeps; // what no cut may run through (besides texts and pictures)
    bool rows = false;       // a subreport offered cuts between its rows
};

// What components need while they are laid out: the current record, page number, print time
// and the running sums of calculated fields.
class LayoutContext
{
public:
    LayoutContext(const QLocale &locale, const QDateTime &printDateTime);

    const QLocale &locale;
    // A number of this production alone: what components look up once per production (the
    // positions of their fields) is kept under it.
    const uint64_t generation;
    QDateTime printDateTime;
    int pageNo = 1;
    Pipeline *pipeline = nullptr; // of the report or subreport being laid out
    // Set while the band that a page break is decided for is laid out; components that can be
    // cut across pages add their cut points to it.
    CutPoints *cuts = nullptr;

    // Lays out the band at `origin` (mm on the page) after its before-print event; returns the
    // height it took.
    Mm layoutBand(Band &band, const QPointF &origin, std::vector<Primitive> &out);
    Mm layoutContainer(const Container &container, Mm designHeight, const QPointF &origin,
                       std::vector<Primitive> &out);
    // Title, details and summary of a child report, inline at `box`.
    Mm layoutInline(Report &child, const QRectF &box, std::vector<Primitive> &out);

    double sum(const CalcField &field) const { return m_sums.value(&field); }
    // Adds the current record to the sums of the report's calculated fields.
    void accumulate(Report &report);
    void resetSums(Report &report);

private:
    const std::vector<const CalcField *> &calcFields(Report &report);

    QHash<const CalcField *, double> m_sums;
    QHash<const Report *, std::vector<const CalcField *>> m_calcFields;
};

// One step of a report's traversal: a band to print for a record.
struct Step
{
    enum class Kind { Title, GroupHeader, Detail, GroupFooter, Summary };
    Kind kind;
    int level = 0; // group level, outermost 0
    int record = 0;
};

// Walks a report's records and yields its bands in print order. It is a small value: a copy
// walks ahead to measure a group without disturbing the original.
class Flow
{
public:
    explicit Flow(uint64_t generation = 0) : m_generation(generation) {}
    std::optional<Step> next(Report &report);

private:
    uint64_t m_generation; // of the production, for the positions of the groups' fields
    enum class Phase { Begin, Headers, Detail, Footers, Summary, End };
    Phase m_phase = Phase::Begin;
    int m_record = 0;
    int m_level = 0;       // next group header to print
    int m_footerLevel = 0; // next group footer to print
    int m_footerStop = 0;  // the outermost group that ends after this record
    bool m_lastRecord = false;
};

// Produces a report's pages one at a time.
class PageProducer
{
public:
    explicit PageProducer(Report &report); // runs the report's before-print event
    bool atEnd() const { return m_done; }
    Page nextPage();

private:
    Band *bandOf(const Step &step);
    void moveTo(int record);
    Mm bodyHeight() const;
    Mm measure(const Step &step);
    Mm measureAhead(const Step &from, Mm fromHeight, bool wholeGroup);
    Placement placementOf(const Step &step, Mm height);
    Mm place(Band &band, int record, std::vector<Primitive> &out); // at the cursor
    void layOutPending(const Step &step, Band &band);              // into m_piece
    bool placePiece();
    void dropPiece(); // its memory kept for the next band
    void startPage();
    void finishPage();

    Report &m_report;
    LayoutContext m_context;
    Flow m_flow;
    std::optional<Step> m_pending; // the step that did not fit on the previous page

    // The band of the pending step once laid out, or what is left of it after the parts
    // printed on earlier pages.
    struct Piece
    {
        std::vector<Primitive> items; // mm on the page, the piece starting at `top`
        Mm top = 0;
        Placement placement; // height and cuts from `top`
    };
    std::optional<Piece> m_piece;
    std::vector<Primitive> m_spareItems;
    size_t m_itemsPerPage = 64;
    std::vector<bool> m_openGroups;
    Mm m_bodyTop = 0, m_bodyBottom = 0, m_cursor = 0;
    bool m_pageHasContent = false;
    bool m_blankOnly = false; // no records: one blank page
    bool m_done = false;
    int m_absoluteNo = 0;
    int m_pageNo = 0;
    int m_lastRecord = 0;
    Page m_page;
    std::vector<Primitive> m_measured; // bands measured ahead, then dropped
};

} // namespace report
