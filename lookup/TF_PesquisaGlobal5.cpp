/*
 * Presents the shared operator lookup as its newer edition, handing the caller's ordering column
 * through and hiding ROWID in the grid.
 */
#include "lookup/TF_PesquisaGlobal5.h"

#include "platform/dbe/Query.h"
#include "platform/ui/QueryTableModel.h"

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : OperatorLookup(QStringLiteral("F_PesquisaGlobal5"), Edition::Newer, QStringLiteral("DBGrid1"),
                     parent)
{
    // Tied to the query's signal and not to Open, because searches and title clicks open the query
    // again.
    connect(Query, &dbe::Query::opened, this,
            [this] { guarded(Query, [this] { QueryAfterOpen(Query); }); });
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString &OrderField)
{
    return openLookup(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField);
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject *Sender)
{
    search(Sender);
}

void TF_PesquisaGlobal5::QueryAfterOpen(QObject *)
{
    DataSource1->setFieldHidden(QStringLiteral("ROWID"));
}
