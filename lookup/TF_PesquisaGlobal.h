#pragma once

// The plain lookup dialog; the module keeps one instance, F_PesquisaGlobal, for its whole life.
//
// The caller writes the statement of Query (with the string parameter "WordSearch" when
// WordSearch is true) and any other parameter values, sets ResultField and WordSearch, and calls
// Open, which shows the rows and returns the value of column ResultField of the row the user
// confirms (null when cancelled); GetResults gives the other columns of that row afterwards.

#include "lookup/LookupDialog.h"

#include <QVariant>
#include <QVariantList>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class DataGrid;
struct GridColumn;
} // namespace ui

class TF_PesquisaGlobal : public lookup::LookupDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);

    int ResultField = 1;     // 1-based column whose value Open returns
    bool WordSearch = false; // the search panel is offered and fills the parameter WordSearch

    // Every column of the last row confirmed with OK, in column order.
    QVariantList Results;

    // Shows the dialog modally; the value of column ResultField of the confirmed row, or null.
    // The query is closed when it returns. Failures while reading the row reach the caller.
    QVariant Open();
    // Column `index` (from 1) of the last confirmed row; null outside the row's columns.
    QVariant GetResults(int index) const;

    // Orders the rows of the column's grid by that column: ascending, or descending when they
    // are ascending by it already; the statement's own condition and parameter values stay.
    // Grids over anything but a query are left alone.
    void OrdenarPorColuna(const ui::GridColumn &Column);

protected:
    void FormShow(QObject *Sender) override;
    virtual void B_PesquisaClick(QObject *Sender);
    virtual void DBGrid1DblClick(QObject *Sender);
    virtual void DBGrid1TitleClick(const ui::GridColumn &Column);
    virtual void Pesquisar1Click(QObject *Sender);
    virtual void Pesquisar2Click(QObject *Sender);

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QPushButton *B_Pesquisa = nullptr;
    ui::DataGrid *DBGrid1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QAction *Pesquisar2 = nullptr;

private:
    QString searchPattern() const;
};
