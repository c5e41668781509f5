#include "module/Module.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/ModuleSettings.h"
#include "data/U_ZORVA.h"
#include "errors/TF_Erro.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "platform/dbe/DateText.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogServices.h"
#include "reports/origin_map/TF_RMapaProcedencia.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <stdexcept>

namespace module {

namespace {

template <typename T> T *createShared(T *&reference)
{
    reference = new T;
    application().own(reference);
    return reference;
}

template <typename T> void freeShared(T *&reference)
{
    T *object = reference;
    reference = nullptr;
    delete object;
}

// The host's parameter text ("NAME=value" lines, each ended by CRLF) as a parameter list.
QStringList paramList(const QString &text)
{
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

int languageOf(const dbe::Database &database)
{
    bool ok = false;
    const int language = database.param(QStringLiteral("LANGUAGE")).toInt(&ok);
    return ok ? language : 1;
}

// The server's clock may lead or trail the local one by three hours at most, bounds included.
// Both are wall clocks, each of its own place: compared by what they show, through no time zone.
bool clocksAgree(const QDateTime &serverClock, const QDateTime &localClock)
{
    constexpr qint64 toleranceSeconds = 3 * 60 * 60; // 0.125 day
    const QDateTime server = dbe::wallClock(serverClock), local = dbe::wallClock(localClock);
    return !(server.addSecs(-toleranceSeconds) > local || server.addSecs(toleranceSeconds) < local);
}

// DBSync and Ex_F_RMapaProcedencia need the shared objects: after LibExit (or before start-up)
// they raise std::logic_error, which reaches the host as any failure of an entry point does.
void requireSharedObjects(const char *entryPoint)
{
    if (!hasApplication())
        throw std::logic_error(std::string(entryPoint) + ": the module is not loaded");
    if (!DataModule_Library || !F_Erro)
        throw std::logic_error(std::string(entryPoint) +
                               ": the module was released by LibExit; only unloading may follow");
}

// A modeless report form stays above the window it was opened from (the host's window, active
// when the entry point is called; or the window that one stays above) and opens offset from the
// report form opened before it, so that the new one does not hide the other exactly. Shows the
// form.
void showModeless(TF_RMapaProcedencia *form)
{
    // The window it was opened from, or the one that window itself stays above.
    QWindow *parent = nullptr;
    if (QWidget *opener = QApplication::activeWindow(); opener && opener != form)
        parent = opener->window()->windowHandle();
    while (parent && parent->transientParent())
        parent = parent->transientParent();
    if (parent) {
        form->winId(); // the native window, to give it its transient parent
        if (QWindow *window = form->windowHandle())
            window->setTransientParent(parent);
    }
    const TF_RMapaProcedencia *previous = nullptr;
    for (QObject *object : application().ownedObjects())
        if (auto *other = qobject_cast<TF_RMapaProcedencia *>(object);
            other && other != form && other->isVisible())
            previous = other;

    form->show(); // the template places a form at its first showing
    if (!previous)
        return;
    // Positions of the client areas: the window manager may not have told the frame's size yet.
    constexpr int kCascadeOffset = 32; // pixels right and down
    QRect target = previous->geometry().translated(kCascadeOffset, kCascadeOffset);
    if (const QScreen *screen = previous->screen()) {
        const QRect room = screen->availableGeometry();
        if (!room.contains(target)) // no room below and to the right: start again at the top
            target.moveTopLeft(room.topLeft() + (previous->geometry().topLeft() - previous->pos()));
    }
    form->move(form->pos() + (target.topLeft() - form->geometry().topLeft()));
}

} // namespace

void startUp()
{
    if (hasApplication())
        return;
    setApplication(new ui::Application);
    createShared(F_PesquisaGlobal);
    createShared(F_PesquisaGlobal2);
    createShared(F_PesquisaGlobal5);
    createShared(F_PesquisaGlobal5Report);
    createShared(F_Erro);
    createShared(DataModule_Library);
    resetFormatSettings();
    formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
    applyShortDateFormat();
}

void libExit()
{
    freeShared(F_PesquisaGlobal);
    freeShared(F_PesquisaGlobal2);
    freeShared(F_PesquisaGlobal5);
    freeShared(F_PesquisaGlobal5Report);
    freeShared(F_Erro);
    freeShared(DataModule_Library);
}

void unload()
{
    if (F_Erro) // the host skipped LibExit: free the shared objects the usual way first
        libExit();
    F_RMapaProcedencia = nullptr;
    F_Preview = nullptr;
    if (hasApplication())
        delete &application(); // destroys the report forms left from modeless calls
    setApplication(nullptr);
}

void DBSync(dbe::Handle handle)
{
    requireSharedObjects("DBSync");
    ui::Application &app = application();
    app.window();
    app.setExceptionHandler([](QObject *sender, const std::exception &error) {
        if (F_Erro)
            F_Erro->Translate(sender, error);
        else // after LibExit: the application object shows it in the standard error box
            throw std::runtime_error(error.what());
    });

    dbe::Database &database = *DataModule_Library->Database1;
    database.close();
    database.adoptHandle(handle);
    const QString params = GetParametrosSessao();
    database.releaseHandle();
    if (database.isConnected()) // without a handle the read logged on by itself
        database.close();
    database.setParams(paramList(params));
    database.adoptHandle(handle);

    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(languageOf(database));
}

void Ex_F_RMapaProcedencia(bool modal)
{
    requireSharedObjects("Ex_F_RMapaProcedencia");
    ui::Application &app = application();
    auto *form =
        TF_Print_Form5::create<TF_RMapaProcedencia>(app, DataModule_Library->siLangDispatcher_Main);
    app.own(form);
    F_RMapaProcedencia = form;

    // Both clocks are read whatever the mode; a failure here leaves the form to the application.
    const QDateTime server = GetDataHoraServidor();
    const QDateTime local = localNow();

    if (!modal) {
        showModeless(form); // closing hides it; it lives until unload
        return;
    }
    if (clocksAgree(server, local))
        form->exec();
    else
        ui::showMessage(
            QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
            ui::MessageIcon::Warning);
    if (F_RMapaProcedencia == form)
        F_RMapaProcedencia = nullptr;
    delete form;
}

} // namespace module
