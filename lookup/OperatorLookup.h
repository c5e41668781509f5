#pragma once

// The operator lookup dialogs TF_PesquisaGlobal2, TF_PesquisaGlobal5 and the multi-select
// TF_PesquisaGlobal5Report: the caller's SELECT statement wrapped as a derived table followed by
// the WHERE and ORDER BY marker lines, a search by column, operator, text and letter case, and
// (but for the multi-select dialog) ordering by a click on a column title. Where the dialogs
// differ, Edition tells them apart.

#include "lookup/LookupDialog.h"
#include "lookup/SearchRow.h"

#include <QVariant>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QComboBox;

namespace ui {
class DataGrid;
struct GridColumn;
} // namespace ui

namespace lookup {

class OperatorLookup : public LookupDialog
{
    Q_OBJECT
public:
    // The comparison text of an operator and a search text (see lookup::predicate).
    QString Predicado(const QString &operador, const QString &valor) const;

protected:
    enum class Edition {
        Older,      // TF_PesquisaGlobal2
        Newer,      // TF_PesquisaGlobal5
        MultiSelect // TF_PesquisaGlobal5Report: as Newer, without title clicks
    };
    OperatorLookup(const QString &objectName, Edition edition, const QString &gridName,
                   QWidget *parent = nullptr);
    bool isOlder() const { return m_edition == Edition::Older; }

    // Builds and opens the statement, prepares the search controls, shows the dialog modally
    // and returns the value of column ResultField (from 1, over all columns) of the current row
    // when confirmed, null otherwise. The query is closed when it returns; failures reach the
    // caller.
    QVariant openLookup(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                        pgStyle Style, const QString &OrderField);

    void FormShow(QObject *Sender) override;
    // The search: the condition between the markers, the query opened again. The newer
    // editions then confirm a single row at once and end the action silently after two or more.
    void search(QObject *Sender);
    // Steps of the search a dialog may change: whether it runs at all, the statement it starts
    // from (the query's lines as they are), and lines added after the condition (none).
    virtual bool searchAllowed() { return true; }
    virtual QStringList searchStatement() const;
    virtual void completeSearch(QStringList &lines) const;
    // The search button's click: each dialog names its own handler.
    virtual void searchButtonClick(QObject *Sender) = 0;
    virtual void Localizar1Click(QObject *Sender);
    virtual void Pesquisar1Click(QObject *Sender);
    virtual void DBGrid1DblClick(QObject *Sender);
    virtual void DBGrid1TitleClick(const ui::GridColumn &Column);
    // Enter in the search text box searches (the box's menu takes Enter first).
    virtual void Word_SearchKeyDown(QObject *Sender, int &Key);
    // Older edition: Enter on the grid confirms (the grid's menu takes Enter first).
    virtual void DBGrid1KeyDown(QObject *Sender, int &Key);
    // Newer edition: the search button is enabled exactly while there is a search text.
    virtual void Word_SearchChange(QObject *Sender);

    bool eventFilter(QObject *watched, QEvent *event) override;

    Edition m_edition;
    QWidget *Panel1 = nullptr;
    SearchRow searchRow;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;
    QAbstractButton *searchButton = nullptr; // B_Pesquisa (older) or B_Localiza (newer)
    ui::DataGrid *grid = nullptr;            // DBGrid1, or the multi-select dialog's table view
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QAction *Localizar1 = nullptr;
};

} // namespace lookup
