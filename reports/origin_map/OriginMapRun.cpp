/*
 * Holds the state of one run: the chosen company and two queries, each feeding a pipeline that the
 * report is laid out over. Callers check the choices with the predicates here, call openQueries to
 * load the rows, then take the report. The report object is kept between runs, so reopening the
 * queries is what gives it new data.
 */
#include "reports/origin_map/OriginMapRun.h"

#include "data/DataModule_Library.h"
#include "platform/report/Report.h"
#include "reports/origin_map/OriginMapLayout.h"
#include "reports/origin_map/OriginMapQueries.h"

namespace origin_map {

QString noCompanyMessage()
{
    return QStringLiteral("Nenhuma empresa liberada para este usuário: peça ao administrador "
                          "a permissão de uma empresa.");
}

QString missingDateMessage()
{
    return QStringLiteral("Informe a data inicial e a data final !");
}

bool periodComplete(const Choice &choice)
{
    return choice.dataInicio.isValid() && choice.dataFim.isValid();
}

QString dateOrderMessage()
{
    return QStringLiteral("A data inicial não pode ser maior que a data final !");
}

bool periodInOrder(const Choice &choice)
{
    // Equal dates pass, giving a one-day period, as the SQL's BETWEEN includes both ends.
    return choice.dataFim >= choice.dataInicio;
}

namespace {

dbe::Query *makeQuery(QObject *parent, const char *name, const QStringList &sql)
{
    auto *query = new dbe::Query(parent);
    query->setObjectName(QLatin1String(name));
    query->setDatabaseName(QLatin1String(TDataModule_Library::Alias));
    query->setSql(sql);
    return query;
}

} // namespace

// The pipelines are built from the query pointers, so the queries must stay declared before them
// in the class. The queries are children of this object and are deleted in the QObject base
// destructor, after the report and the pipelines that refer to them.
OriginMapRun::OriginMapRun(QObject *parent)
    : QObject(parent), Q_RELATORIO(makeQuery(this, "Q_RELATORIO", originMapSql())),
      Q_ResumoGx(makeQuery(this, "Q_ResumoGx", renderingSummarySql())), ppBDEPipeline1(Q_RELATORIO),
      ppBDEPipeline2(Q_ResumoGx)
{}

// Defined here, where report::Report is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
OriginMapRun::~OriginMapRun() = default;

void OriginMapRun::openQueries(const Choice &choice)
{
    m_codigoEmpresa = choice.codigoEmpresa;
    Q_RELATORIO->close();
    Q_RELATORIO->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(choice.codigoEmpresa);
    Q_RELATORIO->paramByName(QStringLiteral("DATA_INICIO")).setAsDate(choice.dataInicio);
    Q_RELATORIO->paramByName(QStringLiteral("DATA_FIM")).setAsDate(choice.dataFim);
    Q_RELATORIO->paramByName(QStringLiteral("ORDENACAO")).setAsFloat(choice.ordenacao);
    Q_RELATORIO->open();

    Q_ResumoGx->close();
    Q_ResumoGx->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(choice.codigoEmpresa);
    Q_ResumoGx->paramByName(QStringLiteral("DATA_INICIO")).setAsDate(choice.dataInicio);
    Q_ResumoGx->paramByName(QStringLiteral("DATA_FIM")).setAsDate(choice.dataFim);
    Q_ResumoGx->open();
}

report::Report &OriginMapRun::ppRelatorio()
{
    // The lambda reads the company when it is called, not when the report is built, so a report
    // made before the first openQueries still follows later choices.
    if (!m_report)
        m_report = buildOriginMapReport(ppBDEPipeline1, ppBDEPipeline2,
                                        [this] { return m_codigoEmpresa; });
    return *m_report;
}

} // namespace origin_map

// Its meta-object in this file, so a program that runs the origin map without windows takes only
// this file from the library, not the windows whose meta-objects share the library's.
#include "moc_OriginMapRun.cpp"
