#include "reports/accounting_inconsistency/TF_ProcessarContabilizacaoInconsistencia.h"

#include "data/DataModule_Library.h"
#include "data/U_ZORVA.h"
#include "module/ModuleSettings.h"
#include "platform/dbe/Query.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"

#include <QToolButton>

namespace {

constexpr QSize kClientSizePx(885, 560);
constexpr int kButtonWidthPx = 65;
constexpr int kDividerWidthPx = 8;

dbe::Query *makeInconsistencyQuery(QObject *parent)
{
    auto *query = new dbe::Query(parent);
    query->setObjectName(QStringLiteral("Q_Inconsistencia"));
    query->setDatabaseName(QLatin1String(TDataModule_Library::Alias));
    query->setSql(TF_ProcessarContabilizacaoInconsistencia::inconsistencySql());
    return query;
}

} // namespace

QStringList TF_ProcessarContabilizacaoInconsistencia::inconsistencySql()
{
    return {QStringLiteral("SELECT i.*, substr(i.descricao_erro, 1, 250) descricao"),
            QStringLiteral("  FROM zorva_fis.inconsistencia_contabilizacao i"),
            QStringLiteral(" ORDER BY data, especie")};
}

TF_ProcessarContabilizacaoInconsistencia *
TF_ProcessarContabilizacaoInconsistencia::create(ui::Application &app)
{
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> form(
        new TF_ProcessarContabilizacaoInconsistencia(app));
    // The list is stored open: it opens with the form, before the creation handler.
    form->Q_Inconsistencia->open();
    form->FormCreate(form.get());
    app.own(form.get());
    return form.release();
}

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(
    ui::Application &app)
    : Q_Inconsistencia(makeInconsistencyQuery(this)), Q_Relatorio(Q_Inconsistencia), m_app(app)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(kClientSizePx);

    band().addGap(QStringLiteral("ToolButton1"), kDividerWidthPx);
    B_Imprime = band().addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                 QStringLiteral("Imprimir o relatório"), kButtonWidthPx);
    ui::bindHandler(m_app, B_Imprime, &QToolButton::clicked, this,
                    [this](bool) { B_ImprimeClick(B_Imprime); });

    m_report = accounting_inconsistency::buildInconsistencyReport(Q_Relatorio);
    Relatorio = m_report.report.get();
    Relatorio->beforePrint = [this](report::Report &) { RelatorioBeforePrint(this); };
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject *)
{
    ui::Application::processMessages();
    sEmpresaContabil = GetNomeEmpresa(double(GetEmpresaAtual()));
    const QString from = module::formatShortDate(GetDataHoraServidor().date());
    const QString to = module::formatShortDate(GetDataHoraServidor().date());
    sPeriodoContabil = from + QStringLiteral(" a ") + to;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject *)
{
    Relatorio->deviceType = QStringLiteral("Printer");
    report::print(*Relatorio, this);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(QObject *)
{
    m_report.pplbEmpresa->caption = sEmpresaContabil;
    m_report.pplbPeriodo->caption = sPeriodoContabil;
}
