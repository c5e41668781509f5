/*
 * Tests where a band goes when the current page is partly used: on to the next page, whole where
 * it stands, or cut at one of the heights it offers. The cases are plain numbers for a body of 100
 * mm, with no report or font involved. decide turns the breaker's two answers into one phrase that
 * the table can state.
 */
#include "report/PageBreaker.h"

#include <gtest/gtest.h>
#include <string>

using report::PageBreaker;
using report::Placement;

namespace {

// One decision. A table 95 high at 45 used has 55 left and is cut at 50; at 85 used the 15 left
// are less than its first cut of 20, so it moves on.
struct BreakCase
{
    const char *reason;
    Placement placement;
    double used;
    // Separate from used, because repeated headers take up room without counting as content.
    bool pageHasContent;
    const char *outcome; // "next page", "whole" or "first N mm here"
};

// Asks in the order a layout needs: whether to break first, and how much fits here only if the
// band stays.
std::string decide(const PageBreaker &breaker, const BreakCase &c)
{
    if (breaker.breakBefore(c.placement, c.used, c.pageHasContent))
        return "next page";
    const double part = breaker.partHere(c.placement, c.used);
    // Compares exactly, so a whole band must come back with its own height, unrounded.
    if (part == c.placement.height)
        return "whole";
    // Dropping decimals loses nothing, as the cuts in the table are whole millimetres.
    return "first " + std::to_string(int(part)) + " mm here";
}

// Rows a table cut between its rows offers: 20, 30 … 90 mm from its top.
const std::vector<double> rowCuts = {20, 30, 40, 50, 60, 70, 80, 90};

// A body of 100 mm in every case.
const BreakCase cases[] = {
    {"a band that fits stays", {10}, 50, true, "whole"},
    {"a band that exactly fills the rest stays", {50}, 50, true, "whole"},
    {"a band that overflows the rest moves on", {10.5}, 90, true, "next page"},
    {"an empty page takes a band taller than the whole body", {300}, 0, false, "whole"},
    {"a page holding only repeated headers takes a too tall band", {200}, 20, false, "whole"},
    {"a kept-together group that fits on a page moves to the next", {5, 60}, 50, true, "next page"},
    {"a kept-together group that fits in the rest stays", {5, 40}, 50, true, "whole"},
    {"a kept-together group longer than a page starts on the next",
     {5, 150},
     50,
     true,
     "next page"},
    {"a kept-together group longer than a page starts on a fresh page",
     {5, 150},
     0,
     false,
     "whole"},
    {"a group header without room for its first line moves on", {5, 15}, 90, true, "next page"},
    {"a group that starts new pages breaks a used page", {5, 0, true}, 10, true, "next page"},
    {"a group that starts new pages keeps a fresh page", {5, 0, true}, 0, false, "whole"},
    {"a table of rows starts where it is and is cut at the lowest row that fits",
     {95, 0, false, rowCuts, true},
     45,
     true,
     "first 50 mm here"},
    {"a table of rows that fits in the rest is not cut",
     {95, 0, false, rowCuts, true},
     5,
     true,
     "whole"},
    {"a table whose first part (title and first row) does not fit moves on",
     {95, 0, false, rowCuts, true},
     85,
     true,
     "next page"},
    {"a table taller than the body is cut on a fresh page",
     {250, 0, false, rowCuts, true},
     0,
     false,
     "first 90 mm here"},
    {"a first part taller than the body still prints, alone, on a fresh page",
     {250, 0, false, {120, 200}, true},
     0,
     false,
     "first 120 mm here"},
    {"memo lines that fit on a page of their own move there whole",
     {95, 0, false, rowCuts, false},
     45,
     true,
     "next page"},
    {"memo lines taller than the body start where they are",
     {150, 0, false, rowCuts, false},
     45,
     true,
     "first 50 mm here"},
    {"a band taller than the body without cuts moves on and prints whole",
     {150},
     45,
     true,
     "next page"},
};

} // namespace

TEST(PageBreaker, DecidesEveryCaseOfTheTable)
{
    const PageBreaker breaker(100);
    // decide returns a std::string, so the outcome is compared by content, not by pointer.
    for (const BreakCase &c : cases)
        EXPECT_EQ(decide(breaker, c), c.outcome) << c.reason;
}
