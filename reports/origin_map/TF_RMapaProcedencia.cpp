/*
 * Filter window of the origin map: the user picks a company, a period and an ordering, then
 * previews or prints. Showing the window loads the company list and resets the dates to today.
 * Both output buttons end in one handler, which checks the choices, reopens the report queries
 * through the run object and then sends the same report to the screen or the printer. The combo
 * box and the company query share a row number, and the chosen code is read from the query's
 * current row, so the two must be kept in step.
 */
#include "reports/origin_map/TF_RMapaProcedencia.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/U_ZORVA.h"
#include "forms/TF_Preview.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DialogServices.h"
#include "reports/origin_map/OriginMapQueries.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The list is only prepared here; FormShow opens it and FormClose closes it.
dbe::Query *makeCompanyList(QObject *parent)
{
    auto *query = new dbe::Query(parent);
    query->setObjectName(QStringLiteral("Q_Empresa"));
    query->setDatabaseName(QLatin1String(TDataModule_Library::Alias));
    query->setSql(origin_map::companyListSql());
    return query;
}

ui::DateEdit *makeDateEdit(QWidget *parent, const char *name)
{
    auto *edit = new ui::DateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDate(QDate::currentDate());
    return edit;
}

} // namespace

TF_RMapaProcedencia::TF_RMapaProcedencia(ui::Application &app, ui::LanguageDispatcher *dispatcher,
                                         QWidget *parent)
    : TF_Print_Form5(app, dispatcher, parent), Q_Empresa(makeCompanyList(this)), m_run(this)
{
    setObjectName(QStringLiteral("F_RMapaProcedencia"));
    setCaption(QStringLiteral("Mapa Demonstrativo Procedência  com Peso Morto de Bovinos"));
    // The report can be taken before any query is opened, because it is built over the pipelines
    // and asks for the company later. The run object keeps ownership; this is a plain pointer to
    // its report.
    ppRelatorio = &m_run.ppRelatorio();
    buildControls();
    // Printing goes through the preview handler too, which tells the two apart by the Sender
    // passed on here.
    bindImprime([this](QObject *Sender) { B_VisualizaClick(Sender); });
}

TF_RMapaProcedencia::~TF_RMapaProcedencia() = default;

void TF_RMapaProcedencia::buildControls()
{
    QWidget *area = clientArea();
    auto *grid = new QGridLayout(area);

    grid->addWidget(new QLabel(QStringLiteral("Empresa"), area), 0, 0);
    DBLookupComboBox1 = new QComboBox(area);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(360);
    grid->addWidget(DBLookupComboBox1, 0, 1, 1, 3);
    // The entry shown is the company list's current row: picking one, by mouse or key, moves
    // the list to it.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this, [this](int row) {
        // The combo is filled in query order, so its index is also the query's row. The range test
        // drops the -1 that Qt sends when no entry is current.
        if (Q_Empresa->isOpen() && row >= 0 && row < Q_Empresa->recordCount())
            Q_Empresa->moveTo(row);
    });

    grid->addWidget(new QLabel(QStringLiteral("Período"), area), 1, 0);
    DATA_INICIO = makeDateEdit(area, "DATA_INICIO");
    DATA_FIM = makeDateEdit(area, "DATA_FIM");
    grid->addWidget(DATA_INICIO, 1, 1);
    grid->addWidget(DATA_FIM, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Ordenar por"), area), 2, 0);
    cxOrdenacao = new QGroupBox(area);
    cxOrdenacao->setObjectName(QStringLiteral("cxOrdenacao"));
    cxOrdenacao->setFlat(true);
    cxOrdenacao->setStyleSheet(QStringLiteral("QGroupBox { border: none; }"));
    auto *items = new QHBoxLayout(cxOrdenacao);
    items->setContentsMargins(0, 0, 0, 0);
    m_ordenacao = new QButtonGroup(cxOrdenacao);
    const QStringList captions = {QStringLiteral("Número do Lote"),
                                  QStringLiteral("Sequência de Abate")};
    for (int index = 0; index < captions.size(); ++index) {
        auto *item = new QRadioButton(captions[index], cxOrdenacao);
        item->setObjectName(QStringLiteral("cxOrdenacaoItem%1").arg(index));
        // The button id is the value sent as ORDENACAO: 0 sorts by lot number and 1 by slaughter
        // sequence, so the captions must keep this order.
        m_ordenacao->addButton(item, index);
        items->addWidget(item);
    }
    m_ordenacao->button(0)->setChecked(true);
    grid->addWidget(cxOrdenacao, 2, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    // The company first, then the toolbar, the two dates and the ordering.
    setTabOrder(DBLookupComboBox1, B_Visualiza);
    setTabOrder(B_Visualiza, B_Imprime);
    setTabOrder(B_Imprime, B_Sair);
    setTabOrder(B_Sair, DATA_INICIO);
    setTabOrder(DATA_INICIO, DATA_FIM);
    setTabOrder(DATA_FIM, m_ordenacao->button(0));
    setTabOrder(m_ordenacao->button(0), m_ordenacao->button(1));
}

bool TF_RMapaProcedencia::hasCompany() const
{
    // A closed list counts as having no company, so a run before FormShow or after FormClose is
    // refused.
    return Q_Empresa->isOpen() && !Q_Empresa->isEmpty();
}

origin_map::Choice TF_RMapaProcedencia::choice() const
{
    origin_map::Choice c;
    // An empty or closed list reads company 0, as the list's empty current row does.
    if (Q_Empresa->isOpen() && !Q_Empresa->isEmpty())
        c.codigoEmpresa = Q_Empresa->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
    c.dataInicio = DATA_INICIO->date();
    c.dataFim = DATA_FIM->date();
    // checkedId gives -1 when no button is checked; that becomes 0, the lot number order.
    c.ordenacao = std::max(0, m_ordenacao->checkedId());
    return c;
}

void TF_RMapaProcedencia::fillCompanyCombo()
{
    // Clearing and refilling change the combo's index, and each change would otherwise move the
    // query through the connected handler. With signals blocked, the query's row has to be set by
    // hand at the end.
    const QSignalBlocker quiet(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    const int codes = Q_Empresa->fieldIndex("CODIGO_EMPRESA");
    const int names = Q_Empresa->fieldIndex("RAZAO_SOCIAL");
    for (int row = 0; row < Q_Empresa->recordCount(); ++row)
        DBLookupComboBox1->addItem(Q_Empresa->value(row, names).toString(),
                                   Q_Empresa->value(row, codes));
    if (Q_Empresa->isEmpty()) {
        DBLookupComboBox1->setCurrentIndex(-1);
        return;
    }
    // The field shows the company a run is for: the session's current company when the user
    // may see it (it is in the list), else the list's first.
    const int current = GetEmpresaAtual();
    // Row 0 stands unless the session's company is found. With codes 1, 3 and 5 and current
    // company 3, the loop stops at row 1; with current company 4, or 0 for none, the first row is
    // kept.
    int row = 0;
    for (int candidate = 0; candidate < Q_Empresa->recordCount(); ++candidate)
        if (current != 0 && Q_Empresa->value(candidate, codes).toDouble() == current) {
            row = candidate;
            break;
        }
    DBLookupComboBox1->setCurrentIndex(row);
    // The blocked combo does not move the query, so without this line the code read by choice
    // could belong to another row than the one displayed.
    Q_Empresa->moveTo(row);
}

void TF_RMapaProcedencia::FormShow(QObject *Sender)
{
    TF_Print_Form5::FormShow(Sender);
    // Closing first makes each showing read the list again, so changed permissions are picked up.
    // The combo must be filled after the open, since it copies the query's rows.
    Q_Empresa->close();
    Q_Empresa->open();
    fillCompanyCombo();
    // The period goes back to today at each showing, while the ordering is not touched here.
    DATA_INICIO->setDate(QDate::currentDate());
    DATA_FIM->setDate(QDate::currentDate());
}

void TF_RMapaProcedencia::FormClose(QObject *)
{
    Q_Empresa->close();
}

void TF_RMapaProcedencia::closeEvent(QCloseEvent *event)
{
    // The company list is closed before the base class handles the event.
    runGuarded(this, [this] { FormClose(this); });
    TF_Print_Form5::closeEvent(event);
}

// Serves both preview and print. The choices are checked before any query is opened, so a refused
// run leaves the rows of the previous one in place.
void TF_RMapaProcedencia::B_VisualizaClick(QObject *Sender)
{
    TF_Print_Form5::B_VisualizaClick(Sender);

    // A date typed that is not a date of the calendar is said so, and nothing runs.
    if (!DATA_INICIO->checkInput() || !DATA_FIM->checkInput())
        return;
    // One copy of the choices is both checked and run, so the queries get exactly the values that
    // passed.
    const origin_map::Choice c = choice();
    // No company to choose, or an empty date, would run the queries for nothing and show a
    // blank page.
    const QString refusal = !hasCompany()                    ? origin_map::noCompanyMessage()
                            : !origin_map::periodComplete(c) ? origin_map::missingDateMessage()
                            : !origin_map::periodInOrder(c)  ? origin_map::dateOrderMessage()
                                                             : QString();
    // An empty text means nothing stands in the way. Only the first failing check is reported, and
    // missing dates are tested before their order because comparing an empty date says nothing
    // useful: 10 March to 1 March gets the order message, 10 March to an empty date the missing
    // one.
    if (!refusal.isEmpty()) {
        ui::showMessage(refusal, ui::MessageIcon::Warning, int(ui::MessageButton::Ok), QString(),
                        this);
        return;
    }
    {
        // The inner block ends the busy cursor once the queries are open, before the preview or
        // print starts, and also when opening them throws.
        const ui::BusyCursor busy; // the queries may take a while, or wait on a lock
        m_run.openQueries(c);
    }

    report::Report &report = m_run.ppRelatorio();
    if (Sender == B_Visualiza) {
        // The device is set on every run, as the same report object serves both outputs and would
        // otherwise keep the last one.
        report.deviceType = QStringLiteral("Screen");
        F_Preview = new TF_Preview(application(), this);
        TF_Preview *preview = F_Preview;
        // The window goes on every path; the module-wide reference is cleared first.
        struct Release
        {
            TF_Preview *window;
            ~Release()
            {
                // The shared pointer is cleared only if it still names this window, so a preview
                // opened meanwhile keeps its reference.
                if (F_Preview == window)
                    F_Preview = nullptr;
                // Deletion waits for the event loop, so events still being handled by the window
                // do not meet a destroyed object.
                window->deleteLater();
            }
        } release{preview};
        preview->Execute(&report);
    } else if (Sender == B_Imprime) {
        report.deviceType = QStringLiteral("Printer");
        report::print(report, this);
    }
}
