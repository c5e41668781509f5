#pragma once

// The printed list of accounting inconsistencies: portrait A4, a page header with the title,
// company and period, one detail line per inconsistency whose error text wraps and stretches,
// and a page footer with the issue date and page number.

#include <memory>

namespace report {
class Label;
class Pipeline;
class Report;
} // namespace report

namespace accounting_inconsistency {

struct InconsistencyReport
{
    std::unique_ptr<report::Report> report;
    report::Label *pplbEmpresa = nullptr; // company text of the page header, "-" as designed
    report::Label *pplbPeriodo = nullptr; // period text of the page header, "-" as designed
};

// The report over `rows` (the inconsistencies: CODIGO_EMPRESA, DATA, CHAVE, ESPECIE,
// DOCUMENTO, DESCRICAO_ERRO), which must outlive it.
InconsistencyReport buildInconsistencyReport(report::Pipeline &rows);

} // namespace accounting_inconsistency
