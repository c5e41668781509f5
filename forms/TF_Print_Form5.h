#pragma once

#include "forms/ToolbarBand.h"
#include "platform/ui/LanguageDispatcher.h"
#include "platform/xlsx/Workbook.h"

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

class QFrame;
class QToolButton;
class QWidget;

namespace dbe {
class Query;
}
namespace report {
class Report;
}
namespace ui {
class Application;
class KeyPreview;
} // namespace ui

// The report form template: the white toolbar band with "&Visualiza", "&Imprime", "&Sair" (and
// the hidden "E&xportar" and "&Envia"), Enter as a field-to-field key, a guard that lets one
// view or print action run at a time, a printer dialog and a routine that shows a report in the
// preview window.
//
// A derived form does its work in the virtual hooks B_VisualizaClick and B_ImprimeClick. It may
// bind a button to another handler in its constructor (bindImprime / bindVisualiza); FormCreate
// saves whatever is bound at that moment and puts the guard in front of it.
//
// FormCreate must run after construction, when virtual calls reach the derived form. Create
// forms with TF_Print_Form5::create<Form>(...), which runs it; as a safety net it also runs
// before the form is first shown and before the first button click.
class TF_Print_Form5 : public QDialog
{
    Q_OBJECT
public:
    using ClickHandler = std::function<void(QObject *Sender)>;

    TF_Print_Form5(ui::Application &app, ui::LanguageDispatcher *dispatcher,
                   QWidget *parent = nullptr);
    ~TF_Print_Form5() override;

    // Constructs a form and runs its FormCreate.
    template <class Form, class... Args> static Form *create(Args &&...args)
    {
        auto *form = new Form(std::forward<Args>(args)...);
        form->ensureCreated();
        return form;
    }

    // Runs FormCreate once; later calls do nothing.
    void ensureCreated();
    bool isCreated() const { return m_created; }

    // Shows Report in a new preview window, modally, and releases the window afterwards, also
    // when showing fails. The report's output device is left as it is.
    void Preview(QObject *Sender, report::Report *Report);

    // True while a guarded view or print action runs.
    bool isActionRunning() const { return BotaoClicado; }

    ui::Application &application() const { return m_app; }

    // Fields for derived forms; the template itself never reads or writes them.
    dbe::Query *MainTable = nullptr;
    report::Report *ppRelatorio = nullptr;
    int QuantidadeColunas = 0;
    int forma_exportar = 0;
    QString caminho;

    // Export (TF_Print_Form5Export.cpp). The export dialog: shows it modally with the rows, the
    // report and the caller's column count, and releases it when it closes.
    void exportar_relatorio(dbe::Query *Q_Registro, report::Report *ppRelatorio,
                            int NumeroTotalColunas);
    // The rows of Q_Registro as worksheet "Relatório" of XLS, saved to caminho; any failure
    // ends in a message, never in an exception.
    void exportar_excel2(dbe::Query *Q_Registro, const QString &caminho);
    // The report to a PDF file, after asking before replacing one; failures propagate.
    void exportar_pdf(report::Report *ppRelatorio, const QString &caminho);
    // The first NumeroTotalColunas fields (0: all) of Q_Registro saved by the office suite in
    // the format caminho's name asks for; failures propagate.
    void exportar_excel(dbe::Query *Q_Registro, const QString &caminho, int NumeroTotalColunas);

    // The spreadsheet writer: its workbook lives as long as the form, so successive exports
    // of one form add to it.
    xlsx::Workbook XLS;

protected:
    // Handlers; a derived form overrides those it needs (calling the template's FormCreate from
    // its own).
    virtual void FormCreate(QObject *Sender);
    virtual void FormShow(QObject *Sender);
    // Every typed character before the focused control sees it; clearing Key consumes it.
    virtual void FormKeyPress(QObject *Sender, QChar &Key);
    virtual void B_VisualizaClick(QObject *Sender);
    virtual void B_ImprimeClick(QObject *Sender);
    virtual void B_SairClick(QObject *Sender);
    virtual void ToolButton6Click(QObject *Sender);
    virtual void B_ConfiguraClick(QObject *Sender);

    // The handlers the buttons run behind the guard. By default the hooks of the same name; a
    // derived form may rebind them in its constructor (e.g. both buttons to B_VisualizaClick,
    // telling them apart by the sender). Calls after FormCreate have no effect on the buttons.
    void bindVisualiza(ClickHandler handler);
    void bindImprime(ClickHandler handler);

    // The derived form's own caption, the same in every language: it takes the place of the
    // template's translated "Relatorio"/"Reporte"/"Report".
    void setCaption(const QString &caption);

    // Runs f under the application's failure handling (no exception leaves it).
    void runGuarded(QObject *Sender, const std::function<void()> &f);

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // Controls, named as the form's objects.
    QWidget *Panel_ToolBar = nullptr;
    QWidget *Panel_TopToolBar = nullptr;
    QWidget *ToolBar1 = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QToolButton *B_Visualiza = nullptr;
    QToolButton *B_Imprime = nullptr;
    QToolButton *B_Exportar = nullptr;
    QToolButton *B_Envia = nullptr;
    QToolButton *B_Sair = nullptr;
    QWidget *ToolButton1 = nullptr;
    QPrinter PrintDialog1;      // the printer that the printer dialog sets up
    void executePrintDialog1(); // the printer dialog, with page ranges
    ui::FormTranslator *siLang_F_Print_Form5 = nullptr;

    // The area below the toolbar band where derived forms put their controls.
    QWidget *clientArea() const { return m_clientArea; }

private:
    // Opening a saved spreadsheet for the user: the desktop's program for the file, else the
    // office suite's, else a warning. abrir_excel and abrir_openoffice throw when they fail.
    void abrir_planilha(const QString &caminho);
    void abrir_excel(const QString &caminho);
    void abrir_openoffice(const QString &caminho);
    // What the opening routines used, kept until the form goes: the file handed to the
    // desktop's program, the office program started and the address of the document it got.
    QString ExcelApp;
    QString OpenOffice;
    QString DocOpenOffice;
    xlsx::Worksheet &xlsSheet1(); // XLS with its first worksheet, as the writer starts
    QWidget *messageParent();     // this form when shown, else the active window

    void ExecutaVisualizaFilho(QObject *Sender);
    void ExecutaImprimeFilho(QObject *Sender);
    void runAction(QObject *Sender, const ClickHandler &action);
    void addTranslations();

    ui::Application &m_app;
    QWidget *m_clientArea = nullptr;
    bool m_created = false;
    bool m_shownOnce = false;
    bool BotaoClicado = false;
    ClickHandler m_visualizaBinding;
    ClickHandler m_imprimeBinding;
    ClickHandler EventoVisualizaFilho;
    ClickHandler EventoImprimeFilho;
    std::unique_ptr<ui::KeyPreview> m_keyPreview;
};
