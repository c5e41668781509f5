#pragma once

// The window "Inconsistências Contábeis": the accounting inconsistencies the database recorded
// for a failed posting, in a read-only list that can be printed. The error dialog opens it; it
// reads the inconsistencies once, when it is created.

#include "reports/accounting_inconsistency/InconsistencyLayout.h"
#include "reports/framework/TF_Global_Form5.h"

#include "platform/report/QueryPipeline.h"

#include <memory>

class QToolButton;

namespace dbe {
class Query;
}
namespace report {
class Report;
}
namespace ui {
class Application;
}

class TF_ProcessarContabilizacaoInconsistencia : public TF_Global_Form5
{
    Q_OBJECT
public:
    // Creates the form, owned by `app`, with its query open and FormCreate run. A failure frees
    // what was made and leaves: there is then no form.
    static TF_ProcessarContabilizacaoInconsistencia *create(ui::Application &app);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // The inconsistencies with the first 250 characters of each error text as DESCRICAO.
    dbe::Query *const Q_Inconsistencia;
    report::QueryPipeline Q_Relatorio; // over Q_Inconsistencia, for the report
    report::Report *Relatorio = nullptr;

    QString sEmpresaContabil; // the session's current company, in capitals, or "<Todas>"
    QString sPeriodoContabil; // the server's date, " a ", the server's date again

    QToolButton *B_Imprime = nullptr;

    // Handlers.
    void FormCreate(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    void RelatorioBeforePrint(QObject *Sender);

    // The statement of Q_Inconsistencia.
    static QStringList inconsistencySql();

private:
    TF_ProcessarContabilizacaoInconsistencia(ui::Application &app);

    ui::Application &m_app;
    accounting_inconsistency::InconsistencyReport m_report;
};
