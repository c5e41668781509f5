// The multi-select lookup dialog of the report filters (see TF_PesquisaGlobal5Report.h).
#include "lookup/TF_PesquisaGlobal5Report.h"

#include "data/ModuleSettings.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/ValueConvert.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DialogServices.h"
#include "platform/ui/QueryTableModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Compared with field names raised to capitals, so it has to be in capitals itself. With multiple
// selection the statement must supply a column of this name.
const QString kMarkField = QStringLiteral("SEL");
const QColor kSelectedBackground(10, 36, 106);
// Slots of m_binding and m_shown, not field numbers: data columns use the slots up to 9, and slot
// 10 keeps the name of the active flag for the row colours.
constexpr int kActiveFlagColumn = 10; // grdAtivo
constexpr int kLastDataColumn = 9;
constexpr int kFitToWidthColumns = 3; // more shown columns are sized to their content

// A value as the keys are handed back: text unchanged, whole numbers without decimals, other
// numbers and dates in the module's format settings. A null has no text: that fails.
QString keyText(const dbe::Value &value)
{
    // Thrown while Open gathers the keys, this ends the gathering, and the caller gets the keys
    // collected before it.
    if (value.isNull())
        throw dbe::Error(QStringLiteral("Could not convert variant of type (Null) into type "
                                        "(String)"));
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Below 1e15 a whole double is held exactly and fits qint64, so 12.0 gives "12". A value
        // of 12.5 takes the next path and gives "12,5" where the decimal separator is a comma.
        if (std::trunc(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15)
            .replace(QLatin1Char('.'), module::formatSettings().decimalSeparator);
    }
    case QMetaType::QDate:
        return module::formatShortDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        QString text = module::formatShortDate(at.date());
        // A time of midnight is left out, so such a value reads like a plain date.
        if (at.time() != QTime(0, 0))
            text += QLatin1Char(' ') + at.time().toString(QStringLiteral("hh:mm:ss"));
        return text;
    }
    default:
        return value.toString();
    }
}

bool isMarked(const dbe::Value &value)
{
    // Only 1 counts as marked; null and any other number do not.
    return !value.isNull() && value.toLongLong() == 1;
}

QToolButton *markButton(QWidget *parent, const char *name, const QString &hint, int pixmap)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(parent->style()->standardIcon(QStyle::StandardPixmap(pixmap)));
    button->setAutoRaise(true);
    // Without focus of their own, the buttons leave it where it was, and the menu shortcuts of
    // that control keep working after a click.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent)
    : OperatorLookup(QStringLiteral("F_PesquisaGlobal5Report"), Edition::MultiSelect,
                     QStringLiteral("cxGrid1DBTableView1"), parent)
{
    // A second name for the grid the base class created, not another widget.
    cxGrid1DBTableView1 = grid;

    // The active-flag row, between the search row and the grid.
    pnlAtivo = new QWidget(this);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto *ativo = new QHBoxLayout(pnlAtivo);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    ativo->addWidget(chkAtivos);
    ativo->addWidget(chkInativos);
    ativo->addStretch();
    // Inserting at the grid's index pushes the grid down by one. This has to come before the grid
    // moves into cxGrid1, since afterwards the form's layout no longer holds it.
    formLayout()->insertWidget(formLayout()->indexOf(grid), pnlAtivo);

    cxGrid1 = new QWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // replaceWidget hands back the layout item of the replaced widget, which the caller owns.
    // Deleting it frees the item only; the grid lives on and joins the inner layout below.
    delete formLayout()->replaceWidget(grid, cxGrid1);
    formLayout()->setStretchFactor(cxGrid1, 1);
    auto *gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(grid);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    QPalette palette = grid->palette();
    // Both groups are set so that selected rows keep their colours while another window is active.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, kSelectedBackground);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    grid->setPalette(palette);
    DataSource1->setRowForeground(
        [this](int row) { return cxGrid1DBTableView1CustomDrawCell(row); });
    // A reset can bring other columns, so hiding and widths are worked out again after each one.
    connect(DataSource1, &QAbstractItemModel::modelReset, this, [this] { applyColumnLayout(); });

    pnlMultiplasSelecao = new QWidget(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    auto *marks = new QHBoxLayout(pnlMultiplasSelecao);
    b_SelecionarTodos = markButton(pnlMultiplasSelecao, "b_SelecionarTodos",
                                   QStringLiteral("Selecionar Todos"), QStyle::SP_DialogYesButton);
    b_DesmarcarTodos = markButton(pnlMultiplasSelecao, "b_DesmarcarTodos",
                                  QStringLiteral("Desmarcar Todos"), QStyle::SP_DialogNoButton);
    b_InverterSelecao = markButton(pnlMultiplasSelecao, "b_InverterSelecao",
                                   QStringLiteral("Inverter Seleção"), QStyle::SP_BrowserReload);
    marks->addWidget(b_SelecionarTodos);
    marks->addWidget(b_DesmarcarTodos);
    marks->addWidget(b_InverterSelecao);
    marks->addStretch();
    formLayout()->addWidget(pnlMultiplasSelecao);

    onClick(chkAtivos, [this](QObject *s) { chkAtivosClick(s); });
    onClick(chkInativos, [this](QObject *s) { chkInativosClick(s); });
    onClick(b_SelecionarTodos, [this](QObject *s) { b_SelecionarTodosClick(s); });
    onClick(b_DesmarcarTodos, [this](QObject *s) { b_DesmarcarTodosClick(s); });
    onClick(b_InverterSelecao, [this](QObject *s) { b_InverterSelecaoClick(s); });

    LimparParametros(); // FormCreate
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report()
{
    // DataSource1 belongs to the base part and outlives the members of this class. The row colour
    // callback and the reset connection both use those members, so both are cut here.
    DataSource1->setRowForeground({});
    DataSource1->disconnect(this);
}

// The result tells three cases apart: no list when the user cancels or something fails before the
// confirmation, an empty list when it is confirmed with several rows and none marked, otherwise
// the keys. A failure while the keys are gathered still returns those already in the list.
std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::optional<QStringList> list;
    try {
        TParametrosPesquisa &p = parametrosPesquisa;
        m_multiple = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(m_multiple);
        // A statement that names ATIVO anywhere has the active flag ATIVO, unless told otherwise.
        if (p.nomeCampoAtivo.isEmpty() &&
            lookup::asciiUpper(p.Sql).contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        m_activeFilter = !p.nomeCampoAtivo.isEmpty();
        pnlAtivo->setVisible(m_activeFilter);

        // The statement is opened here because bindColumns takes the column names from the open
        // query; the search in FormShow then replaces these rows.
        MontarSqlBase();
        searchButton->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        bindColumns();
        // The check box goes on the first column of the statement, while marks are read and
        // written under the name SEL. Multiple selection therefore relies on SEL being the first
        // column.
        DataSource1->setCheckField(m_multiple ? m_binding[0] : QString(), qint64(1), qint64(0));
        // Called directly as well, since a reset caused by the opening above came before the
        // columns were bound.
        applyColumnLayout();
        // Positions count the entries bindColumns left in the list. With SEL, CODIGO, NOME and
        // ATIVO the list offers CODIGO and NOME, so position 2 is NOME.
        lookup::SearchRow::selectPosition(ComboBox1, p.DefaultField.toInt());
        lookup::SearchRow::selectPosition(ComboBox2, p.DefaultOperator.toInt());
        // Has to be set before exec, because FormShow reads it to choose the control that gets the
        // focus.
        Tag = 1;

        if (exec() == QDialog::Accepted) {
            list = QStringList();
            const int resultField = parametrosPesquisa.ResultField.toInt();
            if (m_multiple) {
                Query->first();
                // A single row is returned whether it is marked or not, so one row can be
                // confirmed without ticking it.
                if (Query->recordCountUpTo(2) == 1) {
                    *list << resultValue(0, resultField);
                } else {
                    // ResultField is used unchanged as the field index here, where field 0 is the
                    // check column: 1 means the first column after it. In single selection 1 is
                    // taken down to field 0.
                    const int mark = Query->fieldByName(kMarkField).index();
                    for (int row = 0; row < Query->recordCount(); ++row) {
                        if (isMarked(Query->value(row, mark)))
                            *list << resultValue(row, resultField);
                    }
                }
            } else {
                *list << resultValue(Query->recNo(), resultField - 1);
            }
            // Cleared only after the last use of ResultField. A cancelled dialog has had its
            // parameters cleared in done.
            LimparParametros();
        }
        Query->close();
    } catch (const std::exception &) {
        // Absorbed: the caller gets what there is; the query stays as it is.
        LimparParametros();
    }
    return list;
}

QString TF_PesquisaGlobal5Report::resultValue(int row, int column) const
{
    // A ResultField of 0 in single selection arrives as column -1 and fails here before the query
    // is asked for it.
    if (!Query->isOpen() || column < 0 || column >= Query->fieldCount())
        throw dbe::Error(QStringLiteral("field index %1 out of range").arg(column));
    return keyText(Query->value(row, column));
}

void TF_PesquisaGlobal5Report::LimparParametros()
{
    // A fresh object puts every parameter back to its default, so nothing carries over to the next
    // call.
    parametrosPesquisa = TParametrosPesquisa();
}

QStringList TF_PesquisaGlobal5Report::baseStatement() const
{
    // Wrapping the caller's statement as T lets a condition and an ordering be added without
    // parsing it. The two marker lines show where they belong and must stay in this order.
    return {QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T "),
            QLatin1String(lookup::kWhereMarker), QLatin1String(lookup::kOrderByMarker)};
}

void TF_PesquisaGlobal5Report::MontarSqlBase()
{
    Query->close();
    // The statement is replaced only while the query is closed, and it carries no condition yet.
    Query->setSql(baseStatement());
    Query->open();
}

// Assigns each field of the open query to a grid slot and fills the list of searchable columns.
// With multiple selection field 0 takes slot 0, the check box; otherwise fields start at slot 1
// and slot 0 stays empty. The query must be open, and m_multiple and m_activeFilter must be set.
void TF_PesquisaGlobal5Report::bindColumns()
{
    const QString active = parametrosPesquisa.nomeCampoAtivo;
    m_binding.fill(QString());
    if (m_activeFilter)
        m_binding[kActiveFlagColumn] = active;
    ComboBox1->clear();
    int activeEntry = -1;
    int markEntry = -1;
    for (int i = 0; i < Query->fieldCount(); ++i) {
        const QString name = Query->field(i).fieldName();
        ComboBox1->addItem(name);
        const QString upper = lookup::asciiUpper(name);
        // Only the field's name is raised to capitals, so nomeCampoAtivo matches only when it is
        // given in capitals.
        if (!active.isEmpty() && upper == active)
            activeEntry = i;
        if (m_multiple && upper == kMarkField)
            markEntry = i;
        const int column = m_multiple ? i : i + 1;
        // Checked before the slot is written, which keeps the index inside m_binding.
        if (column >= kGridColumns)
            throw dbe::Error(QStringLiteral("the statement has more columns (%1) than the grid "
                                            "can show")
                                 .arg(Query->fieldCount()));
        m_binding[size_t(column)] = name;
    }
    // The flag goes before the entries are counted, the mark column after. With SEL, CODIGO, NOME
    // and ATIVO the count is 3, so slots 0 to 2 are shown and slot 3 is not.
    if (activeEntry >= 0)
        ComboBox1->removeItem(activeEntry);

    // Shown: the columns the remaining entries fill (the check box counts in multiple mode).
    const int n = ComboBox1->count();
    m_shown.fill(false);
    // Visibility goes by position, not by name: the flag column is the one left out only when it
    // comes last in the statement.
    for (int column = m_multiple ? 0 : 1; column <= kLastDataColumn; ++column)
        m_shown[size_t(column)] = m_multiple ? column < n : column <= n;
    m_fitToWidth = n <= kFitToWidthColumns;

    // Removing the flag moves later entries up by one: with the flag at 1 and SEL at 2, SEL is now
    // entry 1. With SEL at 0 nothing has moved.
    if (markEntry >= 0 && markEntry != activeEntry)
        ComboBox1->removeItem(markEntry - (activeEntry >= 0 && activeEntry < markEntry ? 1 : 0));
}

void TF_PesquisaGlobal5Report::applyColumnLayout()
{
    // A model reset can also arrive while the query is closed, when there are no fields to lay
    // out.
    if (!Query->isOpen())
        return;
    for (int field = 0; field < Query->fieldCount(); ++field) {
        const int column = m_multiple ? field : field + 1;
        const int shown = DataSource1->columnOfField(Query->field(field).fieldName());
        // The slot is compared with kGridColumns first, so m_shown is never read beyond its end.
        if (shown >= 0)
            grid->setColumnHidden(shown, column >= kGridColumns || !m_shown[size_t(column)]);
    }
    QHeaderView *header = grid->horizontalHeader();
    if (m_fitToWidth) {
        header->setSectionResizeMode(QHeaderView::Stretch);
    } else {
        // Stretched sections cannot be dragged by the user; with more columns the widths start
        // from the content and stay adjustable.
        header->setSectionResizeMode(QHeaderView::Interactive);
        grid->resizeColumnsToContents();
    }
}

bool TF_PesquisaGlobal5Report::searchAllowed()
{
    // The boxes count only when there is a flag column. Returning false keeps the search from
    // running without a situation to look for.
    if (m_activeFilter && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::showMessage(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                        ui::MessageIcon::Information);
        return false;
    }
    return true;
}

QStringList TF_PesquisaGlobal5Report::searchStatement() const
{
    // The base statement, not opened on its own first: the search opens it with its condition.
    return baseStatement();
}

void TF_PesquisaGlobal5Report::completeSearch(QStringList &lines) const
{
    // The added line begins with AND, so it relies on the search having written its WHERE
    // condition just before.
    if (!m_activeFilter)
        return;
    const bool active = chkAtivos->isChecked();
    const bool inactive = chkInativos->isChecked();
    // Both boxes ticked means no restriction, hence an empty line. With only chkAtivos ticked the
    // line reads " AND ATIVO = 1 ", with only chkInativos " AND ATIVO = 0 ". No box at all would
    // also read as 0 here, and searchAllowed turns that case away.
    if (active && inactive)
        lines << QString();
    else
        lines << QStringLiteral(" AND ") + parametrosPesquisa.nomeCampoAtivo +
                     (active ? QStringLiteral(" = 1 ") : QStringLiteral(" = 0 "));
}

void TF_PesquisaGlobal5Report::FormShow(QObject *)
{
    if (Tag == 1) {
        Word_Search->setFocus();
        // Selected so that typing replaces whatever the box still holds.
        Word_Search->selectAll();
    } else {
        grid->setFocus();
    }
    // Set by code: no search of their own (their click handlers run on user clicks only).
    chkAtivos->setChecked(true);
    // Each showing starts with active rows only, whatever was ticked the last time; the boxes must
    // be set before the search reads them.
    chkInativos->setChecked(false);
    B_LocalizaClick(searchButton);
}

void TF_PesquisaGlobal5Report::done(int result)
{
    // Accepting, cancelling and closing a QDialog all end in done. The parameters are cleared here
    // only when the dialog was not accepted, because after an OK Open still needs ResultField.
    if (result != QDialog::Accepted)
        guarded(this, [this] { FormCloseQuery(this); });
    OperatorLookup::done(result);
}

void TF_PesquisaGlobal5Report::FormCloseQuery(QObject *)
{
    LimparParametros();
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject *Sender)
{
    search(Sender);
}

void TF_PesquisaGlobal5Report::chkAtivosClick(QObject *)
{
    B_LocalizaClick(searchButton);
}

void TF_PesquisaGlobal5Report::chkInativosClick(QObject *)
{
    B_LocalizaClick(searchButton);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject *)
{
    if (!Query->isOpen() || Query->isEmpty())
        return;
    // The double-clicked row is marked and then confirmed together with the rows marked earlier,
    // so the list can hold more than this one key.
    if (m_multiple) {
        Query->edit();
        Query->fieldByName(kMarkField).setValue(qint64(1));
        Query->post();
        DataSource1->rowsChanged();
    }
    B_OKClick(B_OK);
}

// Gives every row the mark the function makes from its present one. The query can only be edited
// at its current row, so the loop moves through all rows and has to return to the starting one.
void TF_PesquisaGlobal5Report::setMarks(const std::function<int(const dbe::Value &)> &mark)
{
    // Without rows there is nothing to mark and no current row to come back to.
    if (!Query->isOpen() || Query->isEmpty())
        return;
    const int current = Query->recNo();
    const int field = Query->fieldByName(kMarkField).index();
    for (int row = 0; row < Query->recordCount(); ++row) {
        Query->moveTo(row);
        Query->edit();
        // The old mark is read before the new one is set, which inverting depends on.
        Query->field(field).setValue(qint64(mark(Query->value(row, field))));
        Query->post();
    }
    // Puts the user's row back before the grid is told to refresh.
    Query->moveTo(current);
    DataSource1->rowsChanged();
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject *)
{
    setMarks([](const dbe::Value &) { return 1; });
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject *)
{
    setMarks([](const dbe::Value &) { return 0; });
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject *)
{
    // A null mark counts as 0, as the check box shows it.
    setMarks([](const dbe::Value &value) { return value.toLongLong() == 0 ? 1 : 0; });
}

// Gives the text colour of a whole row: black without an active flag, otherwise black for active
// rows and red for the rest.
QColor TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(int row) const
{
    if (!m_activeFilter)
        return Qt::black;
    // The name comes from slot 10, which bindColumns fills. A flag column missing from the result
    // gives a negative index and an empty text, so the row turns red.
    const int field = Query->fieldIndex(m_binding[kActiveFlagColumn]);
    const QString shown =
        field < 0 ? QString()
                  : dbe::valueDisplayText(Query->value(row, field), Query->field(field).dataType(),
                                          Query->field(field).displayFormat());
    // The displayed text is compared, not the stored value, so a display format that shows 1
    // differently would turn active rows red. A null is not "1" either.
    return shown == QLatin1String("1") ? QColor(Qt::black) : QColor(Qt::red);
}
