#include "Layout.h"

#include "Pipeline.h"

#include <QScopeGuard>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

namespace report {

namespace {

constexpr Mm tolerance = 1e-6;

void collectCalcFields(const Container &container, std::vector<const CalcField *> &out)
{
    for (const auto &component : container.components()) {
        if (const auto *calc = dynamic_cast<const CalcField *>(component.get()))
            out.push_back(calc);
        else if (const auto *region = dynamic_cast<const Region *>(component.get()))
            collectCalcFields(*region, out);
    }
}

// The cuts that run through no row kept whole, no text and no picture, in mm from the band's
// top at `top`, strictly inside its `height`.
std::vector<Mm> validCuts(const CutPoints &points, const std::vector<Primitive> &items, Mm top,
                          Mm height)
{
    if (points.at.empty())
        return {};
    std::vector<CutPoints::Span> spans = points.keeps;
    for (const Primitive &item : items) {
        if (const auto *text = std::get_if<TextItem>(&item)) {
            // The glyphs reach one line down from the box's top, whatever the box's height.
            const Mm textTop = text->box.top();
            spans.push_back({textTop, textTop + textMetrics::lineHeight(text->font)});
        } else if (const auto *image = std::get_if<ImageItem>(&item)) {
            spans.push_back({image->box.top(), image->box.bottom()});
        }
    }
    std::sort(spans.begin(), spans.end(), [](auto &a, auto &b) { return a.top < b.top; });
    std::vector<Mm> at = points.at;
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());

    // Sweep: a cut is blocked by the furthest reach of the spans that start above it.
    std::vector<Mm> valid;
    size_t next = 0;
    Mm reach = top;
    for (Mm cut : at) {
        while (next < spans.size() && spans[next].top < cut - tolerance)
            reach = std::max(reach, spans[next++].bottom);
        const Mm fromTop = cut - top;
        if (reach <= cut + tolerance && fromTop > tolerance && fromTop < height - tolerance)
            valid.push_back(fromTop);
    }
    return valid;
}

// Whether a group's field keeps its value from one record to the next. Date-times compare as the
// wall-clock values the database holds, by their date and time: as instants they would go
// through the time zone rules twice for every record, and a day whose midnight the local clock
// skipped would not be that day.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const auto &x = *static_cast<const QDateTime *>(a.constData());
        const auto &y = *static_cast<const QDateTime *>(b.constData());
        return x.date() == y.date() && x.time() == y.time();
    }
    return a == b;
}

void translate(Primitive &item, Mm dy)
{
    std::visit(
        [dy](auto &p) {
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, LineItem>) {
                p.from.ry() += dy;
                p.to.ry() += dy;
            } else {
                p.box.translate(0, dy);
            }
        },
        item);
}

// Splits `items` at the height `y` (mm on the page): they keep what starts above it, the
// result takes the rest. Lines and rectangles across it are cut in two, so frames are
// drawn on both sides; texts and pictures go by their top (valid cuts run through none).
std::vector<Primitive> cutOff(std::vector<Primitive> &items, Mm y)
{
    std::vector<Primitive> kept, below;
    auto to = [&](Mm top) -> std::vector<Primitive> & {
        return top < y - tolerance ? kept : below;
    };
    for (Primitive &item : items) {
        if (auto *line = std::get_if<LineItem>(&item)) {
            QPointF a = line->from, b = line->to;
            if (a.y() > b.y())
                std::swap(a, b);
            if (a.y() < y - tolerance && b.y() > y + tolerance) {
                const QPointF at = a + (b - a) * ((y - a.y()) / (b.y() - a.y()));
                LineItem upper = *line, lower = *line;
                upper.from = a;
                upper.to = at;
                lower.from = at;
                lower.to = b;
                kept.push_back(upper);
                below.push_back(lower);
            } else {
                to(a.y()).push_back(std::move(item));
            }
        } else if (auto *rect = std::get_if<RectItem>(&item)) {
            if (rect->box.top() < y - tolerance && rect->box.bottom() > y + tolerance) {
                RectItem upper = *rect, lower = *rect;
                upper.box.setBottom(y);
                lower.box.setTop(y);
                kept.push_back(upper);
                below.push_back(lower);
            } else {
                to(rect->box.top()).push_back(std::move(item));
            }
        } else if (const auto *text = std::get_if<TextItem>(&item)) {
            to(text->box.top()).push_back(std::move(item));
        } else {
            to(std::get<ImageItem>(item).box.top()).push_back(std::move(item));
        }
    }
    items = std::move(kept);
    return below;
}

} // namespace

// --- LayoutContext ---------------------------------------------------------------------------

LayoutContext::LayoutContext(const QLocale &locale, const QDateTime &printDateTime)
    : locale(locale), generation([] {
          static std::atomic<uint64_t> productions{0};
          return ++productions;
      }()),
      printDateTime(printDateTime)
{}

Mm LayoutContext::layoutBand(Band &band, const QPointF &origin, std::vector<Primitive> &out)
{
    if (band.beforePrint)
        band.beforePrint(band);
    const Mm height = layoutContainer(band, band.height, origin, out);
    return band.canGrow ? height : band.height;
}

Mm LayoutContext::layoutContainer(const Container &container, Mm designHeight,
                                  const QPointF &origin, std::vector<Primitive> &out)
{
    const auto &components = container.components();
    const bool anyStretches = std::any_of(components.begin(), components.end(),
                                          [](auto &c) { return c->visible && c->stretches(); });
    if (!anyStretches) {
        for (const auto &c : components) {
            if (c->visible)
                c->layout(*this, c->box.translated(origin), out);
        }
        return designHeight;
    }

    // Stretching components push down whatever starts below their designed bottom; the output
    // keeps the order the components were added in, so fills stay under texts. The container
    // takes the larger of its designed height and what its content needs: a table that grows
    // into the free space designed under it does not add that space to its own height.
    std::vector<size_t> byTop(components.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) {
        return components[a]->box.top() < components[b]->box.top();
    });
    struct Pushed
    {
        Mm designBottom;
        Mm shift; // how far what lies below moves down
    };
    std::vector<Pushed> pushers;
    std::vector<std::vector<Primitive>> parts(components.size());
    Mm contentBottom = designHeight;
    for (size_t i : byTop) {
        const Component &c = *components[i];
        if (!c.visible || c.stretchWithParent)
            continue;
        Mm shift = 0;
        for (const Pushed &p : pushers) {
            if (p.designBottom <= c.box.top() + tolerance)
                shift = std::max(shift, p.shift);
        }
        const Mm height = c.layout(*this, c.box.translated(origin + QPointF(0, shift)), parts[i]);
        const Mm grown = std::max<Mm>(0, height - c.box.height());
        if (c.stretches())
            pushers.push_back({c.box.bottom(), shift + grown});
        // What neither grew nor moved keeps to the designed height, as without stretching.
        if (c.stretches() || shift > 0)
            contentBottom = std::max(contentBottom, c.box.top() + shift + height);
    }
    const Mm growth = contentBottom - designHeight;
    for (size_t i = 0; i < components.size(); ++i) {
        const Component &c = *components[i];
        if (c.visible && c.stretchWithParent) {
            const QRectF box = c.box.translated(origin).adjusted(0, 0, 0, growth);
            c.layout(*this, box, parts[i]);
        }
        std::move(parts[i].begin(), parts[i].end(), std::back_inserter(out));
    }
    return contentBottom;
}

Mm LayoutContext::layoutInline(Report &child, const QRectF &box, std::vector<Primitive> &out)
{
    Pipeline *const outer = pipeline;
    pipeline = child.pipeline;
    resetSums(child);
    Mm y = box.top();
    auto print = [&](Band &band) {
        if (!band.isEmpty())
            y += layoutBand(band, QPointF(box.left(), y), out);
    };
    print(child.title());
    std::vector<Mm> rowBottoms;
    if (pipeline) {
        int last = -1;
        for (pipeline->first(); !pipeline->eof(); pipeline->next()) {
            last = pipeline->recordNo();
            accumulate(child);
            print(child.detail());
            rowBottoms.push_back(y);
        }
        if (last >= 0)
            pipeline->moveTo(last); // the summary reads the last record
    }
    print(child.summary());
    pipeline = outer;
    // The table may be cut between its rows, each row staying whole, the title with the first
    // row and the summary with the last.
    if (cuts && rowBottoms.size() > 1) {
        Mm top = box.top();
        for (size_t i = 0; i + 1 < rowBottoms.size(); ++i) {
            cuts->at.push_back(rowBottoms[i]);
            cuts->keeps.push_back({top, rowBottoms[i]});
            top = rowBottoms[i];
        }
        cuts->keeps.push_back({top, y});
        cuts->rows = true;
    }
    return y - box.top();
}

const std::vector<const CalcField *> &LayoutContext::calcFields(Report &report)
{
    auto it = m_calcFields.find(&report);
    if (it == m_calcFields.end()) {
        std::vector<const CalcField *> fields;
        for (Band *band : {&report.title(), &report.pageHeader(), &report.detail(),
                           &report.summary(), &report.pageFooter()})
            collectCalcFields(*band, fields);
        for (const auto &group : report.groups()) {
            collectCalcFields(group->header, fields);
            collectCalcFields(group->footer, fields);
        }
        it = m_calcFields.insert(&report, std::move(fields));
    }
    return *it;
}

void LayoutContext::accumulate(Report &report)
{
    for (const CalcField *calc : calcFields(report)) {
        const Pipeline *source = calc->pipeline ? calc->pipeline : pipeline;
        if (!source || source->eof())
            continue;
        const QVariant value = calc->value(*source, generation);
        if (value.isValid() && !value.isNull())
            m_sums[calc] += value.toDouble();
    }
}

void LayoutContext::resetSums(Report &report)
{
    for (const CalcField *calc : calcFields(report))
        m_sums.remove(calc);
}

// --- Flow ------------------------------------------------------------------------------------

std::optional<Step> Flow::next(Report &report)
{
    Pipeline *const pipeline = report.pipeline;
    const int groupCount = int(report.groups().size());
    for (;;) {
        switch (m_phase) {
        case Phase::Begin:
            if (pipeline)
                pipeline->first();
            m_phase = Phase::Headers;
            return Step{Step::Kind::Title, 0, 0};
        case Phase::Headers:
            if (m_level < groupCount)
                return Step{Step::Kind::GroupHeader, m_level++, m_record};
            m_phase = Phase::Detail;
            break;
        case Phase::Detail: {
            // Which groups end after this record: those from the outermost whose field changes.
            m_lastRecord = true;
            m_footerStop = 0;
            if (pipeline) {
                pipeline->moveTo(m_record + 1);
                if (!pipeline->eof()) {
                    m_lastRecord = false;
                    QVarLengthArray<QVariant, 4> nextKeys;
                    for (const auto &group : report.groups())
                        nextKeys.append(group->breakValue(*pipeline, m_generation));
                    pipeline->moveTo(m_record);
                    m_footerStop = groupCount;
                    for (int g = 0; g < groupCount; ++g) {
                        if (!sameValue(
                                report.groups()[size_t(g)]->breakValue(*pipeline, m_generation),
                                nextKeys[g])) {
                            m_footerStop = g;
                            break;
                        }
                    }
                }
            }
            m_footerLevel = groupCount - 1;
            m_phase = Phase::Footers;
            return Step{Step::Kind::Detail, 0, m_record};
        }
        case Phase::Footers:
            if (m_footerLevel >= m_footerStop)
                return Step{Step::Kind::GroupFooter, m_footerLevel--, m_record};
            if (m_lastRecord) {
                m_phase = Phase::Summary;
            } else {
                ++m_record;
                m_level = m_footerStop;
                m_phase = Phase::Headers;
            }
            break;
        case Phase::Summary:
            m_phase = Phase::End;
            return Step{Step::Kind::Summary, 0, m_record};
        case Phase::End:
            return std::nullopt;
        }
    }
}

// --- PageProducer ----------------------------------------------------------------------------

PageProducer::PageProducer(Report &report)
    : m_report(report), m_context(report.locale, QDateTime::currentDateTime()),
      m_flow(m_context.generation), m_openGroups(report.groups().size(), false)
{
    m_context.pipeline = report.pipeline;
    if (report.beforePrint)
        report.beforePrint(report);
    if (report.pipeline && report.pipeline->isEmpty()) {
        m_blankOnly = report.noData == NoDataBehavior::BlankPage;
        m_done = !m_blankOnly;
    }
}

Band *PageProducer::bandOf(const Step &step)
{
    switch (step.kind) {
    case Step::Kind::Title:
        return &m_report.title();
    case Step::Kind::GroupHeader:
        return &m_report.groups()[size_t(step.level)]->header;
    case Step::Kind::Detail:
        return &m_report.detail();
    case Step::Kind::GroupFooter:
        return &m_report.groups()[size_t(step.level)]->footer;
    case Step::Kind::Summary:
        return &m_report.summary();
    }
    return nullptr;
}

void PageProducer::moveTo(int record)
{
    if (m_report.pipeline)
        m_report.pipeline->moveTo(record);
}

Mm PageProducer::measure(const Step &step)
{
    Band &band = *bandOf(step);
    if (band.isEmpty())
        return 0;
    if (band.hasFixedHeight())
        return band.height;
    moveTo(step.record);
    m_measured.clear();
    return m_context.layoutBand(band, QPointF(), m_measured);
}

// The height of the bands from `from` on, up to the end of its group or up to its first record.
// Measuring stops once more than a page is known, as nothing more changes the decision.
Mm PageProducer::measureAhead(const Step &from, Mm fromHeight, bool wholeGroup)
{
    Flow ahead = m_flow;
    Mm total = fromHeight;
    while (total <= bodyHeight() + tolerance) {
        const std::optional<Step> step = ahead.next(m_report);
        if (!step)
            break;
        total += measure(*step);
        const bool end = wholeGroup
                             ? step->kind == Step::Kind::GroupFooter && step->level == from.level
                             : step->kind == Step::Kind::Detail;
        if (end)
            break;
    }
    return total;
}

Placement PageProducer::placementOf(const Step &step, Mm height)
{
    Placement placement{height};
    if (step.kind == Step::Kind::GroupHeader) {
        const Group &group = *m_report.groups()[size_t(step.level)];
        placement.startsNewPage = group.newPage || group.resetPageNo;
        placement.blockHeight = measureAhead(step, height, group.keepTogether);
    }
    return placement;
}

void PageProducer::layOutPending(const Step &step, Band &band)
{
    CutPoints cuts;
    Piece piece;
    piece.items = std::move(m_spareItems); // the memory of the band laid out before
    piece.items.clear();
    piece.top = m_cursor;
    Mm height = 0;
    {
        m_context.cuts = &cuts;
        const auto stopCollecting = qScopeGuard([this] { m_context.cuts = nullptr; });
        height = place(band, step.record, piece.items);
    }
    piece.placement = placementOf(step, height);
    piece.placement.cuts = validCuts(cuts, piece.items, piece.top, height);
    piece.placement.startsWhereItIs = cuts.rows;
    m_piece = std::move(piece);
}

// Puts the pending piece at the cursor, whole or up to the cut the breaker picks; returns false
// when a rest is left for the next page.
bool PageProducer::placePiece()
{
    Piece &piece = *m_piece;
    Placement &placement = piece.placement;
    const Mm part = PageBreaker(bodyHeight()).partHere(placement, m_cursor - m_bodyTop);
    const bool whole = part >= placement.height - tolerance;
    std::vector<Primitive> rest;
    if (!whole)
        rest = cutOff(piece.items, piece.top + part);
    const Mm dy = m_cursor - piece.top;
    for (Primitive &item : piece.items) {
        if (dy != 0)
            translate(item, dy);
        m_page.items.push_back(std::move(item));
    }
    m_cursor += part;
    m_pageHasContent = true;
    if (whole) {
        dropPiece();
        return true;
    }
    piece.items = std::move(rest);
    piece.top += part;
    placement.height -= part;
    std::vector<Mm> cuts;
    for (Mm cut : placement.cuts) {
        if (cut > part + tolerance)
            cuts.push_back(cut - part);
    }
    placement.cuts = std::move(cuts);
    return false;
}

void PageProducer::dropPiece()
{
    m_spareItems = std::move(m_piece->items);
    m_piece.reset();
}

Mm PageProducer::bodyHeight() const
{
    return m_bodyBottom - m_bodyTop;
}

Mm PageProducer::place(Band &band, int record, std::vector<Primitive> &out)
{
    if (band.isEmpty())
        return 0;
    moveTo(record);
    return m_context.layoutBand(band, QPointF(m_report.margins.left, m_cursor), out);
}

void PageProducer::startPage()
{
    ++m_absoluteNo;
    const bool restarts = m_pending && !m_piece && m_pending->kind == Step::Kind::GroupHeader &&
                          m_report.groups()[size_t(m_pending->level)]->resetPageNo;
    m_pageNo = (m_absoluteNo == 1 || restarts) ? 1 : m_pageNo + 1;
    m_context.pageNo = m_pageNo;
    m_page = Page{m_report.paperSize, m_absoluteNo, m_pageNo, {}};
    m_page.items.reserve(m_itemsPerPage); // as many as the page before: no growing on the way
    if (m_blankOnly)
        return;

    const int record = m_pending ? m_pending->record : m_lastRecord;
    m_cursor = m_report.margins.top;
    m_cursor += place(m_report.pageHeader(), record, m_page.items);
    m_bodyTop = m_cursor;
    m_bodyBottom = m_report.paperSize.height() - m_report.margins.bottom -
                   (m_report.pageFooter().isEmpty() ? 0 : m_report.pageFooter().height);
    m_pageHasContent = false;
    // A group that goes on from the previous page shows its header again.
    for (size_t level = 0; level < m_openGroups.size(); ++level) {
        Group &group = *m_report.groups()[level];
        if (m_openGroups[level] && group.reprintHeader)
            m_cursor += place(group.header, record, m_page.items);
    }
}

void PageProducer::finishPage()
{
    if (m_blankOnly)
        return;
    m_cursor = m_bodyBottom;
    place(m_report.pageFooter(), m_lastRecord, m_page.items);
}

Page PageProducer::nextPage()
{
    startPage();
    if (m_blankOnly) {
        m_done = true;
        return std::move(m_page);
    }
    for (;;) {
        if (!m_pending)
            m_pending = m_flow.next(m_report);
        if (!m_pending) {
            m_done = true;
            break;
        }
        const Step step = *m_pending;
        Band &band = *bandOf(step);
        if (!band.isEmpty()) {
            if (!m_piece) {
                layOutPending(step, band);
                if (PageBreaker(bodyHeight())
                        .breakBefore(m_piece->placement, m_cursor - m_bodyTop, m_pageHasContent)) {
                    dropPiece(); // laid out afresh on the next page
                    break;       // the step stays pending
                }
            }
            if (!placePiece())
                break; // the rest of the band continues on the next page
        }
        if (step.kind == Step::Kind::GroupHeader)
            m_openGroups[size_t(step.level)] = true;
        else if (step.kind == Step::Kind::GroupFooter)
            m_openGroups[size_t(step.level)] = false;
        else if (step.kind == Step::Kind::Detail) {
            moveTo(step.record);
            m_context.accumulate(m_report);
        }
        m_lastRecord = step.record;
        m_pending.reset();
    }
    finishPage();
    m_itemsPerPage = std::max(m_itemsPerPage, m_page.items.size());
    return std::move(m_page);
}

} // namespace report
