#pragma once

#include "Units.h"

#include <vector>

namespace report {

// What is about to be placed on the page body.
struct Placement
{
    Mm height = 0;              // the band itself
    Mm blockHeight = 0;         // what should stay with it: a kept-together group, or a group
                                // header with its first line; 0 for none. A block that does
                                // not fit in the rest of a used page starts on the next one.
    bool startsNewPage = false; // a group that always starts on a new page
    // Heights from the band's top at which it may be cut across pages, ascending: between the
    // rows of its subreports and the lines of its memos. None: the band prints whole.
    std::vector<Mm> cuts;
    // The band holds a table of rows (a subreport): it starts where it is when its first part
    // fits, rather than moving to a page it would fit on whole.
    bool startsWhereItIs = false;
};

// Decides whether a band goes on the current page or opens the next one, and how much of it
// prints here. The body is the part of the page between the page header and the page footer.
class PageBreaker
{
public:
    explicit PageBreaker(Mm bodyHeight) : m_bodyHeight(bodyHeight) {}

    // `used` is the body height taken so far; `pageHasContent` is false while the body holds
    // nothing but repeated group headers: such a page takes whatever comes, so a band taller
    // than a page cannot send the report into an endless run of pages.
    bool breakBefore(const Placement &placement, Mm used, bool pageHasContent) const;

    // The height of the part of a band that stays on this page: all of it when it fits or
    // cannot be cut, else up to the lowest cut that fits, else (a first part taller than a
    // whole body) up to its first cut. The rest continues on the next page.
    Mm partHere(const Placement &placement, Mm used) const;

private:
    Mm m_bodyHeight;
};

} // namespace report
