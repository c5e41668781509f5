#include "report/PageBreaker.h"

#include <gtest/gtest.h>

using report::PageBreaker;
using report::Placement;

namespace {

struct BreakCase
{
    const char *reason;
    Placement placement;
    double used;
    bool pageHasContent;
    bool expectBreak;
};

// A body of 100 mm in every case.
const BreakCase cases[] = {
    {"a band that fits stays", {10}, 50, true, false},
    {"a band that exactly fills the rest stays", {50}, 50, true, false},
    {"a band that overflows the rest moves on", {10.5}, 90, true, true},
    {"an empty page takes a band taller than the whole body", {300}, 0, false, false},
    {"a page holding only repeated headers takes a too tall band", {200}, 20, false, false},
    {"a kept-together group that fits on a page moves to the next", {5, 60}, 50, true, true},
    {"a kept-together group that fits in the rest stays", {5, 40}, 50, true, false},
    {"a group longer than a page starts where it is", {5, 150}, 50, true, false},
    {"a group header without room for its first line moves on", {5, 15}, 90, true, true},
    {"a group that starts new pages breaks a used page", {5, 0, true}, 10, true, true},
    {"a group that starts new pages keeps a fresh page", {5, 0, true}, 0, false, false},
};

} // namespace

TEST(PageBreaker, DecidesEveryCaseOfTheTable)
{
    const PageBreaker breaker(100);
    for (const BreakCase &c : cases)
        EXPECT_EQ(breaker.breakBefore(c.placement, c.used, c.pageHasContent), c.expectBreak)
            << c.reason;
}
