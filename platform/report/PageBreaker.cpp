#include "PageBreaker.h"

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
    // A block that fits on a page of its own goes there rather than being split; a longer one
    // starts here and breaks where it must.
    if (placement.blockHeight > remaining + tolerance &&
        placement.blockHeight <= m_bodyHeight + tolerance)
        return true;
    return placement.height > remaining + tolerance;
}

} // namespace report
