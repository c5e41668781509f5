/*
 * Builds a report dialog for other forms to derive from, and routes its view and print clicks
 * through one guard. A click first makes sure FormCreate has run, then calls the button's current
 * binding under the application's failure handling. The constructor points the bindings at the
 * virtual hooks, a derived constructor may replace them, and FormCreate moves them behind
 * runAction, so these steps must come in that order. Both buttons share the BotaoClicado flag, so
 * printing cannot start while a view action runs. Preview shows a report modally and frees its
 * window.
 */
#include "TF_Print_Form5.h"

#include "TF_Global_Form5.h"
#include "TF_Preview.h"
#include "data/ModuleGlobals.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogServices.h"
#include "platform/ui/FormKeys.h"

#include <QFrame>
#include <QKeyEvent>
#include <QShowEvent>
#include <QToolButton>

namespace {

constexpr int kButtonWidthPx = 65;
constexpr int kDividerWidthPx = 8;
constexpr int kLanguages = 3; // the form's texts: Portuguese, Spanish, English
} // namespace

TF_Print_Form5::TF_Print_Form5(ui::Application &app, ui::LanguageDispatcher *dispatcher,
                               QWidget *parent)
    : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    ToolbarBand band = ToolbarBand::build(this);
    Panel_ToolBar = band.Panel_ToolBar;
    Panel_TopToolBar = band.Panel_TopToolBar;
    ToolBar1 = band.ToolBar1;
    Bevel_Panel = band.Bevel_Panel;
    m_clientArea = band.clientArea;
    B_Visualiza = band.addButton(QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                 QStringLiteral("Exibir o relatório em vídeo"), kButtonWidthPx);
    B_Imprime = band.addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                               QStringLiteral("Imprimir o relatório"), kButtonWidthPx);
    B_Exportar = band.addButton(QStringLiteral("B_Exportar"), QStringLiteral("E&xportar"),
                                QStringLiteral("Exportar"), kButtonWidthPx);
    B_Envia = band.addButton(QStringLiteral("B_Envia"), QStringLiteral("&Envia"),
                             QStringLiteral("Enviar E-mail"), kButtonWidthPx);
    B_Sair = band.addButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                            QStringLiteral("Fechar a janela"), kButtonWidthPx);
    ToolButton1 = band.addGap(QStringLiteral("ToolButton1"), kDividerWidthPx);
    B_Exportar->hide();
    B_Envia->hide();
    setFixedSingleBorder(this);

    // What the form definition binds: the hooks of the same name, resolved at click time so
    // that a derived form's override is the one called.
    m_visualizaBinding = [this](QObject *sender) { B_VisualizaClick(sender); };
    m_imprimeBinding = [this](QObject *sender) { B_ImprimeClick(sender); };
    // The binding is read after ensureCreated returns. On a first click FormCreate has by then
    // swapped in the guarded handler, so that click passes through runAction too.
    connect(B_Visualiza, &QToolButton::clicked, this, [this] {
        ensureCreated();
        runGuarded(B_Visualiza, [this] { m_visualizaBinding(B_Visualiza); });
    });
    connect(B_Imprime, &QToolButton::clicked, this, [this] {
        ensureCreated();
        runGuarded(B_Imprime, [this] { m_imprimeBinding(B_Imprime); });
    });
    // Closing goes straight to the hook, past runAction, so a running view or print action does
    // not cause this click to be dropped.
    connect(B_Sair, &QToolButton::clicked, this,
            [this] { runGuarded(B_Sair, [this] { B_SairClick(B_Sair); }); });

    siLang_F_Print_Form5 = new ui::FormTranslator(this, dispatcher);
    siLang_F_Print_Form5->setObjectName(QStringLiteral("siLang_F_Print_Form5"));
    addTranslations();
    siLang_F_Print_Form5->apply(dispatcher ? dispatcher->activeLanguage() : 1);

    // Key preview: the form sees keys before the focused control.
    m_keyPreview = std::make_unique<ui::KeyPreview>(
        this, [this](QChar &key) { runGuarded(this, [&] { FormKeyPress(this, key); }); });
}

TF_Print_Form5::~TF_Print_Form5() = default;

void TF_Print_Form5::addTranslations()
{
    ui::FormTranslator *t = siLang_F_Print_Form5;
    // Each list is in the order Portuguese, Spanish, English. The empty name stands for the form
    // itself; the other names must match those given to addButton in the constructor.
    t->addText({}, "caption", {"Relatorio", "Reporte", "Report"});
    t->addText("B_Visualiza", "caption", {"&Visualiza", "&Ver", "&View"});
    t->addText("B_Imprime", "caption", {"&Imprime", "&Imprime", "&Print"});
    t->addText("B_Envia", "caption", {"&Envia", "&Envia", "&Send"});
    t->addText("B_Sair", "caption", {"&Sair", "&Salir", "E&xit"});
    t->addText(
        "B_Visualiza", "hint",
        {"Exibir o relatório em vídeo", "Vea el informe en video", "View the report on video"});
    t->addText("B_Imprime", "hint",
               {"Imprimir o relatório", "Imprimir el informe", "Print the report"});
    t->addText("B_Envia", "hint", {"Enviar E-mail", "Enviar correo", "Send E-mail"});
    t->addText("B_Sair", "hint", {"Fechar a janela", "Cierre la ventana", "Close the window"});

    t->addString("warning", {"Warning", "Advertencia", "Warning"});
    t->addString("error", {"Error", "Error", "Error"});
    t->addString("information", {"Information", "Información", "Information"});
    t->addString("confirmation", {"Confirm", "Confirmar", "Confirm"});
    t->addString("yes", {"&Yes", "&Sí", "&Yes"});
    t->addString("no", {"&No", "&No", "&No"});
    t->addString("ok", {"OK", "OK", "OK"});
    t->addString("cancel", {"Cancel", "Cancelar", "Cancel"});
    t->addString("abort", {"&Abort", "&Abortar", "&Abort"});
    t->addString("retry", {"&Retry", "&Reintente", "&Retry"});
    t->addString("ignore", {"&Ignore", "&Pasar por alto", "&Ignore"});
    t->addString("all", {"&All", "&Todo", "&All"});
    t->addString("noToAll", {"N&o to All", "N&o a todo", "N&o to All"});
    t->addString("yesToAll", {"Yes to &All", "Sí &a todo", "Yes to &All"});
    t->addString("help", {"&Help", "&Ayudar", "&Help"});
}

// Changes the title at once and also replaces the translator's entry for the form, so that
// applying a language later does not bring the template's caption back. The list needs one copy of
// the caption per language, hence kLanguages.
void TF_Print_Form5::setCaption(const QString &caption)
{
    setWindowTitle(caption);
    siLang_F_Print_Form5->addText({}, QStringLiteral("caption"), QStringList(kLanguages, caption));
}

void TF_Print_Form5::ensureCreated()
{
    if (m_created)
        return;
    // Set before FormCreate runs, because processMessages there can deliver a show or a click that
    // calls ensureCreated again. It stays set if FormCreate fails, so a failed run is not
    // repeated.
    m_created = true;
    runGuarded(this, [this] { FormCreate(this); });
}

// Moves the handlers bound so far into the Evento fields and puts the guard in their place. This
// must happen once: a second run would save the guard as its own action, and a click would then
// set BotaoClicado, re-enter runAction, find the flag set and return without doing any work.
void TF_Print_Form5::FormCreate(QObject *)
{
    ui::Application::processMessages();
    EventoVisualizaFilho = m_visualizaBinding;
    EventoImprimeFilho = m_imprimeBinding;
    m_visualizaBinding = [this](QObject *sender) { ExecutaVisualizaFilho(sender); };
    m_imprimeBinding = [this](QObject *sender) { ExecutaImprimeFilho(sender); };
    BotaoClicado = false;
}

void TF_Print_Form5::bindVisualiza(ClickHandler handler)
{
    m_visualizaBinding = std::move(handler);
}

void TF_Print_Form5::bindImprime(ClickHandler handler)
{
    m_imprimeBinding = std::move(handler);
}

void TF_Print_Form5::ExecutaVisualizaFilho(QObject *Sender)
{
    runAction(Sender, EventoVisualizaFilho);
}

void TF_Print_Form5::ExecutaImprimeFilho(QObject *Sender)
{
    runAction(Sender, EventoImprimeFilho);
}

void TF_Print_Form5::runAction(QObject *Sender, const ClickHandler &action)
{
    // Focus leaves the edited control first, so its exit handling runs before the action.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // The flag covers the whole action, including the time a modal preview stays open inside it. A
    // print click arriving then stops here, though the focus has already been cleared above.
    if (BotaoClicado)
        return; // a click while an action runs is dropped without a message
    BotaoClicado = true;
    try {
        // A form may have bound an empty handler; calling an empty std::function would throw, so
        // the click does nothing instead.
        if (action)
            action(Sender);
    } catch (...) {
        // Without this reset a failed action would leave both buttons dead. The exception goes on
        // to runGuarded, which wraps the click.
        BotaoClicado = false;
        throw;
    }
    BotaoClicado = false;
}

void TF_Print_Form5::runGuarded(QObject *Sender, const std::function<void()> &f)
{
    ui::runGuarded(m_app, Sender, f);
}

void TF_Print_Form5::FormShow(QObject *) {}

void TF_Print_Form5::FormKeyPress(QObject *, QChar &Key)
{
    if (ui::enterMovesToNextField(focusWidget(), Key))
        focusNextChild();
}

void TF_Print_Form5::B_VisualizaClick(QObject *) {}

void TF_Print_Form5::B_ImprimeClick(QObject *) {}

void TF_Print_Form5::B_SairClick(QObject *)
{
    close();
}

void TF_Print_Form5::ToolButton6Click(QObject *)
{
    close();
}

void TF_Print_Form5::B_ConfiguraClick(QObject *)
{
    executePrintDialog1();
}

void TF_Print_Form5::executePrintDialog1()
{
    ui::DialogServices::instance().printDialog(this, PrintDialog1, 0);
}

void TF_Print_Form5::Preview(QObject *, report::Report *Report)
{
    F_Preview = new TF_Preview(m_app);
    m_app.own(F_Preview);
    struct Release
    {
        // Runs whether Execute returns or throws. The global pointer is cleared before the delete,
        // so code reached during destruction does not find a half-destroyed window through it.
        ~Release()
        {
            TF_Preview *preview = F_Preview;
            F_Preview = nullptr;
            delete preview;
        }
    } release;
    F_Preview->Execute(Report);
}

void TF_Print_Form5::showEvent(QShowEvent *event)
{
    ensureCreated();
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored; it must not run FormShow again.
    if (event->spontaneous())
        return;
    // Only the first showing centres the form, so a later one keeps the place the user moved it
    // to.
    if (!m_shownOnce) {
        m_shownOnce = true;
        centreOnScreen(this);
    }
    runGuarded(this, [this] { FormShow(this); });
}

void TF_Print_Form5::keyPressEvent(QKeyEvent *event)
{
    // No default button and no Escape closing: Enter is the field-to-field key, and Escape
    // means nothing in a report form.
    switch (event->key()) {
    // The move between fields is made by FormKeyPress through the key preview, not here.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
