#pragma once

// The older operator lookup dialog; the module keeps one instance, F_PesquisaGlobal2, for its
// whole life. Open wraps the caller's SELECT statement, lets the user search it by column,
// operator ("Contendo" first), text and letter case and reorder it by a title click, and returns
// the value of column ResultField of the row the user confirms (null when cancelled).

#include "lookup/OperatorLookup.h"

class TF_PesquisaGlobal2 : public lookup::OperatorLookup
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);

    // ResultField counts from 1 over all the statement's columns; DefaultField and
    // DefaultOperator (from 1) preselect the search column and the operator. Failures reach the
    // caller.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

protected:
    virtual void B_PesquisaClick(QObject *Sender);
    void searchButtonClick(QObject *Sender) override { B_PesquisaClick(Sender); }
};
