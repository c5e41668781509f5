// The export dialog.
#include "TF_RelatorioExportar.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "forms/TF_Print_Form5.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogServices.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace {

// Lays two input rows, format and path, over the inherited consult window and hands each save to
// an export routine of F_Print_Form5. FormCreate makes that form and FormDestroy, called from the
// destructor, frees it, so a save can only work between the two. The file button merely fills the
// path field. B_LocalizaClick reads both controls at the moment of saving and passes on Q_Registro
// or ppRelatorio, which the caller has to set by then.
const QString kNoPath =
    QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
const QString kDefaultSuffix = QStringLiteral("xlsx");
const QString kPdfSuffix = QStringLiteral(".pdf");

constexpr int kPathWidthPx = 380;
constexpr int kFileButtonPx = 23;

} // namespace

TF_RelatorioExportar::TF_RelatorioExportar(ui::Application &app, QWidget *parent)
    : TF_Consult_Form5(app, parent)
{
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    setWindowTitle(QStringLiteral("Exportar"));

    B_Localiza->setText(QStringLiteral("&Salvar"));
    // With false the text becomes the status tip only, and the tool tip is cleared.
    setHint(B_Localiza, QStringLiteral("Salvar"), false);
    b_detalhe->hide();
    b_imprime->hide();
    b_grafico->hide();

    auto *grid = new QGridLayout(clientArea());
    Label_Formato = new QLabel(QStringLiteral("Formato"));
    Label_Formato->setObjectName(QStringLiteral("Label_Formato"));
    cxComboFormaExportar = new QComboBox;
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    cxComboFormaExportar->setEditable(true);
    cxComboFormaExportar->setInsertPolicy(QComboBox::NoInsert); // typed text adds no item
    // The order matters: FormShow preselects index 0, and B_LocalizaClick takes index 0 as the
    // spreadsheet.
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    Label_Caminho = new QLabel(QStringLiteral("Caminho"));
    Label_Caminho->setObjectName(QStringLiteral("Label_Caminho"));
    caminho = new QLineEdit;
    caminho->setObjectName(QStringLiteral("caminho"));
    caminho->setMinimumWidth(kPathWidthPx);
    b_arquivo = new QToolButton;
    b_arquivo->setObjectName(QStringLiteral("b_arquivo"));
    b_arquivo->setAutoRaise(true);
    b_arquivo->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    b_arquivo->setFixedSize(kFileButtonPx, kFileButtonPx);
    for (QLabel *label : {Label_Formato, Label_Caminho})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_Formato->setBuddy(cxComboFormaExportar);
    Label_Caminho->setBuddy(caminho);
    grid->addWidget(Label_Formato, 0, 0);
    grid->addWidget(cxComboFormaExportar, 0, 1);
    grid->addWidget(Label_Caminho, 1, 0);
    grid->addWidget(caminho, 1, 1);
    grid->addWidget(b_arquivo, 1, 2);
    grid->setColumnStretch(1, 1);
    setTabOrder(cxComboFormaExportar, caminho);
    setTabOrder(caminho, b_arquivo);

    connect(b_arquivo, &QToolButton::clicked, this,
            [this] { runGuarded(b_arquivo, [this] { b_arquivoClick(b_arquivo); }); });
}

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    // Runs while this class's members still exist. The guard matters here because an exception
    // leaving a destructor would end the program.
    runGuarded(this, [this] { FormDestroy(this); });
}

void TF_RelatorioExportar::FormCreate(QObject *Sender)
{
    TF_Consult_Form5::FormCreate(Sender);
    // The routines run on a template instance of the dialog's own, never shown.
    F_Print_Form5 = TF_Print_Form5::create<TF_Print_Form5>(
        application(), DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);
    application().own(F_Print_Form5);
}

void TF_RelatorioExportar::FormShow(QObject *Sender)
{
    TF_Consult_Form5::FormShow(Sender);
    cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::FormDestroy(QObject *)
{
    TF_Print_Form5 *form = F_Print_Form5;
    // Cleared before the delete, so that nothing running during it finds a half-destroyed form
    // through the pointer; a second call would delete null, which does nothing.
    F_Print_Form5 = nullptr;
    delete form;
}

void TF_RelatorioExportar::b_arquivoClick(QObject *)
{
    const QString chosen =
        ui::DialogServices::instance().saveFileName(this, kDefaultSuffix, QString(), false);
    // An empty name keeps the path already entered.
    if (!chosen.isEmpty())
        caminho->setText(chosen);
}

void TF_RelatorioExportar::B_LocalizaClick(QObject *Sender)
{
    TF_Consult_Form5::B_LocalizaClick(Sender);
    if (caminho->text().isEmpty()) {
        ui::showMessage(kNoPath, ui::MessageIcon::Information, int(ui::MessageButton::Ok),
                        QString(), this);
        caminho->setFocus();
        return;
    }
    // The item the format's text selects: typed text selects the item it names, if any.
    const int item =
        cxComboFormaExportar->findText(cxComboFormaExportar->currentText(), Qt::MatchFixedString);
    // Only index 0 takes the spreadsheet route; 1 and -1 both go to the PDF one. The spreadsheet
    // gets the path as typed, the PDF route adds its ending: "vendas" becomes "vendas.pdf".
    if (item == 0)
        F_Print_Form5->exportar_excel2(Q_Registro, caminho->text());
    else
        F_Print_Form5->exportar_pdf(ppRelatorio, caminho->text() + kPdfSuffix);
}
