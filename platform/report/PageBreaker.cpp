#include "PageBreaker.h"

#include <algorithm>

namespace report {

namespace {
constexpr Mm tolerance = 1e-6; // rounding of summed band heights
}

bool PageBreaker::breakBefore(const Placement &placement, Mm used, bool pageHasContent) const
{
    if (!pageHasContent)
        return false;
    if (placement.startsNewPage)
        return true;
    const Mm remaining = m_bodyHeight - used;
    // A block that does not fit in the rest starts on the next page: one that fits on a page of
    // its own stays whole there; a longer one breaks from that page's top, so its header and
    // first lines stand together rather than at the foot of this page.
    if (placement.blockHeight > remaining + tolerance)
        return true;
    if (placement.height <= remaining + tolerance)
        return false;
    // A band that does not fit the rest moves on, unless it can be cut and its first part fits
    // here: a table of rows starts where it is; other cuttable content (memo lines) only when
    // it would not fit on a page of its own either.
    const bool firstPartFits =
        !placement.cuts.empty() && placement.cuts.front() <= remaining + tolerance;
    const bool tallerThanBody = placement.height > m_bodyHeight + tolerance;
    return !(firstPartFits && (placement.startsWhereItIs || tallerThanBody));
}

Mm PageBreaker::partHere(const Placement &placement, Mm used) const
{
    const Mm remaining = m_bodyHeight - used;
    if (placement.height <= remaining + tolerance || placement.cuts.empty())
        return placement.height;
    const auto beyond =
        std::upper_bound(placement.cuts.begin(), placement.cuts.end(), remaining + tolerance);
    return beyond == placement.cuts.begin() ? placement.cuts.front() : *std::prev(beyond);
}

} // namespace report
