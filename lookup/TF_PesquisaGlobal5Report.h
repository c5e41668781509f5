#pragma once

// The multi-select lookup dialog of the report filters; the module keeps one instance,
// F_PesquisaGlobal5Report, for its whole life.
//
// The caller fills parametrosPesquisa (at least Sql) and calls Open, which shows the rows of the
// statement, lets the user narrow them by a search and, when the statement has an active flag,
// by "Ativos" / "Inativos", and returns the chosen keys; the parameters are reset after every
// use. In multiple-selection mode the statement's first column is SEL, the mark of each row
// (1 marked, 0 not), which the dialog changes only in the client copy of the rows.

#include "lookup/OperatorLookup.h"
#include "platform/dbe/Value.h"

#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QToolButton;

struct TParametrosPesquisa
{
    QString Sql;                  // the caller's SELECT statement
    QVariant ResultField = 1;     // the returned column (see TF_PesquisaGlobal5Report::Open)
    QVariant DefaultField = 2;    // 1-based entry of the search-column list preselected
    QVariant DefaultOperator = 3; // 1-based entry of the operator list preselected ("Contendo")
    QString nomeCampoAtivo;       // the active-flag column, in upper case; empty: none given
    pgStyle Style = pgWordSearch; // not read by this dialog
    bool utilizaMultiplasSelecao = false; // true: marks and a check-box column
};

class TF_PesquisaGlobal5Report : public lookup::OperatorLookup
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // Shows the dialog modally. On confirmation, the keys as text: in multiple-selection mode
    // the value of the ResultField-th column after SEL of every marked row, in the query's
    // order (of the only row when there is just one, marked or not); otherwise the value of
    // column ResultField of the current row. No list when the user cancels or closes the
    // dialog. Failures are absorbed: no list when they came before the list existed, the list
    // as far as it was filled otherwise.
    std::optional<QStringList> Open();

    // Grid columns: 0 the check box, 1 to 9 data, 10 the hidden active flag.
    static constexpr int kGridColumns = 11;

protected:
    void FormShow(QObject *Sender) override;
    void done(int result) override; // FormCloseQuery
    virtual void FormCloseQuery(QObject *Sender);
    virtual void B_LocalizaClick(QObject *Sender);
    void searchButtonClick(QObject *Sender) override { B_LocalizaClick(Sender); }
    virtual void chkAtivosClick(QObject *Sender);
    virtual void chkInativosClick(QObject *Sender);
    virtual void cxGrid1DBTableView1DblClick(QObject *Sender);
    void DBGrid1DblClick(QObject *Sender) override { cxGrid1DBTableView1DblClick(Sender); }
    virtual void b_SelecionarTodosClick(QObject *Sender);
    virtual void b_DesmarcarTodosClick(QObject *Sender);
    virtual void b_InverterSelecaoClick(QObject *Sender);
    // Text colour of a row: red for an inactive record while the active filter is shown.
    virtual QColor cxGrid1DBTableView1CustomDrawCell(int row) const;

    bool searchAllowed() override;
    QStringList searchStatement() const override;
    void completeSearch(QStringList &lines) const override;

    QWidget *pnlAtivo = nullptr;
    QCheckBox *chkAtivos = nullptr;
    QCheckBox *chkInativos = nullptr;
    QWidget *cxGrid1 = nullptr;
    ui::DataGrid *cxGrid1DBTableView1 = nullptr;
    QWidget *pnlMultiplasSelecao = nullptr;
    QToolButton *b_SelecionarTodos = nullptr;
    QToolButton *b_DesmarcarTodos = nullptr;
    QToolButton *b_InverterSelecao = nullptr;

private:
    void LimparParametros();
    void MontarSqlBase();
    QStringList baseStatement() const;
    void bindColumns(); // steps of Open that bind the grid's columns to the statement's
    void applyColumnLayout();
    void setMarks(const std::function<int(const dbe::Value &)> &mark);
    QString resultValue(int row, int column) const;

    bool m_multiple = false;
    bool m_activeFilter = false;
    // The statement column (by name) each grid column shows; empty: none.
    std::array<QString, kGridColumns> m_binding;
    std::array<bool, kGridColumns> m_shown{};
    bool m_fitToWidth = true;
};
