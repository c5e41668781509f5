#pragma once

// The origin map filter form: company, period and ordering; "&Visualiza" previews the report,
// "&Imprime" prints it. The queries and the report live in OriginMapRun, which the batch
// command shares.

#include "forms/TF_Print_Form5.h"
#include "reports/origin_map/OriginMapRun.h"

namespace ui {
class DateEdit;
}

class QButtonGroup;
class QComboBox;
class QGroupBox;

class TF_RMapaProcedencia : public TF_Print_Form5
{
    Q_OBJECT
public:
    TF_RMapaProcedencia(ui::Application &app, ui::LanguageDispatcher *dispatcher,
                        QWidget *parent = nullptr);
    ~TF_RMapaProcedencia() override;

    // Controls, named as the module names them.
    // The companies of Q_Empresa; it shows the list's current row, the company of a run.
    QComboBox *DBLookupComboBox1 = nullptr;
    ui::DateEdit *DATA_INICIO = nullptr;
    ui::DateEdit *DATA_FIM = nullptr;
    QGroupBox *cxOrdenacao = nullptr;

    // The company list; its current row is the company of a run.
    dbe::Query *const Q_Empresa;
    // The report queries and the report, open from one run to the next.
    origin_map::OriginMapRun &reportRun() { return m_run; }

    // The choices as the next run reads them.
    origin_map::Choice choice() const;
    // Whether the company list offers a company at all (a user may see none).
    bool hasCompany() const;

    void FormShow(QObject *Sender) override;
    void FormClose(QObject *Sender);
    // Bound to both "&Visualiza" and "&Imprime"; the sender tells them apart.
    void B_VisualizaClick(QObject *Sender) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void fillCompanyCombo();

    origin_map::OriginMapRun m_run;
    QButtonGroup *m_ordenacao = nullptr;
};
