// The consultation template.
#include "TF_Consult_Form5.h"

#include "forms/SearchCondition.h"
#include "forms/StatementMarkers.h"
#include "platform/dbe/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DialogServices.h"
#include "platform/ui/WaitCursor.h"

#include <QToolButton>

namespace {

constexpr int kButtonWidthPx = 65;
constexpr int kDividerWidthPx = 8;

} // namespace

TF_Consult_Form5::TF_Consult_Form5(ui::Application &app, QWidget *parent)
    : TF_Single_Form5(app, parent)
{
    setObjectName(QStringLiteral("F_Consult_Form5"));
    setWindowTitle(QStringLiteral("F_Consult_Form5"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setHint(B_Sair, QStringLiteral("Fechar a janela"), true);

    struct Button
    {
        // A reference to the form's own pointer member, so the assignment in the loop sets the
        // member itself.
        QToolButton *&control;
        const char *name;
        const char *caption;
        const char *hint;
        bool hintShown;
        bool visible;
    };
    ToolButton1 = band().addGap(QStringLiteral("ToolButton1"), kDividerWidthPx);
    for (const Button &b :
         {Button{B_Localiza, "B_Localiza", "&Localizar", "Localiza um registro", false, true},
          Button{b_detalhe, "b_detalhe", "&Detalhes", "Exibir detalhes do item selecionado", true,
                 true},
          Button{b_imprime, "b_imprime", "&Imprime", "Imprimir os dados da consulta", true, true},
          Button{b_grafico, "b_grafico", "&Gráfico", "Exibir o gráfico da consulta", true,
                 false}}) {
        const QString hint = QString::fromUtf8(b.hint);
        b.control = band().addButton(QString::fromUtf8(b.name), QString::fromUtf8(b.caption), hint,
                                     kButtonWidthPx);
        setHint(b.control, hint, b.hintShown);
        b.control->setVisible(b.visible);
    }
    // Only this button gets a handler here. The call is virtual, so a derived form's override of
    // B_LocalizaClick runs without a new connection.
    connect(B_Localiza, &QToolButton::clicked, this,
            [this] { runGuarded(B_Localiza, [this] { B_LocalizaClick(B_Localiza); }); });
}

void TF_Consult_Form5::B_LocalizaClick(QObject *)
{
    // focusWidget() is null when no control in the window has had the focus yet.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

void TF_Consult_Form5::CliqueTitulo(const ui::GridColumn &Column)
{
    dbe::Query *query = Column.query();
    if (!query || Column.fieldName().isEmpty())
        return;
    ui::WaitCursor hourglass;
    // A copy of the statement: the query is not touched until setSql below.
    QStringList lines = query->sql();
    // A column NOME gives ORDER BY "NOME". A second click on the same title builds the same text,
    // so the order does not toggle here as it does in lookup::reorderByColumn.
    const QString ordering =
        QStringLiteral("ORDER BY ") + lookup::quotedIdentifier(Column.fieldName());
    // Without the markers, the first click appends both and the ordering.
    if (!lookup::setOrdering(lines, ordering))
        lines << QLatin1String(lookup::kWhereMarker) << QLatin1String(lookup::kOrderByMarker)
              << ordering;
    // The statement is replaced before the reopening, so a failing open() leaves the new ordering
    // in the query.
    query->setSql(lines); // closes the query
    query->open();
}

void TF_Consult_Form5::bindTitleClick(ui::DataGrid *grid)
{
    // The column is looked up at the moment of the click, by the index the grid reports. The
    // lambda keeps the plain grid pointer, and the virtual CliqueTitulo lets a derived form change
    // the ordering.
    ui::bindHandler(application(), grid, &ui::DataGrid::titleClicked, this,
                    [this, grid](int column) { CliqueTitulo(grid->column(column)); });
}

bool TF_Consult_Form5::executePrintDialog1()
{
    return ui::DialogServices::instance().printDialog(this, PrintDialog1, 0);
}
