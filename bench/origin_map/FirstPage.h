#pragma once

// The report's first page shown as the preview window shows it: the screen viewer laid out and
// painted until it holds page 1 (at most 20 s).

namespace report {
class Report;
}

namespace bench {

void showFirstPage(report::Report &report);

} // namespace bench
