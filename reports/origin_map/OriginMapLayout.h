#pragma once

// The printed origin map: page setup, bands, columns, totals, the boxed rendering table and the
// two report-time handlers (logo per page header, user's name per production).

#include <functional>
#include <memory>

namespace report {
class Pipeline;
class Report;
} // namespace report

namespace origin_map {

// The report over the origin map lines (`lines`, the rows of Q_RELATORIO) and the rendering
// summary (`renderingSummary`, the rows of Q_ResumoGx). Both pipelines must outlive the report.
// `company` gives the company the lines are of, whose logo heads every page.
std::unique_ptr<report::Report> buildOriginMapReport(report::Pipeline &lines,
                                                     report::Pipeline &renderingSummary,
                                                     std::function<double()> company);

} // namespace origin_map
