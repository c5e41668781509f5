#pragma once

// The export dialog: the user picks a format ("Excel" or "PDF") and a file and saves, as often as
// wanted in one showing; each save runs an export routine of a hidden report form template
// that lives as long as the dialog (so its workbook grows by one worksheet per spreadsheet save).

#include "forms/TF_Consult_Form5.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TF_Print_Form5;

namespace dbe {
class Query;
}
namespace report {
class Report;
}

// Caption "Exportar"; in the toolbar "&Sair" and "&Salvar" (the template's B_Localiza, bound to
// the save); "Formato" (cxComboFormaExportar: "Excel", "PDF", text may be typed), "Caminho"
// (caminho) and the file button b_arquivo. Create it with TF_Single_Form5::create.
class TF_RelatorioExportar : public TF_Consult_Form5
{
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(ui::Application &app, QWidget *parent = nullptr);
    ~TF_RelatorioExportar() override; // runs FormDestroy

    // Set before the dialog is shown.
    dbe::Query *Q_Registro = nullptr;      // the rows of the spreadsheet route
    report::Report *ppRelatorio = nullptr; // the report of the PDF route
    int NumeroTotalColunas = 0;            // the caller's column count; kept, not used here

protected:
    void FormCreate(QObject *Sender) override;
    void FormShow(QObject *Sender) override;
    void FormDestroy(QObject *Sender);
    void b_arquivoClick(QObject *Sender);
    void B_LocalizaClick(QObject *Sender) override;

    QLabel *Label_Formato = nullptr;
    QComboBox *cxComboFormaExportar = nullptr;
    QLabel *Label_Caminho = nullptr;
    QLineEdit *caminho = nullptr;
    QToolButton *b_arquivo = nullptr;
};
