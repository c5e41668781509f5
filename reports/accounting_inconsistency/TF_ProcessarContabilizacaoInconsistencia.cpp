// The accounting inconsistency window.
#include "reports/accounting_inconsistency/TF_ProcessarContabilizacaoInconsistencia.h"

#include "data/DataModule_Library.h"
#include "data/ModuleSettings.h"
#include "data/U_ZORVA.h"
#include "platform/dbe/Query.h"
#include "platform/report/Devices.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryTableModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr QSize kClientSizePx(885, 560);
constexpr int kButtonWidthPx = 65;
constexpr int kDividerWidthPx = 8;

// The grid's columns: field, caption and width in pixels (0: the rest of the window).
struct GridColumn
{
    const char *field;
    const char *caption;
    int widthPx;
};

// DESCRICAO is the shortened text the statement adds, not the full DESCRICAO_ERRO that the printed
// list uses. The fixed widths add up to 491 of the window's 885 pixels, and the description takes
// what is left.
const GridColumn kGridColumns[] = {
    {"CODIGO_EMPRESA", "Empresa", 76},
    {"DATA", "Data", 74},
    {"CHAVE", "Chave", 69},
    {"ESPECIE", "Espécie", 126},
    {"DOCUMENTO", "Documento", 146},
    {"DESCRICAO", "Descrição", 0},
};

const QString kRowCountFormat = QStringLiteral("Total:,0");

// Called from the constructor's initializer list, since Q_Inconsistencia is a const pointer. The
// query is returned closed; the constructor opens it once the grid stands.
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
    // i.* brings the full error text for the report. The shortened copy comes after it as the last
    // field, which suits a grid that stretches its last section.
    return {QStringLiteral("SELECT i.*, substr(i.descricao_erro, 1, 250) descricao"),
            QStringLiteral("  FROM zorva_fis.inconsistencia_contabilizacao i"),
            QStringLiteral(" ORDER BY data, especie")};
}

TF_ProcessarContabilizacaoInconsistencia *
TF_ProcessarContabilizacaoInconsistencia::create(ui::Application &app)
{
    // An exception while the form is made leaves before app.own, so the application is not handed
    // a form that failed.
    auto *form = TF_Single_Form5::create<TF_ProcessarContabilizacaoInconsistencia>(app);
    app.own(form);
    return form;
}

// Q_Relatorio is built on Q_Inconsistencia, so the query has to stay declared before it in the
// class: members are initialized in the order of declaration, whatever the order written here.
TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(
    ui::Application &app)
    : TF_Single_Form5(app), Q_Inconsistencia(makeInconsistencyQuery(this)),
      Q_Relatorio(Q_Inconsistencia)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(kClientSizePx);

    band().addGap(QStringLiteral("ToolButton1"), kDividerWidthPx);
    B_Imprime = band().addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                 QStringLiteral("Imprimir o relatório"), kButtonWidthPx);
    setHint(B_Imprime, QStringLiteral("Imprimir o relatório"), true);
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { runGuarded(B_Imprime, [this] { B_ImprimeClick(B_Imprime); }); });

    // m_report is declared after Q_Relatorio and so destroyed before it, as the report must not
    // outlive its rows. Relatorio only borrows the pointer.
    m_report = accounting_inconsistency::buildInconsistencyReport(Q_Relatorio);
    Relatorio = m_report.report.get();
    // Company and period are set by FormCreate, after this constructor, so they can reach the
    // labels only when the report prints.
    Relatorio->beforePrint = [this](report::Report &) { RelatorioBeforePrint(this); };

    // Has to come before the open: it makes the grid and the model used below and connects the
    // footer to the model's resets.
    buildGrid();
    // Stored open: the list is read as the form is made, before its creation handler runs.
    Q_Inconsistencia->open();
    for (const GridColumn &column : kGridColumns) {
        // The fields are looked up in the open query. A width of 0 is not passed on, which leaves
        // DESCRICAO to the stretched last section.
        Q_Inconsistencia->fieldByName(QLatin1String(column.field))
            .setDisplayLabel(QString::fromUtf8(column.caption));
        if (column.widthPx > 0)
            cxGrid1->setFieldWidth(QLatin1String(column.field), column.widthPx);
    }
    // The full error text and any further column of the table stay out of the grid.
    for (int index = 0; index < Q_Inconsistencia->fieldCount(); ++index) {
        const QString name = Q_Inconsistencia->field(index).fieldName();
        // The comparison is case-sensitive, so the names must arrive in capitals. DESCRICAO_ERRO
        // matches no entry and is hidden.
        const bool listed = std::any_of(std::begin(kGridColumns), std::end(kGridColumns),
                                        [&](const GridColumn &c) { return name == c.field; });
        DS_Inconsistencia->setFieldHidden(name, !listed);
    }
    DS_Inconsistencia->presentationChanged();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::buildGrid()
{
    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    cxGrid1 = new ui::DataGrid(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    DS_Inconsistencia = new ui::QueryTableModel(Q_Inconsistencia, cxGrid1);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    cxGrid1->setModel(DS_Inconsistencia);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(cxGrid1, 1);

    // The footer: the row count under the first column, which it follows when resized.
    auto *footer = new QWidget(clientArea());
    footer->setObjectName(QStringLiteral("cxGrid1FooterBand"));
    auto *footerLayout = new QHBoxLayout(footer);
    // With the row header hidden, the first column starts right after the grid's frame, so this
    // margin puts the count's left edge under the column's.
    footerLayout->setContentsMargins(cxGrid1->frameWidth(), 2, 0, 2);
    cxGrid1Footer = new QLabel(footer);
    cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1Footer"));
    cxGrid1Footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footerLayout->addWidget(cxGrid1Footer);
    footerLayout->addStretch();
    layout->addWidget(footer);
    const auto followFirstColumn = [this] {
        // columnWidth gives 0 for a hidden column; the label then keeps 1 pixel.
        cxGrid1Footer->setFixedWidth(std::max(cxGrid1->columnWidth(0), 1));
    };
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionResized, this,
            [followFirstColumn](int column) {
                if (column == 0)
                    followFirstColumn();
            });
    // A reset can bring another number of rows without column 0 being resized, so width and count
    // are both refreshed here.
    connect(DS_Inconsistencia, &QAbstractItemModel::modelReset, this, [this, followFirstColumn] {
        followFirstColumn();
        showRowCount();
    });
}

void TF_ProcessarContabilizacaoInconsistencia::showRowCount()
{
    cxGrid1Footer->setText(report::DisplayFormat::formatNumber(DS_Inconsistencia->totalRowCount(),
                                                               kRowCountFormat, QLocale()));
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject *Sender)
{
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = GetNomeEmpresa(double(GetEmpresaAtual()));
    const QString first = module::formatShortDate(GetDataHoraServidor().date());
    const QString second = module::formatShortDate(GetDataHoraServidor().date());
    // Both ends are the server's current day, not a range found in the rows. The text is fixed
    // here, so a window left open overnight still prints the day it was opened.
    sPeriodoContabil = first + QStringLiteral(" a ") + second;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject *)
{
    // Set at each click, so that a device type left from an earlier print does not carry over.
    Relatorio->deviceType = QStringLiteral("Printer");
    report::print(*Relatorio, this);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(QObject *)
{
    m_report.pplbEmpresa->caption = sEmpresaContabil;
    m_report.pplbPeriodo->caption = sPeriodoContabil;
}
