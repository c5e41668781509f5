/*
 * Presents the shared operator lookup as its older edition: Open passes its arguments on with an
 * empty ordering column, and the search button leads straight to the shared search.
 */
#include "lookup/TF_PesquisaGlobal2.h"

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent)
    : OperatorLookup(QStringLiteral("F_PesquisaGlobal2"), Edition::Older, QStringLiteral("DBGrid1"),
                     parent)
{}

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    return openLookup(SQL, ResultField, DefaultField, DefaultOperator, Style, QString());
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject *Sender)
{
    search(Sender);
}
