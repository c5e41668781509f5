#pragma once

// What a run of the origin map needs besides the window: the two report queries, opened with the
// user's choices, and the report over them. The filter form and the batch command share it, so
// both produce the same numbers and the same pages.

#include "platform/dbe/Query.h"
#include "platform/report/QueryPipeline.h"

#include <QDate>
#include <QObject>
#include <memory>

namespace report {
class Report;
}

namespace origin_map {

// The user's choices for one run.
struct Choice
{
    double codigoEmpresa = 0;
    QDate dataInicio;
    QDate dataFim;
    int ordenacao = 0; // 0 lot number, 1 slaughter sequence
};

// Shown, and nothing run, when the user may see no company: there is none to run the report for.
QString noCompanyMessage();
// Shown, and nothing run, when a date of the period is empty.
QString missingDateMessage();
bool periodComplete(const Choice &choice);
// Shown, and nothing run, when the period ends before it starts.
QString dateOrderMessage();
bool periodInOrder(const Choice &choice);

class OriginMapRun : public QObject
{
    Q_OBJECT
public:
    explicit OriginMapRun(QObject *parent = nullptr);
    ~OriginMapRun() override;

    dbe::Query *const Q_RELATORIO;
    dbe::Query *const Q_ResumoGx;
    report::QueryPipeline ppBDEPipeline1; // over Q_RELATORIO: the report's lines
    report::QueryPipeline ppBDEPipeline2; // over Q_ResumoGx: the rendering table

    // Reopens Q_RELATORIO, then Q_ResumoGx, with the choices. A failure leaves the queries
    // reopened so far with their new rows.
    void openQueries(const Choice &choice);

    // The report over the two queries (built once, on first use). Its pages carry the logo of
    // the company the queries were last opened for.
    report::Report &ppRelatorio();

private:
    std::unique_ptr<report::Report> m_report;
    double m_codigoEmpresa = 0; // of the last openQueries
};

} // namespace origin_map
