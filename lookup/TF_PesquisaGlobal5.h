#pragma once

// The newer operator lookup dialog; the module keeps one instance, F_PesquisaGlobal5, for its
// whole life. As TF_PesquisaGlobal2, with an initial ordering column, "Iniciado" first in the
// operator list, the column ROWID hidden and not searchable (but returnable), and a search that
// confirms a single row at once.

#include "lookup/OperatorLookup.h"

class TF_PesquisaGlobal5 : public lookup::OperatorLookup
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);

    // As TF_PesquisaGlobal2::Open; OrderField, when not empty, names the column the rows are
    // first ordered by.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString &OrderField = QString());

protected:
    virtual void B_LocalizaClick(QObject *Sender);
    void searchButtonClick(QObject *Sender) override { B_LocalizaClick(Sender); }
    // After every opening of the query: a column named ROWID is not shown.
    virtual void QueryAfterOpen(QObject *Sender);
};
