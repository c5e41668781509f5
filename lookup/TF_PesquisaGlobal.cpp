/*
 * Runs a modal search over a query whose statement the caller has written beforehand. Showing the
 * dialog opens the query, with the pattern of an empty text when searching is offered; a search
 * only changes the value of the parameter WordSearch and opens the query again. A click on a title
 * rewrites the ordering of the statement and carries the parameter values over, so search and
 * ordering survive each other. Once the dialog is confirmed, Open copies the current row before
 * the query closes, and GetResults answers from that copy.
 */
#include "lookup/TF_PesquisaGlobal.h"

#include "forms/SearchCondition.h"
#include "platform/dbe/Query.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DialogServices.h"
#include "platform/ui/WaitCursor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>
#include <vector>

namespace {

// Parameter values of a query, kept aside while its statement changes.
std::vector<dbe::Param> paramsOf(dbe::Query &query)
{
    // The parameters are copied by value, so they stay intact when the query gets another
    // statement.
    std::vector<dbe::Param> params;
    for (int i = 0; i < query.paramCount(); ++i)
        params.push_back(query.param(i));
    return params;
}

void restoreParams(dbe::Query &query, const std::vector<dbe::Param> &params)
{
    // Parameters are matched by name, not by position, and without regard to letter case. The
    // inner loop does not stop at the first match, so a name that occurs twice gets its value in
    // both places; a saved name the statement no longer has is passed over.
    for (const dbe::Param &saved : params) {
        for (int i = 0; i < query.paramCount(); ++i) {
            if (query.param(i).name().compare(saved.name(), Qt::CaseInsensitive) == 0)
                query.param(i) = saved;
        }
    }
}

} // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent)
    : LookupDialog(QStringLiteral("F_PesquisaGlobal"), parent)
{
    // Search panel: the mode, the text and the button.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panel = new QGridLayout(Panel1);
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(
        QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(
        QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    auto *modes = new QHBoxLayout;
    modes->addWidget(Label1);
    modes->addWidget(RadioButton1);
    modes->addWidget(RadioButton2);
    modes->addWidget(RadioButton3);
    modes->addStretch();
    panel->addLayout(modes, 0, 0, 1, 2);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Pesquisa = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                 QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then click
    // this one from another control.
    B_Pesquisa->setAutoDefault(false);
    panel->addWidget(Word_Search, 1, 0);
    panel->addWidget(B_Pesquisa, 1, 1);
    formLayout()->addWidget(Panel1);

    DBGrid1 = addGrid(QStringLiteral("DBGrid1"));

    PopupMenu1 = newMenu(QStringLiteral("PopupMenu1"));
    Pesquisar1 = lookup::addMenuItem(PopupMenu1, QStringLiteral("Pesquisar1"),
                                     QStringLiteral("&Pesquisar"), QKeySequence(Qt::Key_F3));
    OK1 = lookup::addMenuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                              QKeySequence(Qt::Key_Return));
    Cancela1 = lookup::addMenuItem(PopupMenu1, QStringLiteral("Cancela1"),
                                   QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    // Enter means OK on the grid but search in the panel; which one runs depends on the control
    // that has the focus.
    menus->attach(DBGrid1, PopupMenu1);

    PopupMenu2 = newMenu(QStringLiteral("PopupMenu2"));
    Pesquisar2 = lookup::addMenuItem(PopupMenu2, QStringLiteral("Pesquisar2"),
                                     QStringLiteral("&Localizar"), QKeySequence(Qt::Key_Return));
    // Each control gets the menu itself, not just the panel, so that a right click shows it
    // everywhere, also on the text box in place of Qt's own edit menu.
    for (QWidget *control :
         {Panel1, static_cast<QWidget *>(Label1), static_cast<QWidget *>(RadioButton1),
          static_cast<QWidget *>(RadioButton2), static_cast<QWidget *>(RadioButton3),
          static_cast<QWidget *>(Word_Search), static_cast<QWidget *>(B_Pesquisa)})
        menus->attach(control, PopupMenu2);

    onClick(B_Pesquisa, [this](QObject *s) { B_PesquisaClick(s); });
    onTrigger(Pesquisar1, [this](QObject *s) { Pesquisar1Click(s); });
    onTrigger(OK1, [this](QObject *s) { OK1Click(s); });
    onTrigger(Cancela1, [this](QObject *s) { Cancela1Click(s); });
    onTrigger(Pesquisar2, [this](QObject *s) { Pesquisar2Click(s); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { guarded(DBGrid1, [this] { DBGrid1DblClick(DBGrid1); }); });
    connect(DBGrid1, &ui::DataGrid::titleClicked, this, [this](int column) {
        guarded(DBGrid1, [&] { DBGrid1TitleClick(DBGrid1->column(column)); });
    });

    setTabOrder(Word_Search, B_Pesquisa);
    setTabOrder(B_Pesquisa, DBGrid1);
    resize(560, 400);
}

QVariant TF_PesquisaGlobal::Open()
{
    centreOnScreen();
    const int result = exec();
    // The guard closes the query on every way out from here, also when reading a field throws. It
    // runs after the return value is made, so the row can still be read below.
    const auto closeQuery = qScopeGuard([this] { Query->close(); });
    if (result != QDialog::Accepted)
        return QVariant();
    // ResultField counts from 1 and fields from 0: ResultField 1 reads field 0.
    const QVariant value = Query->field(ResultField - 1).value();
    QVariantList row;
    for (int i = 0; i < Query->fieldCount(); ++i)
        row << Query->field(i).value();
    // Assigned only after every column has been read; a cancelled dialog or a failed read leaves
    // the row of the earlier confirmation in place.
    Results = row;
    return value;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // Index 1 is the first column. Before the first confirmation Results is empty, so every index
    // gives null.
    if (index < 1 || index > Results.size())
        return QVariant();
    return Results[index - 1];
}

QString TF_PesquisaGlobal::searchPattern() const
{
    // For the text ANA the three modes give %ANA%, ANA% and %ANA. An empty text gives %% or %,
    // which in a LIKE comparison matches every value that is not null.
    const QString text = lookup::trimBlanks(lookup::asciiUpper(Word_Search->text()));
    const QString percent = QStringLiteral("%");
    if (RadioButton1->isChecked())
        return percent + text + percent;
    if (RadioButton2->isChecked())
        return text + percent;
    return percent + text;
}

void TF_PesquisaGlobal::FormShow(QObject *)
{
    // A disabled item is skipped in the shortcut lookup, so F3 on the grid does nothing when there
    // is no search.
    Pesquisar1->setEnabled(WordSearch);
    // Cleared before searchPattern is called below, so the first rows are not narrowed by the text
    // of an earlier use. The mode buttons keep their last choice.
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus();
        // The parameter is touched only in this branch, because a statement without a search need
        // not have it.
        Query->paramByName(QStringLiteral("WordSearch")).setAsString(searchPattern());
    } else {
        Panel1->hide();
        DBGrid1->setFocus();
    }
    Query->close();
    Query->open();
    DBGrid1->resizeColumnsToContents(); // the widths stay for the searches of this use
}

void TF_PesquisaGlobal::B_PesquisaClick(QObject *)
{
    // The statement itself stays as it is, so an ordering chosen by a title click still holds
    // after the search.
    Query->paramByName(QStringLiteral("WordSearch")).setAsString(searchPattern());
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::DBGrid1DblClick(QObject *)
{
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal::DBGrid1TitleClick(const ui::GridColumn &Column)
{
    OrdenarPorColuna(Column);
}

void TF_PesquisaGlobal::Pesquisar1Click(QObject *)
{
    B_PesquisaClick(B_Pesquisa);
}

void TF_PesquisaGlobal::Pesquisar2Click(QObject *)
{
    B_PesquisaClick(B_Pesquisa);
    // With the focus on the grid, the next Enter reaches OK1 and confirms the current row;
    // Pesquisar1Click leaves the focus where it is.
    DBGrid1->setFocus();
}

void TF_PesquisaGlobal::OrdenarPorColuna(const ui::GridColumn &Column)
{
    ui::WaitCursor wait;
    dbe::Query *query = Column.query();
    if (!query)
        return;
    // Statement and values are both kept: the values are needed again after either change of the
    // statement, the old text only if the new ordering fails.
    const QStringList before = query->sql();
    const std::vector<dbe::Param> params = paramsOf(*query);
    query->setSql(lookup::reorderByColumn(before, Column.fieldName()));
    restoreParams(*query, params);
    try {
        query->close();
        query->open();
    } catch (const std::exception &) {
        // The rows come back in their former order after the message. If this second opening fails
        // as well, its exception leaves the method.
        ui::showMessage(QStringLiteral("Erro no filtro!"), ui::MessageIcon::Error);
        query->setSql(before);
        restoreParams(*query, params);
        query->close();
        query->open();
    }
}
