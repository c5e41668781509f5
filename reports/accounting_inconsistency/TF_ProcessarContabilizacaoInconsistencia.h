#pragma once

// The window "Inconsistências Contábeis": the accounting inconsistencies the database recorded
// for a failed posting, in a read-only list that can be printed. The error dialog opens it; it
// reads the inconsistencies once, when it is created.

#include "forms/TF_Single_Form5.h"
#include "reports/accounting_inconsistency/InconsistencyLayout.h"

#include "platform/report/QueryPipeline.h"

class QLabel;
class QToolButton;

namespace dbe {
class Query;
}
namespace report {
class Report;
}
namespace ui {
class Application;
class DataGrid;
class QueryTableModel;
} // namespace ui

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
public:
    // Creates the form, owned by `app`, with its list open and FormCreate run. A failure frees
    // what was made and leaves: there is then no form.
    static TF_ProcessarContabilizacaoInconsistencia *create(ui::Application &app);

    // Opens the list, as the form is stored with it open. Use create(), which runs FormCreate.
    explicit TF_ProcessarContabilizacaoInconsistencia(ui::Application &app);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // The inconsistencies with the first 250 characters of each error text as DESCRICAO.
    dbe::Query *const Q_Inconsistencia;
    report::QueryPipeline Q_Relatorio; // over Q_Inconsistencia, for the report
    report::Report *Relatorio = nullptr;

    QString sEmpresaContabil; // the session's current company, in capitals, or "<Todas>"
    QString sPeriodoContabil; // the server's date, " a ", the server's date again

    QToolButton *B_Imprime = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    ui::QueryTableModel *DS_Inconsistencia = nullptr;
    QLabel *cxGrid1Footer = nullptr; // "Total:" and the number of rows, under the first column

    // Handlers.
    void B_ImprimeClick(QObject *Sender);       // prints Relatorio after the print dialog
    void RelatorioBeforePrint(QObject *Sender); // company and period into the page header

    // The statement of Q_Inconsistencia.
    static QStringList inconsistencySql();

protected:
    void FormCreate(QObject *Sender) override;

private:
    void buildGrid();
    void showRowCount();

    accounting_inconsistency::InconsistencyReport m_report;
};
