#pragma once

#include "Units.h"

namespace report {

// What is about to be placed on the page body.
struct Placement
{
    Mm height = 0;              // the band itself
    Mm blockHeight = 0;         // what should stay with it: a kept-together group, or a group
                                // header with its first line; 0 for none
    bool startsNewPage = false; // a group that always starts on a new page
};

// Decides whether a band goes on the current page or opens the next one. The body is the part
// of the page between the page header and the page footer.
class PageBreaker
{
public:
    explicit PageBreaker(Mm bodyHeight) : m_bodyHeight(bodyHeight) {}

    // `used` is the body height taken so far; `pageHasContent` is false while the body holds
    // nothing but repeated group headers: such a page takes whatever comes, so a band taller
    // than a page cannot send the report into an endless run of pages.
    bool breakBefore(const Placement &placement, Mm used, bool pageHasContent) const;

private:
    Mm m_bodyHeight;
};

} // namespace report
